#include "lib.hpp"

#include <cstdlib>

#include "app/app.hpp"
#include "app/builder.hpp"
#include "app/manifest_thread.hpp"
#include "base/fatal.hpp"
#include "base/names.hpp"
#include "bridge/page_scripts.hpp"
#include "commands/greet.hpp"
#include "desktop/opener_service.hpp"
#include "manifest/app_manifest.hpp"
#include "platform/launcher.hpp"
#include "platform/platform.hpp"
#include "platform/quit_signals.hpp"

namespace morva {

void run() { run_with_extra_commands(nullptr); }

void run_with_extra_commands(ExtraCommands extra) {
  // 0. A logout while Morva starts is a Quit, not a death by signal.
  platform::hold_quit_signals();

  // 1. The builder, with this run's invoke key.
  auto builder = AppBuilder::create(system_random);
  if (!builder) fatal(builder.error());

  // 2. The link-opening service.
  builder->register_service(std::make_unique<desktop::OpenerService>(
      platform::make_system_launcher(), /*intercept_links=*/true));

  // 3. The program's own commands in place of the declining handler.
  if (extra == nullptr) {
    builder->set_command_handler(program_commands);
  } else {
    builder->set_command_handler([extra](PageCall& call) {
      return program_commands(call) == Handled::kYes ? Handled::kYes : extra(call);
    });
  }

  // 4. The manifest, on its own thread with a large stack.
  auto manifest = build_on_manifest_thread([] {
    return build_manifest(embedded_bundle(), bridge::public_api_script(),
                          std::string(embedded_chat_url()));
  });
  if (!manifest) fatal(manifest.error().message);

  // 5. The shell.
  const std::string error_prefix =
      "error while running " + std::string(names::kShellWord) + " application: ";
  auto platform = platform::make_gtk_platform(manifest->settings.app_identifier);
  if (!platform) fatal(error_prefix + platform.error());
  auto app = App::build(std::move(*builder), std::move(*manifest), **platform);
  if (!app) fatal(error_prefix + app.error());

  // 6. The loop; windows appear when it reports Ready.
  const int status = (*platform)->run(**app);
  std::exit(status);
}

}  // namespace morva
