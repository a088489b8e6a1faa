#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.hpp"

namespace morva::bridge {

// How large a tree one call's JSON may make. A JSON text can take some thirty times its own
// size as a tree, so the text's length alone bounds nothing useful; this does.
struct JsonBounds {
  std::size_t max_depth = 128;
  // An estimate of the tree's memory (see JsonScanner), not a count of values: an array of
  // numbers costs far less per byte of text than an array of empty objects.
  std::size_t max_tree_bytes = std::size_t{144} * 1024 * 1024;
};

// What a call's JSON may make: every reader of a page's JSON uses these. The largest real call,
// an image's pixels as numbers filling a whole request body, fits.
inline constexpr JsonBounds kCallJsonBounds{};

// What a JSON text's tree costs, counted value by value as a reader meets them, and whether it
// stays within the bounds. Each step answers false once a bound is passed; error() says which.
class TreeMeter {
 public:
  explicit TreeMeter(const JsonBounds& bounds) : bounds_(bounds) {}
  bool scalar() { return value(0); }
  bool string(std::size_t length);
  bool key(std::size_t length);
  bool open(bool object);
  void close() { in_object_.pop_back(); }
  std::size_t depth() const { return in_object_.size(); }
  std::size_t tree_bytes() const { return tree_bytes_; }
  const std::string& error() const { return error_; }

 private:
  bool value(std::size_t own);
  bool add(std::size_t bytes);

  const JsonBounds bounds_;
  std::size_t tree_bytes_ = 0;
  std::vector<bool> in_object_;  // per open level
  std::string error_;
};

// One pass over a JSON text that builds no tree: it checks the syntax, estimates what the tree
// would cost and stops at the first bound passed. Readers that need to look at values as they
// pass derive from it.
class JsonScanner : protected nlohmann::json_sax<nlohmann::json> {
 public:
  explicit JsonScanner(const JsonBounds& bounds) : meter_(bounds) {}
  virtual ~JsonScanner() = default;

  // The error is the JSON reader's own text, or says which bound was passed.
  std::expected<void, std::string> run(std::string_view text);
  std::expected<void, std::string> run(const Bytes& text);
  // What the tree would take, as far as the pass has read.
  std::size_t tree_bytes() const { return meter_.tree_bytes(); }

 protected:
  enum class Kind { kNull, kBoolean, kUnsigned, kInteger, kFloat, kString, kObject, kArray };
  // A value as the pass meets it (for an object or array: as it opens).
  struct Value {
    Kind kind;
    std::size_t depth;  // 0 for the whole text
    // The member names from the top down to this value; empty where a level is an array.
    const std::vector<std::string>& path;
    std::uint64_t unsigned_value;  // kUnsigned only
    const std::string* text;       // kString only
  };
  virtual void seen(const Value&) {}

 private:
  bool null() override { return scalar(Kind::kNull); }
  bool boolean(bool) override { return scalar(Kind::kBoolean); }
  bool number_integer(number_integer_t) override { return scalar(Kind::kInteger); }
  bool number_unsigned(number_unsigned_t n) override { return scalar(Kind::kUnsigned, n); }
  bool number_float(number_float_t, const string_t&) override { return scalar(Kind::kFloat); }
  bool binary(binary_t&) override { return scalar(Kind::kNull); }
  bool string(string_t& text) override;
  bool start_object(std::size_t) override { return open(Kind::kObject); }
  bool key(string_t& name) override;
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(Kind::kArray); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override;

  bool scalar(Kind kind, std::uint64_t unsigned_value = 0);
  bool open(Kind kind);
  bool close();
  template <typename Text>
  std::expected<void, std::string> scan(const Text& text);

  TreeMeter meter_;
  std::vector<std::string> path_;  // per open level: its current member name
  std::string error_;
};

// Checks that `text` is one JSON value within `bounds`, building nothing.
std::expected<void, std::string> check_json(std::string_view text, const JsonBounds& bounds);
std::expected<void, std::string> check_json(const Bytes& text, const JsonBounds& bounds);

// Parses `text` into a tree, stopping as soon as a bound is passed, with the same errors as
// check_json. One pass: no more of the tree than the bounds allow is ever built.
std::expected<nlohmann::json, std::string> parse_bounded_json(std::string_view text,
                                                              const JsonBounds& bounds);
std::expected<nlohmann::json, std::string> parse_bounded_json(const Bytes& text,
                                                              const JsonBounds& bounds);

}  // namespace morva::bridge
