// The GTK 4 / WebKitGTK 6.0 backend: the only code that talks to the toolkit. It moves bytes
// between WebKit and the core's hooks and decides nothing itself.

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "bridge/bridge.hpp"
#include "bridge/reply_encoding.hpp"
#include "platform/platform.hpp"
#include "shell/names.hpp"

namespace morva::platform {
namespace {

struct Invocation {
  std::function<void()> work;
};

gboolean run_invocation(gpointer data) {
  static_cast<Invocation*>(data)->work();
  return G_SOURCE_REMOVE;
}

void free_invocation(gpointer data) { delete static_cast<Invocation*>(data); }

void post_to_main(std::function<void()> work) {
  // Runs at once when called on the main thread inside the loop, else wakes the loop.
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_invocation,
                             new Invocation{std::move(work)}, free_invocation);
}

// Finishes one WebKit scheme request, from whatever thread the core answers on.
class GtkResponder final : public Responder {
 public:
  explicit GtkResponder(WebKitURISchemeRequest* request)
      : request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))) {}
  ~GtkResponder() override {
    WebKitURISchemeRequest* request = request_;
    // The last reference may go on a worker; WebKit objects are released on the main thread.
    post_to_main([request] { g_object_unref(request); });
  }

  void respond(Response response) override {
    WebKitURISchemeRequest* request = WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request_));
    post_to_main([request, response = std::move(response)]() mutable {
      finish(request, response);
      g_object_unref(request);
    });
  }

 private:
  static void finish(WebKitURISchemeRequest* request, const Response& response) {
    GBytes* bytes = g_bytes_new(response.body.data(), response.body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* out =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(response.body.size()));
    webkit_uri_scheme_response_set_status(out, static_cast<guint>(response.status), nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : response.headers) {
      soup_message_headers_append(headers, name.c_str(), value.c_str());
      if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0) {
        webkit_uri_scheme_response_set_content_type(out, value.c_str());
      }
    }
    webkit_uri_scheme_response_set_http_headers(out, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, out);
    g_object_unref(out);
    g_object_unref(stream);
    g_bytes_unref(bytes);
  }

  WebKitURISchemeRequest* request_;
};

SchemeRequest read_request(WebKitURISchemeRequest* request) {
  SchemeRequest out;
  if (const char* method = webkit_uri_scheme_request_get_http_method(request)) out.method = method;
  if (const char* uri = webkit_uri_scheme_request_get_uri(request)) out.uri = uri;
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    soup_message_headers_foreach(
        headers,
        [](const char* name, const char* value, gpointer data) {
          static_cast<Headers*>(data)->emplace_back(name, value);
        },
        &out.headers);
  }
  if (GInputStream* body = webkit_uri_scheme_request_get_http_body(request)) {
    std::uint8_t chunk[16384];
    for (;;) {
      gsize read = 0;
      if (!g_input_stream_read_all(body, chunk, sizeof chunk, &read, nullptr, nullptr)) break;
      out.body.insert(out.body.end(), chunk, chunk + read);
      if (read < sizeof chunk) break;
    }
    g_object_unref(body);
  }
  return out;
}

// One window with its one web view.
class GtkPage final : public Page {
 public:
  GtkPage(std::string label, PageHooks hooks) : label_(std::move(label)), hooks_(std::move(hooks)) {}

  const std::string& label() const override { return label_; }
  const std::string& window_label() const override { return label_; }
  std::string url() const override {
    const char* uri = view_ != nullptr ? webkit_web_view_get_uri(view_) : nullptr;
    return uri != nullptr ? uri : "";
  }
  void evaluate_script(const std::string& script) override {
    if (view_ == nullptr) return;
    webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
  }
  void reload() override {
    if (view_ != nullptr) webkit_web_view_reload(view_);
  }

  const PageHooks& hooks() const { return hooks_; }
  void attach(WebKitWebView* view) { view_ = view; }
  void detach() { view_ = nullptr; }

 private:
  std::string label_;
  PageHooks hooks_;
  WebKitWebView* view_ = nullptr;
};

constexpr const char* kPageKey = "morva-page";

GtkPage* page_of(WebKitWebView* view) {
  return view == nullptr ? nullptr : static_cast<GtkPage*>(g_object_get_data(G_OBJECT(view), kPageKey));
}

void on_asset_request(WebKitURISchemeRequest* request, gpointer) {
  GtkPage* page = page_of(webkit_uri_scheme_request_get_web_view(request));
  if (page == nullptr || !page->hooks().on_asset_request) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no page for this request");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  SchemeRequest req;
  req.uri = webkit_uri_scheme_request_get_uri(request);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  req.method = method != nullptr ? method : "GET";
  page->hooks().on_asset_request(std::move(req), std::make_shared<GtkResponder>(request));
}

void on_ipc_request(WebKitURISchemeRequest* request, gpointer) {
  GtkPage* page = page_of(webkit_uri_scheme_request_get_web_view(request));
  auto responder = std::make_shared<GtkResponder>(request);
  if (page == nullptr) {
    responder->respond(bridge::failure_response(bridge::kPageGoneText));
    return;
  }
  page->hooks().on_ipc_request(read_request(request), std::move(responder));
}

void on_ipc_message(WebKitUserContentManager*, JSCValue* value, gpointer data) {
  auto* page = static_cast<GtkPage*>(data);
  char* text = jsc_value_to_string(value);
  if (text != nullptr) {
    page->hooks().on_ipc_message(text);
    g_free(text);
  }
}

// Sets the X11 window icon straight from the RGBA pixels; GTK 4 only knows themed icon names.
void set_x11_icon(GtkWindow* window, const WindowIcon& icon) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  if (surface == nullptr || !GDK_IS_X11_SURFACE(surface)) return;
  GdkDisplay* display = gdk_surface_get_display(surface);
  std::vector<unsigned long> data;
  data.reserve(2 + std::size_t{icon.width} * icon.height);
  data.push_back(icon.width);
  data.push_back(icon.height);
  for (std::size_t i = 0; i + 3 < icon.rgba.size(); i += 4) {
    const unsigned long r = icon.rgba[i], g = icon.rgba[i + 1], b = icon.rgba[i + 2],
                        a = icon.rgba[i + 3];
    data.push_back((a << 24) | (r << 16) | (g << 8) | b);
  }
  Display* xdisplay = gdk_x11_display_get_xdisplay(display);
  XChangeProperty(xdisplay, gdk_x11_surface_get_xid(surface),
                  gdk_x11_get_xatom_by_name_for_display(display, "_NET_WM_ICON"), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(data.data()),
                  static_cast<int>(data.size()));
}

// Light or dark: a desktop publishes its choice through the settings portal; GTK 4.8 does not
// read it by itself, and WebKit's prefers-color-scheme follows GTK's dark-theme preference.
void apply_color_scheme(GVariant* value) {
  while (value != nullptr && g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
    GVariant* inner = g_variant_get_variant(value);
    g_variant_unref(value);
    value = inner;
  }
  if (value == nullptr) return;
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) {
    // 0: no preference, 1: prefer dark, 2: prefer light.
    const gboolean dark = g_variant_get_uint32(value) == 1;
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", dark, nullptr);
  }
  g_variant_unref(value);
}

void follow_system_color_scheme() {
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, +[](GObject*, GAsyncResult* result, gpointer) {
    GDBusConnection* bus = g_bus_get_finish(result, nullptr);
    if (bus == nullptr) return;  // no session bus: keep GTK's own default
    g_dbus_connection_call(
        bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
        "org.freedesktop.portal.Settings", "Read",
        g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr,
        +[](GObject* source, GAsyncResult* res, gpointer) {
          GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), res, nullptr);
          if (reply == nullptr) return;
          GVariant* value = nullptr;
          g_variant_get(reply, "(v)", &value);
          apply_color_scheme(value);
          g_variant_unref(reply);
        },
        nullptr);
    g_dbus_connection_signal_subscribe(
        bus, "org.freedesktop.portal.Desktop", "org.freedesktop.portal.Settings", "SettingChanged",
        "/org/freedesktop/portal/desktop", "org.freedesktop.appearance", G_DBUS_SIGNAL_FLAGS_NONE,
        +[](GDBusConnection*, const char*, const char*, const char*, const char*,
            GVariant* parameters, gpointer) {
          const char* ns = nullptr;
          const char* key = nullptr;
          GVariant* value = nullptr;
          g_variant_get(parameters, "(&s&sv)", &ns, &key, &value);
          if (g_strcmp0(key, "color-scheme") == 0) {
            apply_color_scheme(value);
          } else {
            g_variant_unref(value);
          }
        },
        nullptr, nullptr);
    // The connection stays open for the life of the process to hear changes.
  }, nullptr);
}

// GTK 4 has no call to place a window. A window with no position of its own opens centred on
// its monitor: on X11 the position is set before the first map, which window managers honour
// as the program's placement (and which is all there is without one).
void center_x11_window(GtkWindow* window) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  if (surface == nullptr || !GDK_IS_X11_SURFACE(surface)) return;
  GdkDisplay* display = gdk_surface_get_display(surface);
  GListModel* monitors = gdk_display_get_monitors(display);
  if (g_list_model_get_n_items(monitors) == 0) return;
  auto* monitor = GDK_MONITOR(g_list_model_get_item(monitors, 0));
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  g_object_unref(monitor);
  int width = 0;
  int height = 0;
  gtk_window_get_default_size(window, &width, &height);
  const int scale = gdk_surface_get_scale_factor(surface);
  const int x = area.x + std::max(0, (area.width - width) / 2);
  const int y = area.y + std::max(0, (area.height - height) / 2);
  Display* xdisplay = gdk_x11_display_get_xdisplay(display);
  const Window xid = gdk_x11_surface_get_xid(surface);
  XSizeHints hints{};
  long supplied = 0;
  XGetWMNormalHints(xdisplay, xid, &hints, &supplied);
  hints.flags |= PPosition;
  hints.x = x * scale;
  hints.y = y * scale;
  XSetWMNormalHints(xdisplay, xid, &hints);
  XMoveWindow(xdisplay, xid, x * scale, y * scale);
}

class GtkPlatform final : public Platform {
 public:
  explicit GtkPlatform(const std::string& app_identifier) : app_identifier_(app_identifier) {
    app_ = gtk_application_new(app_identifier.c_str(), G_APPLICATION_NON_UNIQUE);
    g_set_application_name("Morva");
  }
  ~GtkPlatform() override { g_object_unref(app_); }

  void post(std::function<void()> work) override { post_to_main(std::move(work)); }

  int run(EventSink& sink) override {
    sink_ = &sink;
    g_signal_connect(app_, "activate", G_CALLBACK(+[](GtkApplication*, gpointer self) {
                       static_cast<GtkPlatform*>(self)->activate();
                     }),
                     this);
    // Quit ends the loop at once; the Exit handling runs once the loop has stopped.
    GSimpleAction* quit = g_simple_action_new("quit", nullptr);
    g_signal_connect(quit, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer self) {
                       static_cast<GtkPlatform*>(self)->exit(0);
                     }),
                     this);
    g_action_map_add_action(G_ACTION_MAP(app_), G_ACTION(quit));
    g_object_unref(quit);
    const char* quit_accels[] = {"<Control>q", nullptr};
    gtk_application_set_accels_for_action(app_, "app.quit", quit_accels);

    char* argv0 = const_cast<char*>("morva");
    const int loop_status = g_application_run(G_APPLICATION(app_), 1, &argv0);
    sink.on_exit();
    return exit_status_ >= 0 ? exit_status_ : loop_status;
  }

  std::expected<std::shared_ptr<Page>, std::string> create_window(const WindowSpec& spec) override {
    prepare_web_context();
    const WindowSettings& s = *spec.settings;
    auto page = std::make_shared<GtkPage>(s.label, spec.hooks);
    if (s.theme) {
      g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
                   *s.theme == Theme::kDark, nullptr);
    } else if (!following_theme_) {
      following_theme_ = true;
      follow_system_color_scheme();
    }

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    for (const auto& script : spec.hooks.scripts) {
      WebKitUserScript* user_script = webkit_user_script_new(
          script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
      webkit_user_content_manager_add_script(content, user_script);
      webkit_user_script_unref(user_script);
    }
    webkit_user_content_manager_register_script_message_handler(content, "ipc", nullptr);
    g_signal_connect(content, "script-message-received::ipc", G_CALLBACK(on_ipc_message),
                     page.get());

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(settings, s.devtools.value_or(false));
    webkit_settings_set_enable_javascript(settings, !s.javascript_disabled);
    if (s.user_agent) webkit_settings_set_user_agent(settings, s.user_agent->c_str());

    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session(),
                                              "user-content-manager", content, "settings",
                                              settings, nullptr));
    g_object_unref(settings);
    g_object_unref(content);
    // The page record lives as long as the view: the scheme handlers find it from the view.
    auto* holder = new std::shared_ptr<GtkPage>(page);
    g_object_set_data_full(G_OBJECT(view), kPageKey, page.get(), nullptr);
    g_object_set_data_full(G_OBJECT(view), "morva-page-holder", holder, [](gpointer p) {
      auto* h = static_cast<std::shared_ptr<GtkPage>*>(p);
      (*h)->detach();
      delete h;
    });
    page->attach(view);

    GtkWidget* window = gtk_application_window_new(app_);
    gtk_window_set_title(GTK_WINDOW(window), s.title.c_str());
    gtk_window_set_icon_name(GTK_WINDOW(window), app_identifier_.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), static_cast<int>(s.width),
                                static_cast<int>(s.height));
    gtk_window_set_resizable(GTK_WINDOW(window), s.resizable);
    gtk_window_set_decorated(GTK_WINDOW(window), s.decorations);
    gtk_window_set_deletable(GTK_WINDOW(window), s.closable);
    if (s.min_width || s.min_height) {
      gtk_widget_set_size_request(GTK_WIDGET(view), static_cast<int>(s.min_width.value_or(-1)),
                                  static_cast<int>(s.min_height.value_or(-1)));
    }
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_set_vexpand(GTK_WIDGET(view), TRUE);
    gtk_widget_set_hexpand(GTK_WIDGET(view), TRUE);
    gtk_box_append(GTK_BOX(box), GTK_WIDGET(view));
    gtk_window_set_child(GTK_WINDOW(window), box);

    // No position of its own: centred when created (`center` only asks for it again).
    const bool place_centred = !s.x || !s.y || s.center;
    auto* record = new WindowRecord{this, s.label, spec.icon, place_centred};
    g_signal_connect_data(window, "close-request", G_CALLBACK(on_close_request), record,
                          [](gpointer r, GClosure*) { delete static_cast<WindowRecord*>(r); },
                          GConnectFlags{});
    g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), record);
    g_signal_connect(window, "realize", G_CALLBACK(on_realize), record);

    // A navigation that fails leaves the page that was showing (the loading screen) in place
    // instead of WebKit's own error page.
    g_signal_connect(view, "load-failed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, char*, GError*) -> gboolean {
                       return TRUE;
                     }),
                     nullptr);
    webkit_web_view_load_uri(view, spec.start_url.c_str());
    if (s.maximized) gtk_window_maximize(GTK_WINDOW(window));
    if (s.fullscreen) gtk_window_fullscreen(GTK_WINDOW(window));
    if (s.visible) {
      gtk_window_present(GTK_WINDOW(window));
      if (s.focus) gtk_widget_grab_focus(GTK_WIDGET(view));
    }
    return page;
  }

  void exit(int status) override {
    if (exit_status_ < 0) exit_status_ = status;
    g_application_quit(G_APPLICATION(app_));
  }

 private:
  struct WindowRecord {
    GtkPlatform* platform;
    std::string label;
    WindowIcon icon;
    bool place_centred;
  };

  static gboolean on_close_request(GtkWindow*, gpointer data) {
    auto* record = static_cast<WindowRecord*>(data);
    return record->platform->sink_->on_close_requested(record->label) ? TRUE : FALSE;
  }
  static void on_destroy(GtkWidget*, gpointer data) {
    auto* record = static_cast<WindowRecord*>(data);
    record->platform->sink_->on_window_destroyed(record->label);
  }
  static void on_realize(GtkWidget* widget, gpointer data) {
    auto* record = static_cast<WindowRecord*>(data);
    set_x11_icon(GTK_WINDOW(widget), record->icon);
    if (record->place_centred) center_x11_window(GTK_WINDOW(widget));
  }

  void activate() {
    if (activated_) return;
    activated_ = true;
    // The loop lives as long as Morva decides, not as long as GTK counts windows.
    g_application_hold(G_APPLICATION(app_));
    sink_->on_ready();
  }

  // The schemes are registered once per web context, before the first page loads.
  void prepare_web_context() {
    if (context_ready_) return;
    context_ready_ = true;
    WebKitWebContext* context = webkit_web_context_get_default();
    const std::string private_scheme(names::kPrivateScheme);
    const std::string ipc_scheme(names::kIpcScheme);
    webkit_web_context_register_uri_scheme(context, private_scheme.c_str(), on_asset_request,
                                           nullptr, nullptr);
    webkit_web_context_register_uri_scheme(context, ipc_scheme.c_str(), on_ipc_request, nullptr,
                                           nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    for (const auto& scheme : {private_scheme, ipc_scheme}) {
      webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
      webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
    }
  }

  // The persistent data store: cookies and site storage survive a restart, kept under the
  // user's data and cache folders named after the application identifier.
  WebKitNetworkSession* session() {
    if (session_ != nullptr) return session_;
    char* data_dir = g_build_filename(g_get_user_data_dir(), app_identifier_.c_str(), nullptr);
    char* cache_dir = g_build_filename(g_get_user_cache_dir(), app_identifier_.c_str(), nullptr);
    session_ = webkit_network_session_new(data_dir, cache_dir);
    char* cookies = g_build_filename(data_dir, "cookies.sqlite", nullptr);
    webkit_cookie_manager_set_persistent_storage(webkit_network_session_get_cookie_manager(session_),
                                                 cookies, WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    g_free(cookies);
    g_free(cache_dir);
    g_free(data_dir);
    return session_;
  }

  std::string app_identifier_;
  GtkApplication* app_ = nullptr;
  WebKitNetworkSession* session_ = nullptr;
  EventSink* sink_ = nullptr;
  bool activated_ = false;
  bool context_ready_ = false;
  bool following_theme_ = false;
  int exit_status_ = -1;
};

}  // namespace

std::unique_ptr<Platform> make_gtk_platform(const std::string& app_identifier) {
  return std::make_unique<GtkPlatform>(app_identifier);
}

}  // namespace morva::platform
