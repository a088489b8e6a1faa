// Argument decoding: the input is a page's arguments (JSON text, or raw bytes when it starts with
// a NUL byte), decoded the ways commands decode them. Every number a failure text describes must
// read back to the very value the page sent, and the first eight bytes, taken as a double, are
// described too, so that every double (NaN, infinities, subnormals) passes through.

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "calls/command_args.hpp"
#include "fuzz_input.hpp"

namespace {

using morva::fuzz::check;

// The decimal inside "floating point `...`".
void check_float_text(double value) {
  const std::string text = morva::args::describe(nlohmann::json(value));
  constexpr std::string_view kPrefix = "floating point `";
  check(text.starts_with(kPrefix) && text.ends_with('`'), "a double is described as one");
  const std::string digits = text.substr(kPrefix.size(), text.size() - kPrefix.size() - 1);
  if (std::isnan(value)) {
    check(digits == "NaN", "NaN is named");
    return;
  }
  if (std::isinf(value)) {
    check(digits == (value < 0 ? "-inf" : "inf"), "an infinity is named");
    return;
  }
  check(digits.find_first_of("eE") == std::string::npos, "no exponent");
  check(digits.find('.') != std::string::npos, "a decimal point is always shown");
  char* end = nullptr;
  const double back = std::strtod(digits.c_str(), &end);
  check(end == digits.c_str() + digits.size(), "the digits are one number");
  check(back == value && std::signbit(back) == std::signbit(value),
        "the digits read back to the value");
}

void visit(const nlohmann::json& value, int depth) {
  if (value.is_number_float()) check_float_text(value.get<double>());
  const std::string described = morva::args::describe(value);
  check(!described.empty(), "every value has a description");
  if (depth > 64) return;
  if (value.is_structured()) {
    for (const auto& item : value) visit(item, depth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morva;
  if (size >= sizeof(double)) {
    double raw;
    std::memcpy(&raw, data, sizeof raw);
    check_float_text(raw);
  }

  Arguments arguments;
  if (size > 0 && data[0] == 0) {
    arguments = Bytes(data + 1, data + size);
  } else {
    auto parsed = nlohmann::json::parse(data, data + size, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded()) return 0;
    visit(parsed, 0);
    arguments = std::move(parsed);
  }

  const auto* json = std::get_if<nlohmann::json>(&arguments);
  for (const std::string_view key : {"path", "with", "urls", ""}) {
    const bool present = json != nullptr && json->is_object() && json->contains(key);
    const auto text = args::required_string(arguments, "fuzz", key);
    check(text.has_value() == (present && json->at(key).is_string()),
          "a required text is found exactly when the key holds a string");
    if (text) check(*text == json->at(key).get<std::string>(), "the text is the one sent");
    if (!text) check(text.error().starts_with("invalid args `"), "failures are worded alike");

    const auto optional = args::optional_string(arguments, "fuzz", key);
    if (optional && *optional) check(text && **optional == *text, "optional agrees with required");

    const auto list = args::required_string_list(arguments, "fuzz", key);
    if (list) check(present && json->at(key).is_array(), "a list comes from an array");
  }
  return 0;
}
