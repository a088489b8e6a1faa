#pragma once

#include <string_view>

#include "webview/loading_css.hpp"

// What the root's, the body's and the child's declarations may say for the loading screen's line
// to be placed with certainty.
namespace morva::webview::loading {

// Whether every declaration is one the loading screen takes into account or one that changes
// nothing in a first paint; `container` for the root and the body, whose layout is read too.
bool reads_only_known(const Computed& declared, bool container);

// The container fills the window and centres its one child both ways.
bool centres_its_child(const Computed& html, const Computed& body);

// A margin or padding on one side only would move the line off the centre.
bool is_symmetric(const Computed& c, double font, double root);

// Elements that show their text in the inherited font, as they are without a style sheet.
bool is_plain_text_element(std::string_view tag);

}  // namespace morva::webview::loading
