#pragma once

// Pasting and copying between pages and the desktop's clipboard, as the backend sees it.
//
// WebKitGTK gives a page's `paste` event no image (its pasteboard reads file names, never image
// data) and lists text under `types` only when the clipboard offers exactly `text/plain`; a
// `copy` handler's `text/html` reaches other programs only as the engine rewrites it. Morva mends
// both from a script world of its own, which page scripts cannot see or reach:
// - A paste the user makes (Ctrl+V, Shift+Insert, the Edit menu's Paste, the context menu's
//   Paste) is held back in that world, and the backend reads the clipboard's image itself. It
//   then hands the image to the document that was pasted into, by the id that document's world
//   drew, and has the engine paste again: the page's handler now gets a trusted event whose
//   clipboardData holds the engine's text and HTML, listed, and the image as a File.
// - After a copy or a cut whose handler set `text/html` and prevented the default, the world
//   tells the backend the markup the handler set, and the backend puts that on the clipboard in
//   place of the engine's rewriting.
// Morva reads the clipboard only on a real paste by the user: page code cannot reach the world,
// and its own `paste` events (synthetic, or from execCommand) are never held back.

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/bytes.hpp"

namespace morva::platform {

// The script world and the message handler that live in it.
inline constexpr std::string_view kClipboardWorld = "morva-clipboard";
inline constexpr std::string_view kClipboardMessageHandler = "morvaClipboard";

// The largest image a paste reads. A larger one is left out of the event: a paste waits for
// nothing it cannot use, and the page never holds more than this.
inline constexpr std::size_t kMaxPastedImageBytes = std::size_t{64} * 1024 * 1024;

// How long a paste waits for the program that owns the clipboard to hand its image over. One
// that never answers would otherwise hold up every later paste into the same page.
inline constexpr std::chrono::seconds kClipboardReadTimeout{10};

// How many pastes into one page wait while one is being read (a held Ctrl+V repeats); more are
// dropped.
inline constexpr std::size_t kMaxWaitingPastes = 8;

// The longest message (in UTF-16 code units, as the world's string has it) the backend copies
// out of the engine: the markup of one copy.
inline constexpr std::size_t kMaxClipboardMessageLength = std::size_t{8} * 1024 * 1024;

// Which of the clipboard's types (MIME types, as the toolkit names them) a paste reads as its
// image: PNG, what screenshot tools and most programs offer, before any other image type that
// pages can show. None when it holds no image.
std::optional<std::string> choose_pasted_image_type(const std::vector<std::string>& offered);

// The name the pasted image's File gets, as browsers name one: "image.png" for image/png.
std::string pasted_image_name(std::string_view image_type);

struct PastedImage {
  std::string type;
  std::string name;
  Bytes bytes;
};

// What the clipboard world asks of the backend.
struct PasteRequest {
  std::string document;  // the id the pasted-into document's world drew; not yet checked
};
struct CopiedMarkup {
  std::string html;  // the text/html a copy or cut handler set
};
using ClipboardMessage = std::variant<PasteRequest, CopiedMarkup>;

// The message the world posted, or nothing for one that is none of the above.
std::optional<ClipboardMessage> read_clipboard_message(std::string_view text);

// The pastes into one page: one at a time, in the order they were made.
class PasteQueue {
 public:
  // Takes a paste into the document `document`. True when it is to start now (none is under
  // way), false when it waits its turn or, with kMaxWaitingPastes waiting, is dropped.
  bool add(std::string document);
  // The paste under way has ended: the next one to start, if any.
  std::optional<std::string> next();
  bool busy() const { return busy_; }

 private:
  bool busy_ = false;
  std::deque<std::string> waiting_;
};

// The scripts the backend runs in the clipboard world, made by the core. Empty `world`: pages
// get the engine's clipboard handling as it is.
struct ClipboardScripts {
  // At document start in the top frame, in the world kClipboardWorld.
  std::string world;
  // Answers the id the current document's world drew.
  std::string document_query;
  // Hands `image` (none: the clipboard held no image that fits) to the document `document`, to
  // be added to the next paste event, and answers true there; elsewhere it does nothing and
  // answers nothing. Empty for a string that is no document id.
  std::function<std::string(std::string_view document, const PastedImage* image)> arm;
  // Ends the paste in `document`: anything not taken is dropped.
  std::function<std::string(std::string_view document)> finish;
};

}  // namespace morva::platform
