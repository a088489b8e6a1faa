/*
 * Draws four random values for the builder and renders the transport script; the first failed draw
 * ends create with its error.
 */
#include "app/builder.hpp"

#include "base/try.hpp"
#include "bridge/page_scripts.hpp"

namespace morva {

std::expected<AppBuilder, std::string> AppBuilder::create(const RandomSource& random) {
  AppBuilder builder;
  builder.invoke_key_ = MORVA_TRY(make_invoke_key(random));
  builder.local_seal_ = MORVA_TRY(make_invoke_key(random));
  builder.badge_seals_.private_origin = MORVA_TRY(make_invoke_key(random));
  builder.badge_seals_.chat_origin = MORVA_TRY(make_invoke_key(random));
  // This runs only after both keys are drawn, since the script is rendered from them.
  builder.transport_script_ =
      bridge::render_transport_script(builder.invoke_key_, builder.local_seal_, "linux");
  return builder;
}

}  // namespace morva
