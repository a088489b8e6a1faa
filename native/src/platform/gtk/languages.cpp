#include "platform/gtk/languages.hpp"

#include "base/json_text.hpp"

namespace morva::platform::gtk {
namespace {

std::string variable(const char* name) {
  const char* value = g_getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// A null-terminated array of the strings' texts, for as long as `strings` lives.
std::vector<const char*> c_array(const std::vector<std::string>& strings) {
  std::vector<const char*> out;
  for (const auto& s : strings) out.push_back(s.c_str());
  out.push_back(nullptr);
  return out;
}

}  // namespace

LocaleVariables locale_variables() {
  return {.language = variable("LANGUAGE"),
          .lc_all = variable("LC_ALL"),
          .lc_messages = variable("LC_MESSAGES"),
          .lang = variable("LANG")};
}

void use_languages(WebKitWebContext* context, const std::vector<std::string>& tags,
                   const std::vector<std::string>& dictionaries) {
  // Left alone, the engine takes the process's locale: "C" itself under LANG=C, and never
  // LANGUAGE's list.
  if (!tags.empty()) webkit_web_context_set_preferred_languages(context, c_array(tags).data());
  webkit_web_context_set_spell_checking_enabled(context, !dictionaries.empty());
  // Languages without an installed dictionary are skipped by the engine.
  if (!dictionaries.empty()) {
    webkit_web_context_set_spell_checking_languages(context, c_array(dictionaries).data());
  }
}

void show_all_languages(WebKitWebView* view, const std::vector<std::string>& tags) {
  // One language is what the engine shows already.
  if (tags.size() < 2) return;
  const std::string script =
      "(() => {\n  const languages = Object.freeze(" + dump_lossy(tags) +
      ");\n"
      "  Object.defineProperty(Navigator.prototype, 'languages', {\n"
      "    configurable: true, enumerable: true, get() { return languages; }\n"
      "  });\n})();\n";
  g_autoptr(WebKitUserScript) user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view),
                                         user_script);
}

}  // namespace morva::platform::gtk
