/*
 * Decodes numeric call arguments into fixed-width unsigned values, whether the JSON reader stored
 * the number as signed or unsigned.
 */
#include "services/service_args.hpp"

#include "base/try.hpp"
#include "calls/command_args.hpp"

namespace morva::services {

std::optional<std::uint64_t> whole_number(const nlohmann::json& value, std::uint64_t max) {
  std::uint64_t n = 0;
  if (value.is_number_unsigned()) {
    n = value.get<std::uint64_t>();
  } else if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
    n = static_cast<std::uint64_t>(value.get<std::int64_t>());
  } else {
    return std::nullopt;
  }
  // With max UINT32_MAX, 4294967295 passes and 4294967296 gives nullopt; a float such as 3.0 was
  // already refused above.
  if (n > max) return std::nullopt;
  return n;
}

std::expected<std::uint32_t, std::string> required_u32(const Arguments& arguments,
                                                       std::string_view command,
                                                       std::string_view key) {
  const nlohmann::json& value = MORVA_TRY(args::required(arguments, command, key)).get();
  auto n = whole_number(value, UINT32_MAX);
  if (!n) return std::unexpected(args::invalid_args(command, key, args::type_text(value, "u32")));
  return static_cast<std::uint32_t>(*n);
}

}  // namespace morva::services
