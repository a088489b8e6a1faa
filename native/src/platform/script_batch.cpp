#include "platform/script_batch.hpp"

#include <utility>

namespace morva::platform {

std::optional<std::string> ScriptBatch::add(std::string_view script) {
  if (!open_) {
    open_ = true;
    return std::string(script);
  }
  // Each script runs in a block of its own: its declarations stay its own, and what it throws
  // stops it alone (as when it ran as a script by itself, whose failure nobody reads either).
  held_ += "try{";
  held_ += script;
  held_ += "\n}catch(e){}\n";
  if (held_.size() < kMaxHeld) return std::nullopt;
  return std::exchange(held_, {});
}

std::string ScriptBatch::flush() {
  open_ = false;
  return std::exchange(held_, {});
}

}  // namespace morva::platform
