#pragma once

#include <expected>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>

// Passes a failure up: MORVA_TRY(step) is the value of `step`, a std::expected, when it holds
// one; otherwise the enclosing function returns at once with the same error, as a
// std::unexpected that its own std::expected return type takes. On an expected<void, E> it is a
// statement. Inside a lambda it returns from the lambda.
//
//   auto name = MORVA_TRY(args::required_string(arguments, command, "name"));
//   MORVA_TRY(check_event_name(name));
//
// A failure that needs more words on its way up goes through transform_error first:
//   MORVA_TRY(transform_error(predefined_item(name), with_prefix("`item`: ")));
//
// The macro is a statement expression, which both of the project's compilers take (`__extension__`
// keeps pedantic warnings quiet); its value is moved out of `step`.
#define MORVA_TRY(...)                                              \
  __extension__({                                                   \
    auto&& morva_try_result_ = (__VA_ARGS__);                       \
    if (!morva_try_result_) {                                       \
      return std::unexpected(std::move(morva_try_result_).error()); \
    }                                                               \
    ::morva::try_detail::value_of(std::move(morva_try_result_));    \
  })

namespace morva {

// `result` with its error, if any, passed through `fn`: std::expected's own transform_error,
// which the standard library of GCC 12 does not have yet.
template <class T, class E, class F>
auto transform_error(std::expected<T, E> result, F&& fn)
    -> std::expected<T, std::remove_cvref_t<std::invoke_result_t<F, E&&>>> {
  using Out = std::expected<T, std::remove_cvref_t<std::invoke_result_t<F, E&&>>>;
  if (!result)
    return Out(std::unexpect, std::invoke(std::forward<F>(fn), std::move(result).error()));
  if constexpr (std::is_void_v<T>) {
    return Out();
  } else {
    return Out(std::in_place, std::move(*result));
  }
}

// For transform_error: the failure text with `prefix` before it.
inline auto with_prefix(std::string prefix) {
  return [prefix = std::move(prefix)](const std::string& failure) { return prefix + failure; };
}

}  // namespace morva

namespace morva::try_detail {

// The value, or nothing for expected<void, E>. Not [[nodiscard]], unlike operator*: a step taken
// only for its failure may leave its value unused.
template <class Expected>
decltype(auto) value_of(Expected&& expected) {
  return *std::forward<Expected>(expected);
}

}  // namespace morva::try_detail
