#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "manifest/asset_bundle.hpp"
#include "platform/loading_screen.hpp"

namespace morva::webview {

// The loading screen the window draws natively for the start page `html`, which it opens at
// `page_url`: read from the page itself (its <style> elements and style attributes, its body), so
// the window and the page can never disagree on how it looks.
//
// The background is the page's canvas colour (the root's, else the body's). The line of text is
// drawn only where the page's layout puts it beyond doubt: a body that fills the window and
// centres its one child with flexbox, a child holding plain text, and nothing declared on the
// three elements that this reading does not take into account (a font weight, a transform, a
// margin on one side only, …). Otherwise the screen is the background alone, which is still
// right for every frame until the page paints. Selectors other than type, class, id and :root
// compounds joined by descendant or child combinators are taken not to match.
//
// Fails, with the reason, when the page gives no background the window can draw (none declared,
// or an image): then the window has no loading screen of its own.
std::expected<platform::LoadingScreen, std::string> loading_screen_of(std::string_view html,
                                                                      std::string_view page_url);

// The loading screen of a window that opens `start_url`: its start page's, when that is an HTML
// page of `bundle` with a background (above); none for an address elsewhere, whose page the
// window cannot know before it arrives.
std::optional<platform::LoadingScreen> loading_screen_for(const AssetBundle& bundle,
                                                          std::string_view start_url);

}  // namespace morva::webview
