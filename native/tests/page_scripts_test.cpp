/*
 * Tests that scripts_for_page assembles the scripts a page receives in a fixed order, and that
 * render_transport_script fills its template. Each test renders a transport script from a fixed
 * key, seal and OS name, builds PageScriptInputs through the inputs helper, and reads the returned
 * list by position: flag and bridge object, transport, metadata, combined script, then the service
 * and API scripts. The tests check that order. They check that the key and seal appear only in the
 * transport, that no placeholder is left, that shared names match the host's constants, and that
 * labels are escaped as JSON strings.
 */
#include "bridge/page_scripts.hpp"

#include <gtest/gtest.h>

#include "base/names.hpp"

namespace morva::bridge {
namespace {

// Twenty characters that share no text with the seal, so searching for one can never hit the
// other.
constexpr std::string_view kKey = "0123456789abcdefghij";

// Each search restarts one character past the previous hit, so overlapping matches count:
// count("aaa", "aa") is 2.
std::size_t count(std::string_view haystack, std::string_view needle) {
  std::size_t n = 0;
  for (auto at = haystack.find(needle); at != std::string_view::npos;
       at = haystack.find(needle, at + 1)) {
    ++n;
  }
  return n;
}

// Adds the quotes without escaping anything, so it only builds the expected JSON spelling of names
// that hold no quote or backslash.
std::string quoted(std::string_view s) {
  std::string out = "\"";
  out.append(s);
  out += '"';
  return out;
}

// Labels are fixed at "main", prototype freezing is off, and there are two service page scripts
// and one service API addition; only the transport, the public API text and whether to inject it
// vary.
PageScriptInputs inputs(const std::string& transport, const std::string& api, bool public_api) {
  return {.transport_script = transport,
          .window_label = "main",
          .webview_label = "main",
          .freeze_object_prototype = false,
          .service_page_scripts = {"/* link clicks */", "/* path */"},
          .inject_public_api = public_api,
          .public_api_script = api,
          .service_api_scripts = {"/* opener api */"}};
}

TEST(PageScripts, EveryPageGetsTheScriptsInInstallationOrder) {
  const std::string transport = render_transport_script(kKey, "sealsealsealsealseal", "linux");
  const std::string api = public_api_script();
  const auto scripts = scripts_for_page(inputs(transport, api, true));
  // Four bridge scripts, two service page scripts, the public API and one service API addition
  // make eight.
  ASSERT_EQ(scripts.size(), 8u);
  // 1: flag and bridge object; 2: transport; 3: metadata; 4: the combined script.
  EXPECT_NE(scripts[0].find(quoted(names::kWindowFlag)), std::string::npos);
  EXPECT_NE(scripts[0].find("plugins: {}"), std::string::npos);
  EXPECT_EQ(scripts[1], transport);
  EXPECT_NE(scripts[2].find("'metadata'"), std::string::npos);
  EXPECT_NE(scripts[3].find("define('invoke'"), std::string::npos);
  // Then the services' page scripts, the public API and the services' additions to it.
  EXPECT_EQ(std::vector<std::string>(scripts.begin() + 4, scripts.end()),
            (std::vector<std::string>{"/* link clicks */", "/* path */", api, "/* opener api */"}));

  // With the public API off, both the API and the services' additions to it are dropped, and the
  // first six scripts stay exactly as they were.
  const auto without_api = scripts_for_page(inputs(transport, api, false));
  EXPECT_EQ(std::vector<std::string>(without_api.begin(), without_api.end()),
            std::vector<std::string>(scripts.begin(), scripts.begin() + 6));
}

TEST(PageScripts, TheKeyAndTheSealAreRenderedOnceIntoTheTransportAndNowhereElse) {
  constexpr std::string_view kSeal = "sealsealsealsealseal";
  const std::string transport = render_transport_script(kKey, kSeal, "linux");
  EXPECT_EQ(count(transport, kKey), 1u);
  EXPECT_EQ(count(transport, kSeal), 1u);
  // The key, seal and OS name are each rendered as a double-quoted string literal bound to a
  // const.
  EXPECT_NE(transport.find("const invokeKey = " + quoted(kKey)), std::string::npos);
  EXPECT_NE(transport.find("const localSeal = " + quoted(kSeal)), std::string::npos);
  EXPECT_NE(transport.find("const osName = \"linux\""), std::string::npos);
  EXPECT_NE(transport.find(quoted(names::kFetchChannelDataCommand)), std::string::npos);

  const std::string api = public_api_script();
  for (const auto& script : scripts_for_page(inputs(transport, api, true))) {
    // Comparing by content skips the transport itself, which is the one script allowed to hold the
    // key and the seal.
    if (script != transport) {
      EXPECT_EQ(script.find(kKey), std::string::npos);
      EXPECT_EQ(script.find(kSeal), std::string::npos);
    }
  }
}

TEST(PageScripts, EveryPlaceholderIsFilledAndTheSharedNamesAgreeWithTheHost) {
  const std::string transport = render_transport_script(kKey, "sealsealsealsealseal", "linux");
  const std::string api = public_api_script();
  PageScriptInputs frozen = inputs(transport, api, true);
  frozen.freeze_object_prototype = true;
  // Freezing changes only the combined script at index 3, so only that script from the frozen
  // variant is added to the scripts checked for leftover placeholders.
  auto all = scripts_for_page(inputs(transport, api, true));
  all.push_back(scripts_for_page(frozen)[3]);
  for (const auto& script : all) EXPECT_EQ(script.find("__TEMPLATE_"), std::string::npos) << script;

  // What the host reads, the transport must send under the same names.
  for (std::string_view name :
       {names::kInvokeKeyHeader, names::kCallbackHeader, names::kErrorHeader,
        names::kResponseHeader, names::kInvokeKeyField, names::kToIpcKey, names::kBridgeObject,
        names::kIpcScheme, names::kDocumentHeader, names::kDocumentField, names::kLocalSealField,
        names::kDocumentIdMember, names::kPrivateScheme, names::kPrivateHost}) {
    EXPECT_NE(transport.find(quoted(name)), std::string::npos) << name;
  }
  EXPECT_NE(api.find(quoted(names::kPublicApiObject)), std::string::npos);
  EXPECT_NE(api.find(quoted(names::kToIpcKey)), std::string::npos);

  // The object prototype is frozen only when the settings ask for it.
  EXPECT_NE(all[3].find("if (false) Object.freeze(Object.prototype)"), std::string::npos);
  EXPECT_NE(all.back().find("if (true) Object.freeze(Object.prototype)"), std::string::npos);
}

TEST(PageScripts, LabelsAreWrittenAsJsonStrings) {
  const std::string transport = render_transport_script(kKey, "sealsealsealsealseal", "linux");
  PageScriptInputs in = inputs(transport, "", false);
  in.window_label = "it's \"main\"";
  in.webview_label = "back\\slash\n";
  // Index 2 is the metadata script.
  const std::string metadata = scripts_for_page(in)[2];
  // The raw strings hold the expected JavaScript text: the double quotes and the backslash are
  // escaped, and the newline becomes the two characters \n, as JSON encoding does.
  EXPECT_NE(metadata.find(R"(currentWindow: { label: "it's \"main\"" })"), std::string::npos)
      << metadata;
  EXPECT_NE(metadata.find(R"(currentWebview: { label: "back\\slash\n" })"), std::string::npos)
      << metadata;
}

}  // namespace
}  // namespace morva::bridge
