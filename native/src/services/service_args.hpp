#pragma once

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "calls/page_call.hpp"

// Argument decoding the built-in services share beyond calls/command_args.hpp.
namespace morva::services {

// A whole number from 0 to `max`, however the JSON reader stored it; nullopt for anything else.
std::optional<std::uint64_t> whole_number(const nlohmann::json& value, std::uint64_t max);

// A required unsigned 32-bit number under `key`; failures in the invalid-args wording.
std::expected<std::uint32_t, std::string> required_u32(const Arguments& arguments,
                                                       std::string_view command,
                                                       std::string_view key);

}  // namespace morva::services
