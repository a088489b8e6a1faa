#include "platform/gtk/engine_probe.hpp"

#include <string>

#include "base/guard.hpp"
#include "platform/gtk/owned.hpp"

namespace morva::platform::gtk {
namespace {

// A world of the probe's own, apart from the page's scripts and from Morva's page scripts.
constexpr const char* kProbeWorld = "morva-engine-probe";

std::optional<EngineFeatures> learnt;
bool asking = false;

void on_answer(GObject* source, GAsyncResult* result, gpointer) {
  auto* view = WEBKIT_WEB_VIEW(source);
  asking = false;
  guarded("the engine's features", [&] {
    g_autoptr(GError) error = nullptr;
    g_autoptr(JSCValue) value = webkit_web_view_evaluate_javascript_finish(view, result, &error);
    // The page went away while it was asked (the start page hands over at once): the next page
    // that finishes loading is asked instead.
    if (value == nullptr || learnt) return;
    g_autofree char* answer = jsc_value_to_string(value);
    learnt = read_engine_features(answer == nullptr ? "" : answer);
    if (const auto notice = engine_features_notice(*learnt)) g_message("%s", notice->c_str());
  });
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED || learnt || asking) return;
  asking = true;
  const std::string probe(kEngineFeaturesProbe);
  webkit_web_view_evaluate_javascript(view, probe.c_str(), static_cast<gssize>(probe.size()),
                                      kProbeWorld, nullptr, nullptr, on_answer, nullptr);
}

}  // namespace

void probe_engine_features(WebKitWebView* view) {
  if (learnt) return;
  connect<on_load_changed>(view, "load-changed");
}

std::optional<EngineFeatures> engine_features() { return learnt; }

}  // namespace morva::platform::gtk
