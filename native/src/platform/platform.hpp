#pragma once

// The seam between Morva's core and the desktop platform. The core only ever sees these
// interfaces; the GTK 4 / WebKitGTK backend in platform/gtk/ is their one real implementation
// and native/tests/ holds the test doubles.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/byte_budget.hpp"
#include "base/bytes.hpp"
#include "manifest/package_identity.hpp"
#include "manifest/settings.hpp"
#include "platform/clipboard.hpp"
#include "platform/context_menu.hpp"
#include "platform/launcher_badge.hpp"
#include "platform/loading_screen.hpp"
#include "platform/menu.hpp"
#include "platform/notifications.hpp"
#include "platform/web_view_requests.hpp"

namespace morva::platform {

// The most of a request body the backend reads: four times the largest call a page of Morva's
// makes, and a bound on what one request can make the app hold.
inline constexpr std::size_t kMaxRequestBody = std::size_t{16} * 1024 * 1024;

// The most request body bytes the backend holds at once, over every request being read: past it,
// a request is answered "busy" instead of read, so that many bodies at once cannot exhaust memory.
inline constexpr std::size_t kRequestBodyBudget = std::size_t{48} * 1024 * 1024;

// The longest call message (in UTF-16 code units, as the page's string has them) the backend
// copies out of the engine. Longer ones are refused unread.
inline constexpr std::size_t kMaxMessageLength = std::size_t{8} * 1024 * 1024;

// The document a request or message comes from, as the backend knows it when it arrives: what
// the web view's main frame committed last. The view's own address already names a navigation
// that has not committed; this never does.
struct Sender {
  // The address of the last document that committed in the main frame; empty before the first.
  std::string committed_url;
  // Counts the main frame's commits: a new value is a new document.
  std::uint64_t generation = 0;
};

// A request to one of Morva's URL schemes.
struct SchemeRequest {
  enum class BodyState {
    kComplete,    // `body` holds all of it
    kTooLarge,    // longer than kMaxRequestBody: reading stopped and `body` is empty
    kFailed,      // the read failed: `body_error` says why and `body` is incomplete
    kOverBudget,  // other requests' bodies held kRequestBodyBudget: not read, `body` is empty
  };
  std::string method;
  std::string uri;
  Headers headers;
  Bytes body;
  BodyState body_state = BodyState::kComplete;
  std::string body_error = {};
  // What the body holds of the shared budget, given back when the last copy of the request goes.
  std::shared_ptr<ByteLease> body_lease = {};
  Sender sender = {};
};

// A text message a page posted to the command channel (or the badge channel).
struct IpcMessage {
  std::string text;
  // Longer than the channel takes (kMaxMessageLength, kMaxBadgeMessageLength): `text` is empty,
  // nothing was copied.
  bool too_large = false;
  Sender sender = {};
};

struct Response {
  int status = 200;
  Headers headers;
  Bytes body;
  bool operator==(const Response&) const = default;
};

// Answers one scheme request. May be called from any thread, exactly once; the backend finishes
// the request on the main thread.
class Responder {
 public:
  virtual ~Responder() = default;
  virtual void respond(Response response) = 0;
};

// A web view in a window. Main thread only.
class Page {
 public:
  virtual ~Page() = default;
  virtual const std::string& label() const = 0;
  virtual const std::string& window_label() const = 0;
  // The address of the document the page's main frame committed last; empty before the first.
  // Never the address of a navigation still on its way.
  virtual std::string committed_url() const = 0;
  // Runs `script` in the page's main frame. Scripts run in the order given, and one that throws
  // does not stop the next. What a script returns or throws is not read. Scripts are the
  // program's own, built with their values quoted: a batch of them is compiled as one.
  virtual void evaluate_script(const std::string& script) = 0;
  virtual void reload() = 0;
  // Destroys the page's window without a close request: the core has already decided.
  virtual void close_window() = 0;
};

// Runs work on the main loop. post() may be called from any thread and wakes the loop.
class MainLoop {
 public:
  virtual ~MainLoop() = default;
  virtual void post(std::function<void()> work) = 0;
  // Whether the caller is on the main loop's thread, where work can run at once instead of
  // being posted.
  virtual bool on_loop_thread() const { return false; }
  // Runs `work` on the main loop once `delay` has passed. Main thread.
  virtual void post_after(std::chrono::milliseconds delay, std::function<void()> work) = 0;
};

// What the core wires into every web view it asks for.
struct PageHooks {
  // Installed at document start in the main frame, in this order, for every page loaded.
  std::vector<std::string> scripts;
  // The private scheme's handler (embedded files).
  std::function<void(SchemeRequest, std::shared_ptr<Responder>)> on_asset_request;
  // The command channel's scheme handler, and its message handler (the text a page posted).
  // Each is handed the page it came from, resolved by the backend, so that nothing on the call's
  // way looks the page up again.
  std::function<void(std::shared_ptr<Page>, SchemeRequest, std::shared_ptr<Responder>)>
      on_ipc_request;
  std::function<void(std::shared_ptr<Page>, IpcMessage)> on_ipc_message;
  // The badge channel's message handler (kBadgeHandler), a channel of its own beside the command
  // channel: the text a page posted, `too_large` past kMaxBadgeMessageLength. None: pages get
  // no such handler.
  std::function<void(IpcMessage)> on_badge_message;

  // The web view's questions (web_view_requests.hpp), all asked on the main thread. Each has an
  // answer here; the backend only carries it to the engine.
  std::function<NavigationAnswer(const NavigationAction&)> on_navigation;
  std::function<NavigationAnswer(const NavigationResponse&)> on_navigation_response;
  std::function<bool(const std::string& target)> on_new_window;
  std::function<PermissionAnswer(const PermissionRequest&)> on_permission;
  // The dialog to show when the answer is kAskUser.
  std::function<PermissionPrompt(const PermissionRequest&)> permission_prompt;
  std::function<FileChooserSpec(const FileRequest&)> on_file_request;
  std::function<ScriptDialogAnswer(ScriptDialogKind)> on_script_dialog;
  // Every drag message; the answer is given at once, what the core makes of it comes later.
  std::function<DragAnswer(const DragMessage&)> on_drag;
  // The web content process ended unexpectedly.
  std::function<void()> on_process_ended;
  // A main-frame load committed (the page now shows `url`), or failed to reach `url`.
  std::function<void(const std::string& url)> on_load_committed;
  std::function<void(const std::string& url)> on_load_failed;
  // Whether the page's context menu keeps an item; none: the engine's menu as it is.
  std::function<bool(ContextMenuItem)> keeps_context_menu_item;
  // Whether the context menu of a link (its absolute address) offers kOpenLinkInBrowserLabel,
  // and what choosing it does; none: the item is never offered.
  std::function<bool(const std::string& link)> offers_open_in_browser;
  // `sender` is the document whose context menu it was.
  std::function<void(const std::string& link, const Sender& sender)> on_open_in_browser;
  // Pasting and copying between the page and the desktop's clipboard (platform/clipboard.hpp).
  ClipboardScripts clipboard;
};

// The user's language settings as the desktop's environment holds them; empty: not set.
struct LocaleVariables {
  std::string language = {};  // LANGUAGE
  std::string lc_all = {};
  std::string lc_messages = {};
  std::string lang = {};
};

struct WindowSpec {
  const WindowSettings* settings = nullptr;
  // What pages read as the user's languages (navigator.languages, Accept-Language): BCP 47 tags,
  // most wanted first.
  std::vector<std::string> languages;
  // Spelling is checked in these dictionaries' languages ("en_US"); none: no checking.
  std::vector<std::string> spelling_languages;
  // Origins whose pages may show desktop notifications from their first load, without asking.
  std::vector<std::string> notification_origins;
  // The book of the pages' desktop notifications, shared by every window; none: pages'
  // notifications show nothing.
  std::shared_ptr<NotificationBook> notifications;
  std::string start_url;  // absolute
  // Drawn by the window from its first frame until the page's own paint covers it; none: the
  // window shows the toolkit's background until then.
  std::optional<LoadingScreen> loading_screen;
  std::string app_identifier;
  WindowIcon icon;
  PageHooks hooks;
};

// Decoded pixels: 8-bit RGBA, four bytes a pixel, rows top to bottom, alpha not premultiplied.
struct RgbaImage {
  Bytes rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Morva's two URL schemes.
enum class Scheme { kAssets, kIpc };

// What the loop tells the core.
class EventSink {
 public:
  virtual ~EventSink() = default;
  // The platform finished launching.
  virtual void on_ready() = 0;
  // The user asked to close a window. Return true to keep it open.
  virtual bool on_close_requested(const std::string& window_label) = 0;
  // A window is gone.
  virtual void on_window_destroyed(const std::string& window_label) = 0;
  // The machine has a network again after having none.
  virtual void on_network_available() {}
  // The platform is about to terminate (Quit), or the loop is ending after an exit request.
  virtual void on_exit() = 0;
  // A scheme request from a web view that has no page (one being torn down); the core still
  // gives it its one answer.
  virtual void on_request_without_page(Scheme scheme, SchemeRequest request,
                                       std::shared_ptr<Responder> responder) = 0;
};

// ---- Window facts, for the window, webview and menu services ----
// Positions and sizes are in physical (device) pixels.

struct PixelPoint {
  int x = 0;
  int y = 0;
  bool operator==(const PixelPoint&) const = default;
};

struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const PixelRect&) const = default;
};

// What a window is now. On a display that keeps windows from knowing where they are (Wayland),
// `position_known` is false and every position is reported as if the window sat at 0,0.
struct WindowState {
  std::string title;
  PixelRect outer;     // the window's frame on the screen
  PixelRect inner;     // the content area (the web view) on the screen
  PixelRect web_view;  // the web view, relative to the window's top left corner
  bool position_known = true;
  double scale_factor = 1.0;
  bool focused = false;
  bool visible = false;
  bool decorated = true;
  bool resizable = true;
  bool maximized = false;
  bool minimized = false;
  bool fullscreen = false;
  bool closable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool always_on_top = false;  // GTK 4 has no way to keep a window above others
  bool enabled = true;
  bool dark = false;  // the window draws with a dark theme
};

struct MonitorInfo {
  std::string name;
  PixelRect area;
  PixelRect work_area;  // the area left for windows (the whole area where the desktop says none)
  double scale_factor = 1.0;
  bool primary = false;
  bool operator==(const MonitorInfo&) const = default;
};

// A menu shown at a point of a window, outside the menu bar.
struct MenuPopupSpec {
  std::vector<MenuEntry> entries;
  // Where, relative to the window's top left corner; none: at the pointer.
  std::optional<PixelPoint> at;
  // Called with the `page_item` of a chosen page-built entry.
  std::function<void(const std::string& page_item)> on_page_item;
};

class Platform : public MainLoop {
 public:
  // Runs the event loop on the calling (main) thread until exit() or a terminate; returns the
  // exit status.
  virtual int run(EventSink& sink) = 0;
  virtual std::expected<std::shared_ptr<Page>, std::string> create_window(
      const WindowSpec& spec) = 0;
  // Stops the loop; run() then returns `status` after the sink's on_exit.
  virtual void exit(int status) = 0;
  // The user's language settings.
  virtual LocaleVariables locale_variables() const = 0;
  // Installs the application's menu bar, shown in every window. Before run(), or on the main
  // thread while it runs, which replaces the bar shown.
  virtual void set_menu(const MenuBarSpec& menu) = 0;

  // ---- Window facts and actions (main thread) ----
  // Null when no window has that label.
  virtual std::optional<WindowState> window_state(const std::string& label) const = 0;
  // Every monitor of the display, the primary one marked.
  virtual std::vector<MonitorInfo> monitors() const = 0;
  // The monitor the window is on, if any.
  virtual std::optional<MonitorInfo> window_monitor(const std::string& label) const = 0;
  // The pointer on the screen; where positions are unknown, relative to the front window.
  virtual std::optional<PixelPoint> cursor_position() const = 0;
  // Maximises or restores a resizable window; false when there is no such window.
  virtual bool toggle_maximize(const std::string& label) = 0;
  // Lets the window system move the window with the pointer, as a press on its title bar does;
  // false when there is no such window or no pointer.
  virtual bool start_dragging(const std::string& label) = 0;
  // Shows `menu` in the window; false when there is no such window.
  virtual bool popup_menu(const std::string& label, const MenuPopupSpec& menu) = 0;

  // Tells the desktop's launcher what the app's entry shows. Nothing happens without a session
  // bus. Main thread; what is told during on_exit still reaches the desktop.
  virtual void show_launcher_badge(const LauncherBadge& badge) = 0;

  // Decodes an image file's bytes (PNG, JPEG, GIF, ... as the system's loaders know them). An
  // image wider or taller than `max_side` is refused before its pixels are made. Any thread.
  virtual std::expected<RgbaImage, std::string> decode_image(const Bytes& encoded,
                                                             std::uint32_t max_side) const = 0;
};

// The GTK 4 / WebKitGTK backend, or why it cannot start (no display to open).
std::expected<std::unique_ptr<Platform>, std::string> make_gtk_platform(
    const std::string& app_identifier);

}  // namespace morva::platform
