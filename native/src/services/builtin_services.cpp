/*
 * Builds the shell's built-in services in the order kBuiltinServices gives, creating each one
 * through a chain of name comparisons in make_service. A listed name that has no class there gets
 * a DecliningService under that name. The result therefore holds one service per listed name, in
 * the same order, none of them initialised yet.
 */
#include "services/builtin_services.hpp"

#include "services/app_service.hpp"
#include "services/event_service.hpp"
#include "services/image_service.hpp"
#include "services/menu_service.hpp"
#include "services/path_service.hpp"
#include "services/resources_service.hpp"
#include "services/webview_service.hpp"
#include "services/window_service.hpp"

namespace morva::services {
namespace {

// The service of one built-in name; null for a name that has none.
std::unique_ptr<Service> make_service(std::string_view name, Shell& shell) {
  // Each name here must be spelled exactly as in kBuiltinServices, or that name silently falls
  // back to a DecliningService.
  if (name == "path") return std::make_unique<PathService>(shell);
  if (name == "event") return std::make_unique<EventService>(shell);
  if (name == "window") return std::make_unique<WindowService>(shell);
  if (name == "webview") return std::make_unique<WebviewService>(shell);
  if (name == "app") return std::make_unique<AppService>(shell);
  if (name == "resources") return std::make_unique<ResourcesService>(shell);
  if (name == "image") return std::make_unique<ImageService>(shell);
  if (name == "menu") return std::make_unique<MenuService>(shell);
  return nullptr;
}

}  // namespace

std::vector<std::unique_ptr<Service>> make_builtin_services(Shell& shell) {
  std::vector<std::unique_ptr<Service>> out;
  for (auto name : kBuiltinServices) {
    auto service = make_service(name, shell);
    // The fallback keeps the name, so the vector's count and order still match kBuiltinServices.
    if (!service) service = std::make_unique<DecliningService>(std::string(name));
    out.push_back(std::move(service));
  }
  return out;
}

}  // namespace morva::services
