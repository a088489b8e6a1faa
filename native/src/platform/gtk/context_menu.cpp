// The web view's context menu: the engine builds it, the hooks say which of its items stay, and
// the separators are rearranged so that no group is left empty. A link's menu may get Morva's own
// "Open Link in Browser" on top, whose choice goes back to the hooks.

#include "platform/gtk/context_menu.hpp"

#include <functional>
#include <string>
#include <vector>

#include "base/guard.hpp"
#include "platform/gtk/clipboard_paste.hpp"
#include "platform/gtk/gtk_page.hpp"
#include "platform/gtk/owned.hpp"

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

// What choosing the item needs: the view (which may have gone by then), the link, and the
// document whose menu it was, which the page may have left by the time the item is chosen.
struct OpenInBrowser {
  OpenInBrowser(WebKitWebView* v, std::string l, Sender s)
      : view(v), link(std::move(l)), sender(std::move(s)) {}
  WeakRef<WebKitWebView> view;
  std::string link;
  Sender sender;
};

void on_open_in_browser(GSimpleAction*, GVariant*, OpenInBrowser* choice) {
  guarded("opening a link in the browser", [&] {
    const auto view = choice->view.get();
    if (view == nullptr) return;
    if (GtkPage* page = page_of(view.get()); page != nullptr && page->hooks().on_open_in_browser)
      page->hooks().on_open_in_browser(choice->link, choice->sender);
  });
}

void add_open_in_browser(WebKitWebView* view, WebKitContextMenu* menu, const std::string& link,
                         const Sender& sender) {
  const Owned<GSimpleAction> action(g_simple_action_new("open-link-in-browser", nullptr));
  connect_owned<on_open_in_browser>(action.get(), "activate",
                                    std::make_unique<OpenInBrowser>(view, link, sender));
  const std::string label(kOpenLinkInBrowserLabel);
  webkit_context_menu_insert(
      menu,
      webkit_context_menu_item_new_from_gaction(G_ACTION(action.get()), label.c_str(), nullptr), 0);
  if (webkit_context_menu_get_n_items(menu) > 1)
    webkit_context_menu_insert(menu, webkit_context_menu_item_new_separator(), 1);
}

}  // namespace

gboolean on_context_menu(WebKitWebView* view, WebKitContextMenu* menu, WebKitHitTestResult* hit,
                         GtkPage* page) {
  guarded("a context menu", [&] {
    const auto& hooks = page->hooks();
    if (hooks.keeps_context_menu_item) filter(menu, hooks.keeps_context_menu_item);
    take_paste_item(view, menu);
    if (!hooks.offers_open_in_browser || !webkit_hit_test_result_context_is_link(hit)) return;
    const char* link = webkit_hit_test_result_get_link_uri(hit);
    if (link != nullptr && hooks.offers_open_in_browser(link))
      add_open_in_browser(view, menu, link, page->sender());
  });
  // The engine shows what is left; with nothing left, nothing is shown.
  return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;
}

}  // namespace morva::platform::gtk
