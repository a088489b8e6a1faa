#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "calls/page_call.hpp"
#include "platform/platform.hpp"

namespace morva::bridge {

// Replies on the message path longer than this that are JSON objects or arrays are handed to
// JSON.parse as a string literal, which the page parses much faster than a script literal.
inline constexpr std::size_t kJsonParseThreshold = 10240;
// The longest string literal the JSON.parse form may carry; past it the script literal is used.
inline constexpr std::size_t kMaxJsonParseLiteral = (std::size_t{1} << 30) - 3;

// Adds the cross-origin headers every response of the `ipc` scheme carries.
void add_cors_headers(platform::Response& response);

// A request the bridge could not read or take: the failure text as plain text, cross-origin
// headers included.
platform::Response failure_response(std::string_view text, int status = 500);

// The answer to a request whose handling failed inside the host.
platform::Response internal_error_response();

// The scheme path's response to a reply, cross-origin headers included.
platform::Response scheme_response(Reply reply);

// Appends the data argument of runCallback for a JSON text.
void append_callback_data(std::string& out, std::string_view json,
                          std::size_t max_literal = kMaxJsonParseLiteral);
std::string callback_data(std::string_view json, std::size_t max_literal = kMaxJsonParseLiteral);

// The script that settles a call on the message path, in the document `document` only.
std::string callback_script(const Reply& reply, std::uint32_t callback, std::uint32_t error,
                            std::string_view document);

// `script`, run only by the document whose bridge drew the id `document`: a page that has moved
// on to another document since the script was made ignores it. Empty when `document` is not a
// document id, since such a script could reach no document: then there is nothing to send.
std::string for_document(std::string_view document, std::string_view script);

}  // namespace morva::bridge
