/*
 * Turns a page's notification into what the desktop shows, and tracks which desktop id belongs to
 * which page notification. desktop_notification cleans and cuts the title and body.
 * PageNotificationRegistry keeps one entry per page id, oldest first, and an entry's desktop id
 * stays 0 until shown() reports it. It expects show() and then shown() or failed() for each
 * notification. closed_by_page, clicked and closed_by_desktop map ids in either direction. An
 * entry that is closed or replaced before its id arrives is marked unwanted, so that shown() hands
 * the id back for withdrawal.
 */
#include "webview/notifications.hpp"

#include <algorithm>

#include "base/text.hpp"

namespace morva::webview {
namespace {

bool is_space(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Valid UTF-8 with control characters turned into spaces (line breaks too, unless kept), trimmed
// and cut to `max_chars` characters, an ellipsis marking the cut.
std::string clean(std::string_view raw, std::size_t max_chars, bool keep_line_breaks) {
  const std::string text = utf8_lossy(raw);
  std::string out;
  // A UTF-8 character takes at most four bytes.
  out.reserve(std::min(text.size(), max_chars * 4));
  std::size_t chars = 0;
  bool cut = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // A character begins at every byte that is not a continuation byte.
    if ((c & 0xC0) != 0x80 && chars++ == max_chars) {
      cut = true;
      break;
    }
    // A carriage return is dropped rather than turned into a space, so "\r\n" leaves only the line
    // feed.
    if (c == '\r') continue;
    if ((c < 0x20 && !(keep_line_breaks && c == '\n')) || c == 0x7F) {
      out.push_back(' ');
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  const auto first = std::find_if_not(out.begin(), out.end(), is_space);
  const auto last = std::find_if_not(out.rbegin(), out.rend(), is_space).base();
  // Trimming runs before the ellipsis is added, so a cut text ends in "…" with no space before it,
  // and a cut text that was all spaces becomes "…" alone.
  out = first < last ? std::string(first, last) : std::string();
  if (cut) out += "\u2026";
  return out;
}

std::string escape_markup(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

}  // namespace

platform::DesktopNotification desktop_notification(const platform::PageNotification& notification,
                                                   const NotificationStyle& style) {
  platform::DesktopNotification out;
  out.app_name = style.app_name;
  out.app_icon = style.app_identifier;
  out.desktop_entry = style.app_identifier;
  out.summary = clean(notification.title, kMaxSummaryChars, /*keep_line_breaks=*/false);
  if (out.summary.empty()) out.summary = style.app_name;
  out.body = clean(notification.body, kMaxBodyChars, /*keep_line_breaks=*/true);
  // The markup is escaped from the body after it was cut, so the length limit counts characters as
  // shown, not entity text.
  out.body_markup = escape_markup(out.body);
  return out;
}

std::vector<PageNotificationRegistry::Entry>::iterator PageNotificationRegistry::by_page(
    std::uint64_t page_id) {
  return std::find_if(entries_.begin(), entries_.end(),
                      [&](const Entry& e) { return e.page_id == page_id; });
}

PageNotificationRegistry::Show PageNotificationRegistry::show(
    const platform::PageNotification& notification) {
  Show result{.content = desktop_notification(notification, style_), .dropped = {}};
  if (!notification.tag.empty()) {
    // Only wanted entries of the same origin and tag are matched, so an entry already marked
    // unwanted is not replaced a second time.
    const auto same = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
      return e.wanted && e.origin == notification.origin && e.tag == notification.tag;
    });
    if (same != entries_.end()) {
      result.dropped.push_back(same->page_id);
      // Still waiting for its id, the earlier one cannot be replaced in place: it is marked
      // unwanted, and withdrawn when the id comes.
      if (same->desktop_id != 0) {
        result.content.replaces = same->desktop_id;
        entries_.erase(same);
      } else {
        same->wanted = false;
      }
    }
  }
  // Page ids are keys: one shown twice is kept once.
  if (auto again = by_page(notification.id); again != entries_.end()) entries_.erase(again);
  entries_.push_back({.page_id = notification.id,
                      .origin = notification.origin,
                      .tag = notification.tag,
                      .desktop_id = 0,
                      .wanted = true});
  // Over the cap the oldest entry goes, whether or not its desktop id has arrived.
  if (entries_.size() > kMaxEntries) {
    result.dropped.push_back(entries_.front().page_id);
    entries_.erase(entries_.begin());
  }
  return result;
}

std::optional<std::uint32_t> PageNotificationRegistry::shown(std::uint64_t page_id,
                                                             std::uint32_t desktop_id) {
  const auto entry = by_page(page_id);
  // A non-zero id is handed back whenever no wanted entry takes it, because the entry is gone or
  // was marked unwanted while it waited.
  if (entry == entries_.end() || !entry->wanted || desktop_id == 0) {
    if (entry != entries_.end()) entries_.erase(entry);
    if (desktop_id == 0) return std::nullopt;
    return desktop_id;
  }
  // A service may hand out an id again once its notification has gone: the newest holds it.
  std::erase_if(entries_, [&](const Entry& e) { return e.desktop_id == desktop_id; });
  // Looked up again because erase_if may have moved the entries after the first lookup.
  by_page(page_id)->desktop_id = desktop_id;
  return std::nullopt;
}

void PageNotificationRegistry::failed(std::uint64_t page_id) {
  if (auto entry = by_page(page_id); entry != entries_.end()) entries_.erase(entry);
}

std::optional<std::uint32_t> PageNotificationRegistry::closed_by_page(std::uint64_t page_id) {
  const auto entry = by_page(page_id);
  if (entry == entries_.end()) return std::nullopt;
  // With no desktop id yet there is nothing to close, so the entry is marked unwanted, and shown()
  // returns its id when it comes.
  if (entry->desktop_id == 0) {
    entry->wanted = false;
    return std::nullopt;
  }
  const std::uint32_t id = entry->desktop_id;
  entries_.erase(entry);
  return id;
}

std::optional<std::uint64_t> PageNotificationRegistry::clicked(std::uint32_t desktop_id) const {
  // 0 stands for an id not yet known, so it never matches an entry.
  if (desktop_id == 0) return std::nullopt;
  for (const auto& e : entries_)
    if (e.desktop_id == desktop_id) return e.page_id;
  return std::nullopt;
}

std::optional<std::uint64_t> PageNotificationRegistry::closed_by_desktop(std::uint32_t desktop_id) {
  if (desktop_id == 0) return std::nullopt;
  const auto entry = std::find_if(entries_.begin(), entries_.end(),
                                  [&](const Entry& e) { return e.desktop_id == desktop_id; });
  if (entry == entries_.end()) return std::nullopt;
  const std::uint64_t page_id = entry->page_id;
  entries_.erase(entry);
  return page_id;
}

std::vector<std::uint32_t> PageNotificationRegistry::showing() const {
  std::vector<std::uint32_t> out;
  for (const auto& e : entries_)
    if (e.desktop_id != 0) out.push_back(e.desktop_id);
  return out;
}

}  // namespace morva::webview
