#pragma once

#include <webkit/webkit.h>

#include <string>

namespace morva::platform::gtk {

// The user pasted into the document whose clipboard world drew the id `document` (the id is
// checked where it is used). Reads the clipboard's image, hands it to that document only, and has
// the engine paste again; pastes into one view run one at a time, in order.
void paste_for_document(WebKitWebView* view, std::string document);

// The Edit menu's Paste and the context menu's: the same for the document the view shows now.
// A view without Morva's clipboard world pastes as the engine does alone.
void paste_into(WebKitWebView* view);

// Puts Morva's Paste, which goes by paste_into(), in the place of the engine's own in `menu`.
void take_paste_item(WebKitWebView* view, WebKitContextMenu* menu);

}  // namespace morva::platform::gtk
