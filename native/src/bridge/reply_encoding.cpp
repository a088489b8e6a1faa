/*
 * Encodes the answer to a call for the two paths it can take. On the ipc scheme path the answer is
 * an HTTP response carrying CORS headers and a header that reads "ok" or "error". On the message
 * path it is script text that calls runCallback only in the document whose id matches. A large
 * object or array reply is wrapped in JSON.parse of a single-quoted literal. Document ids are
 * validated before being spliced into script, and an invalid id yields an empty script.
 */
#include "bridge/reply_encoding.hpp"

#include <charconv>

#include "base/names.hpp"
#include "base/text.hpp"
#include "bridge/ipc_request.hpp"

namespace morva::bridge {
namespace {

void append_number(std::string& out, std::uint32_t n) {
  // Ten characters hold the largest uint32_t, 4294967295, so to_chars cannot run out of room and
  // its error code can be ignored.
  char digits[10];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, n);
  out.append(digits, end);
}

// Turns bytes {1, 255} into "[1,255]". The reserve allows four characters per byte: up to three
// digits and a comma.
std::string bytes_as_json_array(const Bytes& bytes) {
  std::string out;
  out.reserve(bytes.size() * 4 + 2);
  out += '[';
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i != 0) out += ',';
    append_number(out, bytes[i]);
  }
  out += ']';
  return out;
}

// These are the characters that must be backslash-escaped to place JSON text inside a
// single-quoted script literal; double quotes need no escape there.
bool needs_escape(char c) { return c == '\\' || c == '\'' || c == '\n' || c == '\r'; }

}  // namespace

void add_cors_headers(platform::Response& response) {
  response.headers.emplace_back("Access-Control-Allow-Origin", "*");
  // Lets page script on any origin read the outcome header, which a cross-origin fetch would
  // otherwise hide.
  response.headers.emplace_back("Access-Control-Expose-Headers",
                                std::string(names::kResponseHeader));
}

platform::Response failure_response(std::string_view text, int status) {
  platform::Response r{status, {{"Content-Type", "text/plain"}}, to_bytes(text)};
  add_cors_headers(r);
  return r;
}

platform::Response internal_error_response() {
  return failure_response("the request failed inside " + std::string(names::kShellWord));
}

platform::Response scheme_response(Reply reply) {
  platform::Response r;
  // kJson and kError replies both go out as a JSON body, so only this header tells the page
  // whether the call failed.
  const std::string outcome = reply.kind == Reply::Kind::kError ? "error" : "ok";
  if (reply.kind == Reply::Kind::kBytes) {
    r.headers.emplace_back("Content-Type", "application/octet-stream");
    r.body = std::move(reply.bytes);
  } else {
    r.headers.emplace_back("Content-Type", "application/json");
    r.body = to_bytes(reply.json);
  }
  r.headers.emplace_back(std::string(names::kResponseHeader), outcome);
  add_cors_headers(r);
  return r;
}

void append_callback_data(std::string& out, std::string_view json, std::size_t max_literal) {
  if (json.size() <= kJsonParseThreshold || (json.front() != '{' && json.front() != '[')) {
    out += json;
    return;
  }
  // The length of the literal once escaped is one extra byte per escaped character: `{"a":"it's"}`
  // is 12 bytes and becomes 13.
  std::size_t escaped_size = json.size();
  for (const char c : json) escaped_size += needs_escape(c) ? 1 : 0;
  if (escaped_size > max_literal) {
    out += json;
    return;
  }
  // Fourteen covers "JSON.parse('" (12) and "')" (2).
  out.reserve(out.size() + escaped_size + 14);
  out += "JSON.parse('";
  // Line breaks may only appear escaped inside a string literal; compact JSON has none, but a
  // pre-encoded reply may be pretty-printed.
  std::size_t run = 0;
  for (std::size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (!needs_escape(c)) continue;
    out.append(json.substr(run, i - run));
    out += '\\';
    out += c == '\n' ? 'n' : c == '\r' ? 'r' : c;
    run = i + 1;
  }
  out.append(json.substr(run));
  out += "')";
}

std::string callback_data(std::string_view json, std::size_t max_literal) {
  std::string out;
  append_callback_data(out, json, max_literal);
  return out;
}

namespace {

// Opens the block that only the document with the id `document` runs.
void append_document_check(std::string& out, std::string_view document) {
  out += "if(window.";
  out += names::kBridgeObject;
  out += '.';
  out += names::kDocumentIdMember;
  out += "===\"";
  out += document;  // checked: hexadecimal digits only
  out += "\"){";
}

}  // namespace

std::string for_document(std::string_view document, std::string_view script) {
  // Returns an empty string for an invalid id, so nothing is delivered for that call.
  if (!document_id_is_valid(document)) return {};
  std::string out;
  out.reserve(script.size() + document.size() + names::kBridgeObject.size() + 32);
  append_document_check(out, document);
  out += script;
  out += '}';
  return out;
}

std::string callback_script(const Reply& reply, std::uint32_t callback, std::uint32_t error,
                            std::string_view document) {
  if (!document_id_is_valid(document)) return {};
  // Error replies go to the error callback id and every other reply to the success id; the result
  // reads as the document check, then window.<bridge>.runCallback(id, data).
  std::uint32_t id = reply.kind == Reply::Kind::kError ? error : callback;
  std::string array;
  std::string failure;
  std::string_view json = reply.json;
  if (reply.kind == Reply::Kind::kBytes) {
    array = bytes_as_json_array(reply.bytes);
    json = array;
  } else if (!is_utf8(json)) {
    // A script that is not UTF-8 is never run, and the call would hang.
    id = error;
    failure = nlohmann::json("the reply could not be encoded: it is not valid UTF-8").dump();
    json = failure;
  }

  std::string script;
  script.reserve(json.size() + 2 * names::kBridgeObject.size() + document.size() + 64);
  append_document_check(script, document);
  script += "window.";
  script += names::kBridgeObject;
  script += ".runCallback(";
  append_number(script, id);
  script += ", ";
  // Data longer than kMaxJsonParseLiteral once escaped stays a plain JSON expression rather than a
  // JSON.parse literal.
  append_callback_data(script, json, kMaxJsonParseLiteral);
  script += ")}";
  return script;
}

}  // namespace morva::bridge
