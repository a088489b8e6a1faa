#include "app/builder.hpp"

#include "bridge/page_scripts.hpp"

namespace morva {

std::expected<AppBuilder, std::string> AppBuilder::create(const RandomSource& random) {
  auto key = make_invoke_key(random);
  if (!key) return std::unexpected(key.error());
  AppBuilder builder;
  builder.invoke_key_ = std::move(*key);
  builder.transport_script_ = bridge::render_transport_script(builder.invoke_key_, "linux");
  return builder;
}

}  // namespace morva
