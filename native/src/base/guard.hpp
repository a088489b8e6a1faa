#pragma once

#include <exception>
#include <string_view>
#include <utility>

namespace morva {

// Writes one line naming the entry point and the failure to standard error.
void report_exception(std::string_view where, std::string_view what) noexcept;

// Runs one entry from GLib, GTK or WebKit into Morva's code. An exception must never unwind
// through C frames: it is caught here, reported in one line on standard error, and `on_failure`
// (for a request: its error answer) runs instead. The app keeps running.
template <typename Body, typename OnFailure>
void guarded(std::string_view where, Body&& body, OnFailure&& on_failure) noexcept {
  try {
    std::forward<Body>(body)();
    return;
  } catch (const std::exception& e) {
    report_exception(where, e.what());
  } catch (...) {
    report_exception(where, "unknown exception");
  }
  try {
    std::forward<OnFailure>(on_failure)();
  } catch (...) {
    report_exception(where, "and again while answering");
  }
}

template <typename Body>
void guarded(std::string_view where, Body&& body) noexcept {
  guarded(where, std::forward<Body>(body), [] {});
}

}  // namespace morva
