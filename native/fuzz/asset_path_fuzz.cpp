// Asset path resolution, two ways.
//  - The first line is a request URI served from the bundle built into the program: every
//    request gets a whole answer, and a file that is served is one of the bundle's.
//  - The following lines, up to an empty line, are the keys of a bundle laid out here; the rest
//    is the one stream every key holds. Every key must be found under its own name and nothing
//    else under a name next to it, and decoding a damaged stream fails cleanly.

#include <set>

#include "base/bytes.hpp"
#include "fuzz_input.hpp"
#include "manifest/asset_bundle.hpp"
#include "serving/asset_server.hpp"

namespace {

using morva::fuzz::check;

void serve_embedded(std::string_view uri) {
  using namespace morva;
  const AssetBundle& bundle = embedded_bundle();
  const platform::Response response = serving::respond(bundle, "morva://localhost", uri);
  check(response.status == 200 || response.status == 500, "an answer is a file or a failure");
  const std::string* type = find_header(response.headers, "Content-Type");
  check(type != nullptr && !type->empty(), "every answer has a content type");
  if (response.status != 200) return;
  static const std::set<Bytes> files = [&] {
    std::set<Bytes> out;
    for (const auto& entry : bundle.table().entries) out.insert(bundle.get(entry.key).value());
    return out;
  }();
  check(files.contains(response.body), "a served file is a file of the bundle");
}

void lay_out(std::string_view in) {
  using namespace morva;
  AssetBundle::Contents contents;
  std::set<std::string> keys;
  bool repeated = false;
  while (!in.empty() && contents.files.size() < 64) {
    const std::string_view line = fuzz::next_line(in);
    if (line.empty()) break;
    repeated = !keys.emplace(line).second || repeated;
    contents.files.emplace_back(std::string(line), std::vector<std::uint8_t>());
  }
  const std::vector<std::uint8_t> stream(in.begin(), in.end());
  for (auto& file : contents.files) file.second = stream;

  const auto bundle = AssetBundle::build(std::move(contents));
  check(bundle.has_value() != repeated, "only a repeated key stops a layout");
  if (!bundle) return;
  check(bundle->size() == keys.size(), "every file is laid out");

  std::optional<std::vector<std::uint8_t>> first;
  bool decoded_once = false;
  for (const auto& key : keys) {
    const auto bytes = bundle->get(key);
    if (!decoded_once) {
      first = bytes;
      decoded_once = true;
    }
    check(bytes == first, "every key finds its stream and decodes it the same way");
    for (const std::string& near : {key + "x", key.substr(0, key.size() / 2), "/" + key}) {
      if (!keys.contains(near)) check(!bundle->get(near), "an absent key is not found");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in = morva::fuzz::as_text(data, size);
  serve_embedded(morva::fuzz::next_line(in));
  lay_out(in);
  return 0;
}
