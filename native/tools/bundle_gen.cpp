// Placeholder generator: embeds the web root uncompressed. Replaced by the Brotli generator.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  std::string root, url, out;
  // Flags are read in pairs; unknown flags are skipped, a trailing flag without a value is
  // ignored, and a missing flag leaves its string empty.
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--root") root = argv[i + 1];
    else if (a == "--chat-url") url = argv[i + 1];
    else if (a == "--out") out = argv[i + 1];
  }
  std::vector<std::pair<std::string, std::string>> files;
  for (auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string data = ss.str();
    const std::string ph = "%MORVA_CHAT_URL%";
    // Every occurrence of the placeholder in every file, not only text files, becomes the
    // --chat-url value.
    for (size_t p; (p = data.find(ph)) != std::string::npos;) data.replace(p, ph.size(), url);
    // Keys are root-relative with forward slashes and a leading slash, so root/js/app.js becomes
    // /js/app.js.
    files.emplace_back("/" + fs::relative(e.path(), root).generic_string(), data);
  }
  std::ofstream o(out);
  o << "#include \"manifest/asset_bundle.hpp\"\nnamespace morva {\nnamespace {\n";
  for (size_t i = 0; i < files.size(); ++i) {
    o << "const std::uint8_t kData" << i << "[] = {";
    for (unsigned char c : files[i].second) o << int(c) << ",";
    // The extra 0 keeps an empty file's array non-empty; the size recorded in the entry excludes
    // it.
    o << "0};\n";
  }
  o << "const AssetBundle::Entry kEntries[] = {\n";
  for (size_t i = 0; i < files.size(); ++i)
    o << "{\"" << files[i].first << "\", {kData" << i << ", " << files[i].second.size() << "}},\n";
  o << "};\n}\nconst AssetBundle& embedded_bundle() { static const AssetBundle b{kEntries}; return b; }\n}\n";
}
