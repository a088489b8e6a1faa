/*
 * Decodes the named arguments of a page call and words every failure the same way. find locates a
 * key and returns bare failure texts; required wraps those texts through as_invalid into the
 * invalid-args text; the typed readers build on required or find and add a type check. A failed
 * type check is worded by type_text, which names the value found through describe. For floats
 * describe uses shortest_decimal, which writes them positionally with ".0" on whole numbers.
 */
#include "calls/command_args.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "base/try.hpp"

namespace morva::args {
namespace {

// The shortest digits that read back to `value`, laid out positionally (never with an exponent),
// keeping ".0" on whole numbers: 2.0 → "2.0", 1e300 → "1" + 300 zeros + ".0", 1e-7 → "0.0000001".
std::string shortest_decimal(double value) {
  // NaN and the infinities are handled first because their to_chars text has no 'e', and the split
  // below depends on one.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char buf[64];
  // Scientific form gives the shortest digits that round-trip, as d.ddde±XX; for example, 1234.5
  // gives "1.2345e+03".
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  if (ec != std::errc()) return "NaN";  // cannot happen: 64 bytes hold any double
  const std::string_view sci(buf, end - buf);

  std::string out;
  std::size_t i = 0;
  if (sci[i] == '-') {
    out.push_back('-');
    ++i;
  }
  // The mantissa's digits are collected without the point, "12345" for 1234.5, and the exponent is
  // read after the 'e', which gives 3.
  const std::size_t e = sci.find('e');
  std::string digits;
  for (std::size_t k = i; k < e; ++k) {
    if (sci[k] != '.') digits.push_back(sci[k]);
  }
  const int exponent = std::atoi(std::string(sci.substr(e + 1)).c_str());
  // Zero writes as "0e+00": one digit, exponent 0, which the layout below turns into "0.0".
  const long point = static_cast<long>(exponent) + 1;  // digits before the decimal point
  const long n = static_cast<long>(digits.size());
  // The value is below 1, so zeros pad between the point and the digits: 1e-7 has point -6, which
  // gives "0." + "000000" + "1".
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (point >= n) {
    out += digits;
    out.append(static_cast<std::size_t>(point - n), '0');
    out += ".0";
  } else {
    out += digits.substr(0, point);
    out += '.';
    out += digits.substr(point);
  }
  return out;
}

// This text is bare; find returns it unwrapped, and required and optional_string wrap it in the
// invalid-args text.
std::string bytes_text(std::string_view command, std::string_view key) {
  return "command " + std::string(command) + " expected a value for key " + std::string(key) +
         " but the IPC call used a bytes payload";
}

std::string missing_key_text(std::string_view command, std::string_view key) {
  return "command " + std::string(command) + " missing required key " + std::string(key);
}

}  // namespace

std::string in_backquotes(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('`');
  out.append(text);
  out.push_back('`');
  return out;
}

std::string describe(const nlohmann::json& value) {
  using T = nlohmann::json::value_t;
  switch (value.type()) {
    case T::null:
      return "null";
    case T::boolean:
      return "boolean " + in_backquotes(value.get<bool>() ? "true" : "false");
    case T::number_integer:
      return "integer " + in_backquotes(std::to_string(value.get<std::int64_t>()));
    case T::number_unsigned:
      return "integer " + in_backquotes(std::to_string(value.get<std::uint64_t>()));
    case T::number_float:
      return "floating point " + in_backquotes(shortest_decimal(value.get<double>()));
    case T::string:
      // dump gives the quoted and escaped JSON text, so the string x is shown as "x" with its
      // quotes.
      return "string " + value.dump();
    case T::array:
      return "sequence";
    case T::object:
      return "map";
    case T::binary:
      return "byte array";
    // A discarded value is the only case that leaves the switch, and it is named "unit value".
    case T::discarded:
      break;
  }
  return "unit value";
}

std::string type_text(const nlohmann::json& value, std::string_view expected) {
  return "invalid type: " + describe(value) + ", expected " + std::string(expected);
}

std::string invalid_args(std::string_view command, std::string_view key, std::string_view failure) {
  return "invalid args " + in_backquotes(key) + " for command " + in_backquotes(command) + ": " +
         std::string(failure);
}

// JSON that is not an object, such as an array or a number, is reported as a missing key, not as a
// wrong type.
std::expected<std::reference_wrapper<const nlohmann::json>, std::string> find(
    const Arguments& arguments, std::string_view command, std::string_view key) {
  const auto* json = std::get_if<nlohmann::json>(&arguments);
  if (json == nullptr) return std::unexpected(bytes_text(command, key));
  if (!json->is_object()) return std::unexpected(missing_key_text(command, key));
  auto it = json->find(key);
  if (it == json->end()) return std::unexpected(missing_key_text(command, key));
  return std::cref(*it);
}

std::expected<std::reference_wrapper<const nlohmann::json>, std::string> required(
    const Arguments& arguments, std::string_view command, std::string_view key) {
  // transform_error applies only to the failure, so a value that was found passes through
  // unchanged.
  return transform_error(find(arguments, command, key), as_invalid(command, key));
}

std::expected<std::string, std::string> required_string(const Arguments& arguments,
                                                        std::string_view command,
                                                        std::string_view key,
                                                        std::string_view expected) {
  const nlohmann::json& v = MORVA_TRY(required(arguments, command, key)).get();
  // The expected text is the caller's, for example kBorrowedString instead of the default kString.
  if (!v.is_string()) return std::unexpected(invalid_args(command, key, type_text(v, expected)));
  return v.get<std::string>();
}

std::expected<std::optional<std::string>, std::string> optional_string(const Arguments& arguments,
                                                                       std::string_view command,
                                                                       std::string_view key,
                                                                       std::string_view expected) {
  // Bytes are checked first because the line below turns every failure of find into nullopt, so a
  // bytes payload would otherwise read as an absent key.
  if (std::holds_alternative<Bytes>(arguments)) {
    return std::unexpected(invalid_args(command, key, bytes_text(command, key)));
  }
  auto value = find(arguments, command, key);
  // A missing key, a non-object JSON value and an explicit null all give nullopt.
  if (!value || value->get().is_null()) return std::nullopt;
  const nlohmann::json& v = value->get();
  if (!v.is_string()) return std::unexpected(invalid_args(command, key, type_text(v, expected)));
  return v.get<std::string>();
}

std::expected<std::vector<std::string>, std::string> required_string_list(
    const Arguments& arguments, std::string_view command, std::string_view key) {
  const nlohmann::json& v = MORVA_TRY(required(arguments, command, key)).get();
  // A value that is not an array names kSequence; a bad element is described on its own and names
  // kString.
  if (!v.is_array()) return std::unexpected(invalid_args(command, key, type_text(v, kSequence)));
  std::vector<std::string> out;
  out.reserve(v.size());
  for (const auto& item : v) {
    if (!item.is_string()) {
      return std::unexpected(invalid_args(command, key, type_text(item, kString)));
    }
    out.push_back(item.get<std::string>());
  }
  return out;
}

}  // namespace morva::args
