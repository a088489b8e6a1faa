/*
 * Makes sure a page call is answered once. Every answer becomes a Reply and passes through
 * deliver, which marks the channel answered under the mutex and runs the sink outside it. try_fail
 * goes through claim instead, so a call that has already been answered is left alone rather than
 * ending the program. JSON values are encoded here, and error values are encoded with dump_lossy.
 */
#include "calls/page_call.hpp"

#include <cstdio>
#include <cstdlib>

#include "base/json_text.hpp"

namespace morva {

void ReplyChannel::ok(const nlohmann::json& value) {
  std::string text;
  try {
    // dump throws on a string that is not valid UTF-8; the catch turns that into a failure, so the
    // page still gets an answer.
    text = value.dump();
  } catch (const nlohmann::json::exception& e) {
    fail(e.what());
    return;
  }
  ok_json_text(std::move(text));
}

void ReplyChannel::ok_json_text(std::string json_text) {
  deliver(Reply{Reply::Kind::kJson, std::move(json_text), {}});
}

void ReplyChannel::ok_bytes(Bytes bytes) {
  deliver(Reply{Reply::Kind::kBytes, {}, std::move(bytes)});
}

void ReplyChannel::fail_value(const nlohmann::json& error) {
  // Error texts often quote what the page sent, which need not be UTF-8.
  deliver(Reply{Reply::Kind::kError, dump_lossy(error), {}});
}

void ReplyChannel::settle(Answer answer) {
  // The checks run in this order: failure text, JSON value, raw bytes, and last a Reply that was
  // encoded earlier, delivered as it is.
  if (!answer) return fail(answer.error());
  if (auto* value = std::get_if<nlohmann::json>(&*answer)) return ok(*value);
  if (auto* bytes = std::get_if<Bytes>(&*answer)) return ok_bytes(std::move(*bytes));
  deliver(std::get<Reply>(std::move(*answer)));
}

bool ReplyChannel::answered() const {
  std::lock_guard lock(mutex_);
  return answered_;
}

bool ReplyChannel::try_fail(std::string_view text) {
  Sink sink = claim();
  if (!sink) return false;
  sink(Reply{Reply::Kind::kError, dump_lossy(nlohmann::json(std::string(text))), {}});
  return true;
}

ReplyChannel::Sink ReplyChannel::claim() {
  std::lock_guard lock(mutex_);
  if (answered_) return {};
  answered_ = true;
  // The sink is moved out, so it can run only once and what it captured is released with it.
  return std::move(sink_);
}

void ReplyChannel::deliver(Reply reply) {
  Sink sink;
  {
    std::lock_guard lock(mutex_);
    // The flag is tested and set under one lock, so two threads answering together cannot both get
    // past this check.
    if (answered_) {
      std::fputs("Morva: a page call was answered twice\n", stderr);
      std::abort();
    }
    answered_ = true;
    sink = std::move(sink_);
  }
  // The transport runs outside the lock: it may post to the main loop or write a response.
  if (sink) sink(std::move(reply));
}

}  // namespace morva
