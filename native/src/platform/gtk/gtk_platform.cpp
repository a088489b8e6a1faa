// The GTK 4 / WebKitGTK 6.0 backend: the only code that talks to the toolkit. It moves bytes
// between WebKit and the core's hooks and decides nothing itself. This file holds the
// application object and its loop; each other concern has its own file beside it.

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <csignal>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/guard.hpp"
#include "base/names.hpp"
#include "platform/display.hpp"
#include "platform/gtk/appearance.hpp"
#include "platform/gtk/engine_probe.hpp"
#include "platform/gtk/first_frame.hpp"
#include "platform/gtk/gtk_page.hpp"
#include "platform/gtk/image_decoder.hpp"
#include "platform/gtk/languages.hpp"
#include "platform/gtk/launcher_badge.hpp"
#include "platform/gtk/main_loop.hpp"
#include "platform/gtk/menu_bar.hpp"
#include "platform/gtk/menu_popup.hpp"
#include "platform/gtk/network_watch.hpp"
#include "platform/gtk/notifications.hpp"
#include "platform/gtk/owned.hpp"
#include "platform/gtk/renderer_choice.hpp"
#include "platform/gtk/scheme_requests.hpp"
#include "platform/gtk/web_view.hpp"
#include "platform/gtk/window.hpp"
#include "platform/gtk/window_state.hpp"
#include "platform/platform.hpp"
#include "platform/quit_signals.hpp"

namespace morva::platform {
namespace {

using namespace gtk;

class GtkPlatform final : public Platform {
 public:
  explicit GtkPlatform(const std::string& app_identifier) : app_identifier_(app_identifier) {
    // One instance per session: a second start hands over to the first, which comes to the
    // front, and ends with status 0. Without a session bus every start runs on its own.
    application_.reset(gtk_application_new(app_identifier.c_str(), G_APPLICATION_DEFAULT_FLAGS));
    app_ = application_.get();
    g_set_application_name(std::string(names::kShellWord).c_str());
  }
  // The menu bar and the network watch act on the application: declared after it, they go
  // before it.
  ~GtkPlatform() override = default;

  void post(std::function<void()> work) override { post_to_main(std::move(work)); }
  bool on_loop_thread() const override { return on_main_thread(); }
  void post_after(std::chrono::milliseconds delay, std::function<void()> work) override {
    post_to_main_after(static_cast<unsigned>(delay.count()), std::move(work));
  }

  int run(EventSink& sink) override {
    sink_ = &sink;
    routing_.sink = &sink;
    connect<on_startup>(G_APPLICATION(app_), "startup", this);
    connect<on_activate>(app_, "activate", this);
    // A session's logout (SIGTERM, SIGHUP) and Ctrl+C in a terminal (SIGINT) end Morva the way
    // Quit does: clean-up once, status 0, the web data written out. One that came while Morva
    // was starting was held until now.
    for (const int signal : kQuitSignals) {
      signal_sources_.push_back(g_unix_signal_add(signal, on_quit_signal, this));
    }
    if (quit_signal_held()) {
      g_idle_add_once([](gpointer data) { static_cast<GtkPlatform*>(data)->exit(0); }, this);
    }

    char* argv0 = const_cast<char*>("morva");
    const int loop_status = g_application_run(G_APPLICATION(app_), 1, &argv0);
    withdraw_notifications();
    for (const guint source : signal_sources_) g_source_remove(source);
    signal_sources_.clear();
    sink.on_exit();
    finish_launcher_badge();
    return exit_status_ >= 0 ? exit_status_ : loop_status;
  }

  std::expected<std::shared_ptr<Page>, std::string> create_window(const WindowSpec& spec) override {
    const WindowSettings& s = *spec.settings;
    apply_theme(s.theme);
    auto page = std::make_shared<GtkPage>(s.label, spec.hooks);
    // The window first, showing the loading screen; the engine's set-up, which takes longer than
    // drawing it, comes once its first frame is on the screen.
    GtkWindow* window = gtk::create_window(app_, spec, *sink_);
    show_window(window, s);
    after_first_frame(window, [this, spec, page, window] { open_page(spec, page, window); });
    return page;
  }

  // GTK takes a menu bar only once the application is registered, at start-up of the loop;
  // after that a new bar replaces the one shown at once.
  void set_menu(const MenuBarSpec& menu) override {
    menu_ = menu;
    if (menu_bar_) menu_bar_->install(*menu_);
  }

  std::optional<WindowState> window_state(const std::string& label) const override {
    GtkWindow* window = find_window(app_, label);
    if (window == nullptr) return std::nullopt;
    return gtk::window_state(window);
  }
  std::vector<MonitorInfo> monitors() const override {
    return gtk::monitors(gdk_display_get_default());
  }
  std::optional<MonitorInfo> window_monitor(const std::string& label) const override {
    GtkWindow* window = find_window(app_, label);
    if (window == nullptr) return std::nullopt;
    return gtk::window_monitor(window);
  }
  std::optional<PixelPoint> cursor_position() const override {
    return gtk::cursor_position(gtk_application_get_active_window(app_));
  }
  bool toggle_maximize(const std::string& label) override {
    GtkWindow* window = find_window(app_, label);
    if (window == nullptr) return false;
    gtk::toggle_maximize(window);
    return true;
  }
  bool start_dragging(const std::string& label) override {
    GtkWindow* window = find_window(app_, label);
    return window != nullptr && gtk::start_dragging(window);
  }
  bool popup_menu(const std::string& label, const MenuPopupSpec& menu) override {
    GtkWindow* window = find_window(app_, label);
    if (window == nullptr) return false;
    gtk::popup_menu(app_, window, menu);
    return true;
  }

  LocaleVariables locale_variables() const override { return gtk::locale_variables(); }

  void show_launcher_badge(const LauncherBadge& badge) override { gtk::show_launcher_badge(badge); }

  std::expected<RgbaImage, std::string> decode_image(const Bytes& encoded,
                                                     std::uint32_t max_side) const override {
    return gtk::decode_image(encoded, max_side);
  }

  void exit(int status) override {
    if (exit_status_ < 0) exit_status_ = status;
    g_application_quit(G_APPLICATION(app_));
  }

 private:
  void open_page(const WindowSpec& spec, const std::shared_ptr<GtkPage>& page, GtkWindow* window) {
    if (!schemes_registered_) {
      // Once per web context, before the first page loads.
      schemes_registered_ = true;
      WebKitWebContext* context = webkit_web_context_get_default();
      register_schemes(context, &routing_);
      use_languages(context, spec.languages, spec.spelling_languages);
      allow_notifications(context, spec.notification_origins);
      use_notification_registry(spec.notifications);
    }
    WebKitWebView* view = create_web_view(spec, page, persistent_session(app_identifier_));
    show_all_languages(view, spec.languages);
    probe_engine_features(view);
    put_web_view(window, *spec.settings, view);
    webkit_web_view_load_uri(view, spec.start_url.c_str());
  }

  static void on_activate(GtkApplication*, GtkPlatform* self) {
    if (self->activated_) {
      // Started again while running.
      for (GList* w = gtk_application_get_windows(self->app_); w != nullptr; w = w->next) {
        gtk_window_present(GTK_WINDOW(w->data));
      }
      return;
    }
    self->activated_ = true;
    // A quit signal that came while Morva was starting: no window is opened only to be closed.
    if (quit_signal_held()) {
      self->exit(0);
      return;
    }
    // The loop lives as long as Morva decides, not as long as GTK counts windows.
    g_application_hold(G_APPLICATION(self->app_));
    guarded("start-up", [&] { self->sink_->on_ready(); });
  }

  static void on_startup(GApplication*, GtkPlatform* self) {
    guarded("installing the menu bar", [&] {
      // Quit ends the loop at once; the Exit handling runs once the loop has stopped.
      self->menu_bar_ = std::make_unique<MenuBar>(self->app_, [self] { self->exit(0); });
      if (self->menu_) self->menu_bar_->install(*self->menu_);
    });
    self->network_watch_ =
        std::make_unique<NetworkWatch>([self] { self->sink_->on_network_available(); });
  }

  static gboolean on_quit_signal(gpointer data) {
    static_cast<GtkPlatform*>(data)->exit(0);
    return G_SOURCE_CONTINUE;
  }

  Owned<GtkApplication> application_;
  std::string app_identifier_;
  GtkApplication* app_ = nullptr;
  EventSink* sink_ = nullptr;
  SchemeRouting routing_;
  std::optional<MenuBarSpec> menu_;
  // Made once the application has started: GTK takes a menu bar only from then on.
  std::unique_ptr<MenuBar> menu_bar_;
  std::unique_ptr<NetworkWatch> network_watch_;
  std::vector<guint> signal_sources_;
  bool activated_ = false;
  bool schemes_registered_ = false;
  int exit_status_ = -1;
};

}  // namespace

std::expected<std::unique_ptr<Platform>, std::string> make_gtk_platform(
    const std::string& app_identifier) {
  draw_for_this_machine();
  // GTK's own start-up ends the program with a message of its own and status 1 when there is no
  // display; opened here first, a missing display is a start-up failure like any other.
  if (!gtk_init_check()) {
    auto variable = [](const char* name) -> std::optional<std::string> {
      const char* value = g_getenv(name);
      if (value == nullptr || *value == '\0') return std::nullopt;
      return value;
    };
    return std::unexpected(display_failure({.wayland_display = variable("WAYLAND_DISPLAY"),
                                            .x11_display = variable("DISPLAY"),
                                            .backend = variable("GDK_BACKEND")}));
  }
  return std::make_unique<GtkPlatform>(app_identifier);
}

}  // namespace morva::platform
