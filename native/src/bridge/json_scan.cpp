#include "bridge/json_scan.hpp"

namespace morva::bridge {
namespace {

// What the reader's tree costs, roughly, on a 64-bit build: every value takes a 16-byte slot in
// its parent; strings, arrays and objects own a heap block besides (a string's text, once past
// its small buffer), arrays keep spare capacity while they grow, and each object member is a map
// node with its key.
constexpr std::size_t kSlot = 16;
constexpr std::size_t kStringBlock = 32;
constexpr std::size_t kSmallString = 15;
constexpr std::size_t kArrayBlock = 24;
constexpr std::size_t kArraySpare = 8;  // per element
constexpr std::size_t kObjectBlock = 48;
constexpr std::size_t kMemberNode = 48;

std::size_t string_cost(std::size_t length) {
  return kStringBlock + (length > kSmallString ? length + 1 : 0);
}

}  // namespace

bool TreeMeter::string(std::size_t length) { return value(string_cost(length)); }

bool TreeMeter::key(std::size_t length) { return add(kMemberNode + string_cost(length)); }

bool TreeMeter::open(bool object) {
  if (!value(object ? kObjectBlock : kArrayBlock)) return false;
  if (in_object_.size() == bounds_.max_depth) {
    error_ = "the JSON text nests deeper than " + std::to_string(bounds_.max_depth) + " levels";
    return false;
  }
  in_object_.push_back(object);
  return true;
}

bool TreeMeter::value(std::size_t own) {
  // A value takes its slot in the array it is in (with spare room) or in its member's node.
  const bool in_array = !in_object_.empty() && !in_object_.back();
  return add(kSlot + own + (in_array ? kArraySpare : 0));
}

bool TreeMeter::add(std::size_t bytes) {
  if (bytes > bounds_.max_tree_bytes - tree_bytes_) {
    constexpr std::size_t kMiB = 1024 * 1024;
    const std::size_t max = bounds_.max_tree_bytes;
    error_ =
        "the JSON text is too large to read: its values would take more than " +
        (max % kMiB == 0 ? std::to_string(max / kMiB) + " MiB" : std::to_string(max) + " bytes");
    return false;
  }
  tree_bytes_ += bytes;
  return true;
}

std::expected<void, std::string> JsonScanner::run(std::string_view text) { return scan(text); }
std::expected<void, std::string> JsonScanner::run(const Bytes& text) { return scan(text); }

template <typename Text>
std::expected<void, std::string> JsonScanner::scan(const Text& text) {
  // The reader reports its errors through parse_error instead of throwing them.
  nlohmann::json_sax<nlohmann::json>* sax = this;
  const bool ok = nlohmann::json::sax_parse(text.begin(), text.end(), sax,
                                            nlohmann::json::input_format_t::json, true);
  if (ok) return {};
  if (error_.empty()) error_ = meter_.error();
  return std::unexpected(error_.empty() ? std::string("the JSON text could not be read") : error_);
}

bool JsonScanner::string(string_t& text) {
  if (!meter_.string(text.size())) return false;
  seen(Value{Kind::kString, meter_.depth(), path_, 0, &text});
  return true;
}

bool JsonScanner::key(string_t& name) {
  path_.back() = name;
  return meter_.key(name.size());
}

bool JsonScanner::parse_error(std::size_t, const std::string&,
                              const nlohmann::detail::exception& e) {
  error_ = e.what();
  return false;
}

bool JsonScanner::scalar(Kind kind, std::uint64_t unsigned_value) {
  if (!meter_.scalar()) return false;
  seen(Value{kind, meter_.depth(), path_, unsigned_value, nullptr});
  return true;
}

bool JsonScanner::open(Kind kind) {
  const std::size_t depth = meter_.depth();
  if (!meter_.open(kind == Kind::kObject)) return false;
  seen(Value{kind, depth, path_, 0, nullptr});
  path_.emplace_back();
  return true;
}

bool JsonScanner::close() {
  meter_.close();
  path_.pop_back();
  return true;
}

std::expected<void, std::string> check_json(std::string_view text, const JsonBounds& bounds) {
  return JsonScanner(bounds).run(text);
}

std::expected<void, std::string> check_json(const Bytes& text, const JsonBounds& bounds) {
  return JsonScanner(bounds).run(text);
}

namespace {

// Thrown from the reader's callback to stop it where a bound is passed.
struct BoundPassed {};

template <typename Text>
std::expected<nlohmann::json, std::string> parse(const Text& text, const JsonBounds& bounds) {
  using Event = nlohmann::json::parse_event_t;
  TreeMeter meter(bounds);
  auto within = [&](int, Event event, nlohmann::json& value) {
    bool ok = true;
    switch (event) {
      case Event::object_start:
      case Event::array_start:
        ok = meter.open(event == Event::object_start);
        break;
      case Event::object_end:
      case Event::array_end:
        meter.close();
        break;
      case Event::key:
        ok = meter.key(value.get_ref<const std::string&>().size());
        break;
      case Event::value:
        ok = value.is_string() ? meter.string(value.get_ref<const std::string&>().size())
                               : meter.scalar();
        break;
    }
    if (!ok) throw BoundPassed{};
    return true;
  };
  try {
    return nlohmann::json::parse(text.begin(), text.end(), within);
  } catch (const BoundPassed&) {
    return std::unexpected(meter.error());
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

}  // namespace

std::expected<nlohmann::json, std::string> parse_bounded_json(std::string_view text,
                                                              const JsonBounds& bounds) {
  return parse(text, bounds);
}

std::expected<nlohmann::json, std::string> parse_bounded_json(const Bytes& text,
                                                              const JsonBounds& bounds) {
  return parse(text, bounds);
}

}  // namespace morva::bridge
