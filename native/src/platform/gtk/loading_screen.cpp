/*
 * Builds a drawing area that paints a loading screen, a background colour and one centred line of
 * text, until a page's own drawing replaces it. The screen's settings are stored on the widget and
 * freed with it, and the draw and load handlers read them back from there. show_through_until_left
 * paints the web view's background in the screen's colour. On the first commit whose address
 * ends_loading_screen accepts, it sets the background to white and stops listening.
 */
#include "platform/gtk/loading_screen.hpp"

#include <memory>
#include <string>

#include "base/guard.hpp"
#include "platform/gtk/owned.hpp"

namespace morva::platform::gtk {
namespace {

constexpr const char* kScreenKey = "morva-loading-screen";

// Only for widgets made by loading_screen_new, which attaches the settings under this key.
const LoadingScreen& screen_of(GtkWidget* widget) {
  return *static_cast<const LoadingScreen*>(g_object_get_data(G_OBJECT(widget), kScreenKey));
}

// The colour channels run from 0 to 255 and the alpha from 0 to 1, so only the channels are
// scaled: a red of 255 becomes 1.0.
void set_source(cairo_t* cr, const Colour& c) {
  cairo_set_source_rgba(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha);
}

// The family of the desktop's interface font, which the engine uses for system-ui.
std::string interface_font_family(GtkWidget* widget) {
  // A setting such as "Cantarell 11" yields the family "Cantarell"; an empty string is returned
  // when the setting is unset.
  g_autofree char* name = nullptr;
  g_object_get(gtk_widget_get_settings(widget), "gtk-font-name", &name, nullptr);
  if (name == nullptr) return {};
  g_autoptr(PangoFontDescription) font = pango_font_description_from_string(name);
  const char* family = pango_font_description_get_family(font);
  return family != nullptr ? family : "";
}

void draw(GtkDrawingArea* area, cairo_t* cr, int width, int height, gpointer) {
  guarded("drawing the loading screen", [&] {
    const LoadingScreen& screen = screen_of(GTK_WIDGET(area));
    set_source(cr, screen.background);
    cairo_paint(cr);
    const LoadingText& line = screen.line;
    if (line.text.empty()) return;

    std::string families;
    for (const auto& family :
         toolkit_font_families(line.font_families, interface_font_family(GTK_WIDGET(area)))) {
      // Joined with commas as Pango's family list: {"Inter", "Cantarell"} gives "Inter,Cantarell".
      families += (families.empty() ? "" : ",") + family;
    }
    g_autoptr(PangoFontDescription) font = pango_font_description_new();
    pango_font_description_set_family(font, families.c_str());
    // An absolute size in Pango units, so the line matches the page's pixel size whatever the
    // screen's resolution.
    pango_font_description_set_absolute_size(font, line.font_size_px * PANGO_SCALE);
    // The widget's own context: the desktop's font settings (anti-aliasing, sub-pixel order),
    // which the engine follows too.
    g_autoptr(PangoLayout) layout =
        gtk_widget_create_pango_layout(GTK_WIDGET(area), line.text.c_str());
    pango_layout_set_font_description(layout, font);
    // The engine places page text at fractional positions and hints it vertically only; so does
    // the line here, or it would shift by a pixel when the page paints over it.
    PangoContext* context = pango_layout_get_context(layout);
    const cairo_font_options_t* desktop = pango_cairo_context_get_font_options(context);
    const std::unique_ptr<cairo_font_options_t, decltype(&cairo_font_options_destroy)> options(
        desktop != nullptr ? cairo_font_options_copy(desktop) : cairo_font_options_create(),
        cairo_font_options_destroy);
    cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(context, options.get());
    // The layout caches measurements from its context; without this call the new font options
    // would not affect the size or placement.
    pango_layout_context_changed(layout);
    g_autoptr(PangoAttrList) attributes = pango_attr_list_new();
    pango_attr_list_insert(attributes, pango_attr_letter_spacing_new(
                                           static_cast<int>(line.letter_spacing_px * PANGO_SCALE)));
    pango_layout_set_attributes(layout, attributes);

    // Centred as the page centres its line box: the layout's logical box is the line's.
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    const double x = (width - static_cast<double>(logical.width) / PANGO_SCALE) / 2 -
                     static_cast<double>(logical.x) / PANGO_SCALE;
    const double y = (height - static_cast<double>(logical.height) / PANGO_SCALE) / 2 -
                     static_cast<double>(logical.y) / PANGO_SCALE;
    cairo_move_to(cr, x, y);
    set_source(cr, line.colour);
    pango_cairo_show_layout(cr, layout);
  });
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, GtkWidget* widget) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  guarded("ending the loading screen", [&] {
    const char* uri = webkit_web_view_get_uri(view);
    if (uri == nullptr || !ends_loading_screen(screen_of(widget), uri)) return;
    // After this the handler runs no more for this view, so later loads keep their own background.
    g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(on_load_changed), widget);
    const GdkRGBA white = {1, 1, 1, 1};
    webkit_web_view_set_background_color(view, &white);
  });
}

}  // namespace

GtkWidget* loading_screen_new(const LoadingScreen& screen) {
  GtkWidget* area = gtk_drawing_area_new();
  attach_owned(area, kScreenKey, std::make_unique<LoadingScreen>(screen));
  gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(area), draw, nullptr, nullptr);
  gtk_widget_set_hexpand(area, TRUE);
  gtk_widget_set_vexpand(area, TRUE);
  // The screen takes no pointer input, so pointer events go to the widgets under it.
  gtk_widget_set_can_target(area, FALSE);
  return area;
}

void show_through_until_left(GtkWidget* screen_widget, WebKitWebView* view) {
  const Colour& c = screen_of(screen_widget).background;
  // The alpha is set to 1 whatever the screen's own alpha is.
  const GdkRGBA background = {c.red / 255.0f, c.green / 255.0f, c.blue / 255.0f, 1};
  webkit_web_view_set_background_color(view, &background);
  // Connected for as long as the screen widget lives.
  connect_object<on_load_changed>(view, "load-changed", screen_widget);
}

}  // namespace morva::platform::gtk
