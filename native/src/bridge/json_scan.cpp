#include "bridge/json_scan.hpp"

namespace morva::bridge {
namespace {

// What the reader's tree costs on a 64-bit glibc build, heap blocks counted with their malloc
// overhead: every value takes a 16-byte slot in its parent; a string is a block of its own (its
// text a second one, once past the small buffer); arrays and objects own a block, arrays keep
// up to as much spare room again as they grow, and each object member is a map node with its key.
constexpr std::size_t kSlot = 16;
constexpr std::size_t kStringBlock = 48;
constexpr std::size_t kSmallString = 15;
constexpr std::size_t kTextOverhead = 16;
constexpr std::size_t kArrayBlock = 32;
constexpr std::size_t kArraySpare = 16;  // per element
constexpr std::size_t kObjectBlock = 64;
constexpr std::size_t kMemberNode = 96;  // the node holds the key's string object

std::size_t text_cost(std::size_t length) {
  return length > kSmallString ? length + 1 + kTextOverhead : 0;
}

std::size_t string_cost(std::size_t length) { return kStringBlock + text_cost(length); }

}  // namespace

bool TreeMeter::string(std::size_t length) { return value(string_cost(length)); }

bool TreeMeter::key(std::size_t length) { return add(kMemberNode + text_cost(length)); }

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

// Builds the tree as the reader goes, each step metered first, so that the reading stops where a
// bound is passed with no more of the tree built than the bounds allow. (The reader's own
// callback form cannot do this: it looks through an array for dropped values after each object
// it ends, which takes time in the square of the array's length.)
class BoundedBuilder final : public nlohmann::json_sax<nlohmann::json> {
 public:
  BoundedBuilder(nlohmann::json& out, const JsonBounds& bounds)
      : meter_(bounds), dom_(out, false) {}

  bool null() override { return meter_.scalar() && dom_.null(); }
  bool boolean(bool value) override { return meter_.scalar() && dom_.boolean(value); }
  bool number_integer(number_integer_t value) override {
    return meter_.scalar() && dom_.number_integer(value);
  }
  bool number_unsigned(number_unsigned_t value) override {
    return meter_.scalar() && dom_.number_unsigned(value);
  }
  bool number_float(number_float_t value, const string_t& text) override {
    return meter_.scalar() && dom_.number_float(value, text);
  }
  bool string(string_t& value) override {
    return meter_.string(value.size()) && dom_.string(value);
  }
  bool binary(binary_t& value) override { return meter_.scalar() && dom_.binary(value); }
  bool start_object(std::size_t size) override {
    return meter_.open(true) && dom_.start_object(size);
  }
  bool key(string_t& name) override { return meter_.key(name.size()) && dom_.key(name); }
  bool end_object() override {
    meter_.close();
    return dom_.end_object();
  }
  bool start_array(std::size_t size) override {
    return meter_.open(false) && dom_.start_array(size);
  }
  bool end_array() override {
    meter_.close();
    return dom_.end_array();
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    error_ = e.what();
    return false;
  }

  std::string error() const { return error_.empty() ? meter_.error() : error_; }

 private:
  TreeMeter meter_;
  nlohmann::detail::json_sax_dom_parser<nlohmann::json> dom_;
  std::string error_;
};

template <typename Text>
std::expected<nlohmann::json, std::string> parse(const Text& text, const JsonBounds& bounds) {
  nlohmann::json out;
  BoundedBuilder builder(out, bounds);
  nlohmann::json_sax<nlohmann::json>* sax = &builder;
  if (!nlohmann::json::sax_parse(text.begin(), text.end(), sax,
                                 nlohmann::json::input_format_t::json, true)) {
    const std::string error = builder.error();
    return std::unexpected(error.empty() ? std::string("the JSON text could not be read") : error);
  }
  return out;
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
