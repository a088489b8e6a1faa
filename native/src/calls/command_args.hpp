#pragma once

#include <expected>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calls/page_call.hpp"

// The shell's decoding of named command arguments, shared by every command that takes them, so
// that every command words a bad argument the same way.
namespace morva::args {

// What a command expects, as the type texts name it.
inline constexpr std::string_view kBorrowedString = "a borrowed string";
inline constexpr std::string_view kString = "a string";
inline constexpr std::string_view kSequence = "a sequence";

// How a type text describes the value found: "null", "boolean `true`", "integer `5`",
// "floating point `2.0`", "string \"x\"", "sequence" or "map".
std::string describe(const nlohmann::json& value);

// "invalid type: " + describe(value) + ", expected " + expected.
std::string type_text(const nlohmann::json& value, std::string_view expected);

// The text every decoding failure is answered with.
std::string invalid_args(std::string_view command, std::string_view key, std::string_view failure);

// For transform_error (base/try.hpp): a failure about `key` in the invalid-args text.
inline auto as_invalid(std::string_view command, std::string_view key) {
  return [command, key](const std::string& failure) { return invalid_args(command, key, failure); };
}

// `text` in backquotes, as error texts name keys and values.
std::string in_backquotes(std::string_view text);

// The value under `key`, or the unwrapped failure text: the bytes text for raw-byte arguments,
// the missing-key text when the arguments are not an object or lack the key.
std::expected<std::reference_wrapper<const nlohmann::json>, std::string> find(
    const Arguments& arguments, std::string_view command, std::string_view key);

// The value under `key`, its failures wrapped in the invalid-args text.
std::expected<std::reference_wrapper<const nlohmann::json>, std::string> required(
    const Arguments& arguments, std::string_view command, std::string_view key);

// A required text. Failures come wrapped in the invalid-args text.
std::expected<std::string, std::string> required_string(const Arguments& arguments,
                                                        std::string_view command,
                                                        std::string_view key,
                                                        std::string_view expected = kString);

// A text that may be left out: an absent key or null gives nullopt. Raw-byte arguments and
// other types fail like a required text.
std::expected<std::optional<std::string>, std::string> optional_string(
    const Arguments& arguments, std::string_view command, std::string_view key,
    std::string_view expected = kString);

// A required array of texts.
std::expected<std::vector<std::string>, std::string> required_string_list(
    const Arguments& arguments, std::string_view command, std::string_view key);

}  // namespace morva::args
