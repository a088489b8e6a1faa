// The web view's context menu: the engine builds it, the hooks say which of its items stay, and
// the separators are rearranged so that no group is left empty.

#include "platform/gtk/context_menu.hpp"

#include <functional>
#include <vector>

#include "base/guard.hpp"
#include "platform/gtk/gtk_page.hpp"

namespace morva::platform::gtk {
namespace {

struct Known {
  WebKitContextMenuAction action;
  ContextMenuItem item;
};

constexpr Known kKnown[] = {
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK, ContextMenuItem::kOpenLink},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW, ContextMenuItem::kOpenLinkInNewWindow},
    {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK, ContextMenuItem::kDownloadLinkedFile},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD, ContextMenuItem::kCopyLinkAddress},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW, ContextMenuItem::kOpenImageInNewWindow},
    {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK, ContextMenuItem::kDownloadImage},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD, ContextMenuItem::kCopyImage},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD, ContextMenuItem::kCopyImageAddress},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW, ContextMenuItem::kOpenFrameInNewWindow},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW, ContextMenuItem::kOpenVideoInNewWindow},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW, ContextMenuItem::kOpenAudioInNewWindow},
    {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK, ContextMenuItem::kDownloadVideo},
    {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK, ContextMenuItem::kDownloadAudio},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY_VIDEO_LINK_TO_CLIPBOARD, ContextMenuItem::kCopyVideoAddress},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY_AUDIO_LINK_TO_CLIPBOARD, ContextMenuItem::kCopyAudioAddress},
    {WEBKIT_CONTEXT_MENU_ACTION_CUT, ContextMenuItem::kCut},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY, ContextMenuItem::kCopy},
    {WEBKIT_CONTEXT_MENU_ACTION_PASTE, ContextMenuItem::kPaste},
    {WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT, ContextMenuItem::kPasteAsPlainText},
    {WEBKIT_CONTEXT_MENU_ACTION_DELETE, ContextMenuItem::kDelete},
    {WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, ContextMenuItem::kSelectAll},
    {WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI, ContextMenuItem::kInsertEmoji},
    {WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS, ContextMenuItem::kSpellingGuess},
    {WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND, ContextMenuItem::kNoGuessesFound},
    {WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING, ContextMenuItem::kIgnoreSpelling},
    {WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING, ContextMenuItem::kLearnSpelling},
    {WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR, ContextMenuItem::kIgnoreGrammar},
    {WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT, ContextMenuItem::kInspectElement},
};

ContextMenuItem item_of(WebKitContextMenuAction action) {
  for (const auto& known : kKnown)
    if (known.action == action) return known.item;
  return ContextMenuItem::kOther;
}

void filter(WebKitContextMenu* menu, const std::function<bool(ContextMenuItem)>& keeps) {
  // The menu's own list changes as items go; walk a copy.
  std::vector<WebKitContextMenuItem*> items;
  for (GList* l = webkit_context_menu_get_items(menu); l != nullptr; l = l->next)
    items.push_back(WEBKIT_CONTEXT_MENU_ITEM(l->data));
  // True at the start, so that a separator heading the menu goes too.
  bool after_separator = true;
  for (WebKitContextMenuItem* item : items) {
    if (webkit_context_menu_item_is_separator(item)) {
      if (after_separator) webkit_context_menu_remove(menu, item);
      after_separator = true;
      continue;
    }
    if (!keeps(item_of(webkit_context_menu_item_get_stock_action(item)))) {
      webkit_context_menu_remove(menu, item);
      continue;
    }
    if (WebKitContextMenu* submenu = webkit_context_menu_item_get_submenu(item))
      filter(submenu, keeps);
    after_separator = false;
  }
  // A separator left last closes no group.
  if (GList* last = g_list_last(webkit_context_menu_get_items(menu));
      last != nullptr &&
      webkit_context_menu_item_is_separator(WEBKIT_CONTEXT_MENU_ITEM(last->data)))
    webkit_context_menu_remove(menu, WEBKIT_CONTEXT_MENU_ITEM(last->data));
}

}  // namespace

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, WebKitHitTestResult*,
                         gpointer data) {
  auto* page = static_cast<GtkPage*>(data);
  guarded("a context menu", [&] {
    const auto& keeps = page->hooks().keeps_context_menu_item;
    if (keeps) filter(menu, keeps);
  });
  // The engine shows what is left; with nothing left, nothing is shown.
  return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;
}

}  // namespace morva::platform::gtk
