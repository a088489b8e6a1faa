#include "services/builtin_services.hpp"

#include "services/menu_service.hpp"
#include "services/webview_service.hpp"
#include "services/window_service.hpp"

namespace morva::services {

std::vector<std::unique_ptr<Service>> make_builtin_services(Shell& shell) {
  std::vector<std::unique_ptr<Service>> out;
  for (auto name : kBuiltinServices) {
    if (name == "window") {
      out.push_back(std::make_unique<WindowService>(shell));
    } else if (name == "webview") {
      out.push_back(std::make_unique<WebviewService>(shell));
    } else if (name == "menu") {
      out.push_back(std::make_unique<MenuService>(shell));
    } else {
      out.push_back(std::make_unique<DecliningService>(std::string(name)));
    }
  }
  return out;
}

}  // namespace morva::services
