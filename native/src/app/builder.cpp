#include "app/builder.hpp"

#include "bridge/page_scripts.hpp"

namespace morva {

std::expected<AppBuilder, std::string> AppBuilder::create(const RandomSource& random) {
  auto key = make_invoke_key(random);
  if (!key) return std::unexpected(key.error());
  auto seal = make_invoke_key(random);
  if (!seal) return std::unexpected(seal.error());
  AppBuilder builder;
  builder.invoke_key_ = std::move(*key);
  builder.local_seal_ = std::move(*seal);
  builder.transport_script_ =
      bridge::render_transport_script(builder.invoke_key_, builder.local_seal_, "linux");
  return builder;
}

}  // namespace morva
