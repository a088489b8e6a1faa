#include "app/builder.hpp"

#include "bridge/page_scripts.hpp"

namespace morva {

std::expected<AppBuilder, std::string> AppBuilder::create(const RandomSource& random) {
  auto key = make_invoke_key(random);
  if (!key) return std::unexpected(key.error());
  auto seal = make_invoke_key(random);
  if (!seal) return std::unexpected(seal.error());
  auto private_badge_seal = make_invoke_key(random);
  if (!private_badge_seal) return std::unexpected(private_badge_seal.error());
  auto chat_badge_seal = make_invoke_key(random);
  if (!chat_badge_seal) return std::unexpected(chat_badge_seal.error());
  AppBuilder builder;
  builder.invoke_key_ = std::move(*key);
  builder.local_seal_ = std::move(*seal);
  builder.badge_seals_ = {.private_origin = std::move(*private_badge_seal),
                          .chat_origin = std::move(*chat_badge_seal)};
  builder.transport_script_ =
      bridge::render_transport_script(builder.invoke_key_, builder.local_seal_, "linux");
  return builder;
}

}  // namespace morva
