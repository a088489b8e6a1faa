#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Scripts for one page that arrive while the main loop is busy go to the page together. A page
// that makes a thousand calls at once gets its thousand replies in a few scripts, each one
// message to the page's process and one compilation there, instead of a thousand; a lone
// script still runs at once, so a single call waits no longer. Scripts keep their order, and one
// that throws does not keep the others from running.
namespace morva::platform {

class ScriptBatch {
 public:
  // Scripts held in one batch beyond this size go at once, so a burst of large replies does not
  // become one enormous script.
  static constexpr std::size_t kMaxHeld = 256 * 1024;

  // Takes `script` and says what to evaluate now, if anything. The first script after a flush
  // opens a batch and runs at once; the caller then arranges for flush() once the loop is free.
  // Later ones are held until then, unless the held text has grown past kMaxHeld.
  std::optional<std::string> add(std::string_view script);
  // Whether a batch is open: the caller has a flush() to come.
  bool open() const { return open_; }
  // Closes the batch and gives the held scripts as one text; empty when none were held.
  std::string flush();

 private:
  bool open_ = false;
  std::string held_;
};

}  // namespace morva::platform
