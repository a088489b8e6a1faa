/*
 * Creates Image resources for a page and answers questions about them. make takes raw RGBA pixels
 * from the page. from_bytes and from_path get encoded file bytes and pass them to decode, which
 * uses the platform decoder; these two commands are marked to run on the worker. Every path that
 * makes an image ends in checked_image and then keep, which adds the image to the calling page's
 * resource table. size and rgba look an image up by resource id through image_of.
 */
#include "services/image_service.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>

#include "base/try.hpp"
#include "calls/command_args.hpp"
#include "services/resources_service.hpp"
#include "services/service_args.hpp"

namespace morva::services {
namespace {

using nlohmann::json;

// Type description for error texts when a value is not an array of whole numbers from 0 to 255.
constexpr std::string_view kByteArray = "a byte array (numbers from 0 to 255)";

// The encoded image: raw bytes sent as the whole argument (an array of numbers when they came by
// the message path), or the `bytes` key.
std::expected<Bytes, std::string> encoded_bytes(const Arguments& arguments,
                                                std::string_view command) {
  // Bytes that arrived raw are taken as they are.
  if (const auto* raw = std::get_if<Bytes>(&arguments)) return *raw;
  // A JSON array sent as the whole argument holds the same bytes sent by the message path. It is
  // checked like the `bytes` key, and its errors name `bytes`.
  if (const auto* json = std::get_if<nlohmann::json>(&arguments); json && json->is_array()) {
    return transform_error(byte_array(*json), args::as_invalid(command, "bytes"));
  }
  const nlohmann::json& value = MORVA_TRY(args::required(arguments, command, "bytes")).get();
  return transform_error(byte_array(value), args::as_invalid(command, "bytes"));
}

}  // namespace

std::expected<platform::RgbaImage, std::string> checked_image(Bytes rgba, std::uint64_t width,
                                                              std::uint64_t height) {
  // Zero sides are refused first, so a valid image never has an empty pixel buffer.
  if (width == 0 || height == 0) {
    return std::unexpected("an image needs a width and a height above zero, not " +
                           std::to_string(width) + " × " + std::to_string(height));
  }
  // Sides of at most 16384 keep width × height × 4 at most 2^30, so the product cannot overflow
  // and the casts to uint32 below lose nothing.
  if (width > kMaxImageSide || height > kMaxImageSide) {
    return std::unexpected("the image is " + std::to_string(width) + " × " +
                           std::to_string(height) + " pixels; at most " +
                           std::to_string(kMaxImageSide) + " on each side are allowed");
  }
  // For example, 2 × 3 pixels need exactly 24 bytes, and any other length is refused.
  const std::uint64_t expected = width * height * 4;
  if (rgba.size() != expected) {
    return std::unexpected("an RGBA image of " + std::to_string(width) + " × " +
                           std::to_string(height) + " pixels has " + std::to_string(expected) +
                           " bytes, not " + std::to_string(rgba.size()));
  }
  return platform::RgbaImage{std::move(rgba), static_cast<std::uint32_t>(width),
                             static_cast<std::uint32_t>(height)};
}

// Each element goes through whole_number with a ceiling of 255. The first element that fails ends
// the conversion, and the error describes that element rather than the array.
std::expected<Bytes, std::string> byte_array(const json& value) {
  if (!value.is_array()) return std::unexpected(args::type_text(value, kByteArray));
  Bytes out;
  // One byte per element, so the reserve is exact for a valid array.
  out.reserve(value.size());
  for (const auto& item : value) {
    auto byte = whole_number(item, 255);
    if (!byte) return std::unexpected(args::type_text(item, kByteArray));
    out.push_back(static_cast<std::uint8_t>(*byte));
  }
  return out;
}

std::expected<Bytes, std::string> read_image_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    // errno is read right after the failed open to say why it failed.
    return std::unexpected("failed to open image file `" + path + "`: " + std::strerror(errno));
  }
  Bytes out;
  char buffer[64 * 1024];
  // Reads in 64 KiB chunks. The last read comes up short, but gcount still reports the bytes it
  // got, so they are appended before the stream turns false.
  while (in) {
    in.read(buffer, sizeof buffer);
    const auto got = static_cast<std::size_t>(in.gcount());
    // The limit is checked before appending, so no more than kMaxImageFile bytes are ever held. A
    // file of exactly 64 MiB is accepted.
    if (out.size() + got > kMaxImageFile) {
      return std::unexpected("the image file `" + path + "` is larger than " +
                             std::to_string(kMaxImageFile / (1024 * 1024)) + " MiB");
    }
    out.insert(out.end(), buffer, buffer + got);
  }
  // Reaching end of file also ends the loop, so only bad(), a real read error, counts as failure.
  if (in.bad()) return std::unexpected("failed to read image file `" + path + "`");
  return out;
}

ImageService::ImageService(Shell& shell, Spawn spawn)
    : TableService(
          {
              {"new", std::bind_front(&ImageService::make, this)},
              {"size", std::bind_front(&ImageService::size, this)},
              {"rgba", std::bind_front(&ImageService::rgba, this)},
              // Reading and decoding may take a while.
              {"from_bytes", std::bind_front(&ImageService::from_bytes, this), Runs::kOnWorker},
              {"from_path", std::bind_front(&ImageService::from_path, this), Runs::kOnWorker},
          },
          Worker{.spawn = std::move(spawn),
                 .task = "an image command",
                 .failure = "the image command failed unexpectedly"}),
      shell_(shell) {}

// The page is found by its webview label. If it closed meanwhile, as may happen while a worker
// decodes, the image is dropped and an error is returned.
Answer ImageService::keep(const PageCall& call, platform::RgbaImage pixels) {
  auto table = shell_.page_resources(call.webview_label);
  if (!table) return std::unexpected("the page `" + call.webview_label + "` is gone");
  return table->add(std::make_shared<Image>(std::move(pixels)));
}

Answer ImageService::make(const PageCall& call) {
  // Pixels, width and height are all required. Width and height are read as u32 and widened for
  // checked_image.
  const json& value = MORVA_TRY(args::required(call.arguments, call.command, "rgba")).get();
  Bytes rgba =
      MORVA_TRY(transform_error(byte_array(value), args::as_invalid(call.command, "rgba")));
  const std::uint32_t width = MORVA_TRY(required_u32(call.arguments, call.command, "width"));
  const std::uint32_t height = MORVA_TRY(required_u32(call.arguments, call.command, "height"));
  return keep(call, MORVA_TRY(checked_image(std::move(rgba), width, height)));
}

Answer ImageService::from_path(const PageCall& call) {
  const std::string path = MORVA_TRY(args::required_string(call.arguments, call.command, "path"));
  // The path is used as given, and the whole file is read before decoding.
  return decode(call, MORVA_TRY(read_image_file(path)));
}

Answer ImageService::from_bytes(const PageCall& call) {
  Bytes bytes = MORVA_TRY(encoded_bytes(call.arguments, call.command));
  // Encoded bytes sent by a page face the same 64 MiB limit as a file read from disk.
  if (bytes.size() > kMaxImageFile) {
    return std::unexpected("the image is larger than " +
                           std::to_string(kMaxImageFile / (1024 * 1024)) + " MiB");
  }
  return decode(call, bytes);
}

Answer ImageService::decode(const PageCall& call, const Bytes& encoded) {
  // Empty input is refused before it reaches the decoder.
  if (encoded.empty()) return std::unexpected(std::string("the image has no bytes"));
  // The side limit goes to the decoder too, and the result is still checked below.
  auto decoded = MORVA_TRY(shell_.platform().decode_image(encoded, kMaxImageSide));
  // The decoder's answer is held to the same rules as pixels a page sends.
  return keep(call,
              MORVA_TRY(checked_image(std::move(decoded.rgba), decoded.width, decoded.height)));
}

std::expected<std::shared_ptr<Image>, std::string> ImageService::image_of(const PageCall& call) {
  // The resource is looked up for the calling page. A resource of another kind fails the dynamic
  // cast and is refused by its id.
  const std::uint32_t rid = MORVA_TRY(rid_argument(call.arguments, call.command));
  std::shared_ptr<Resource> found = MORVA_TRY(find_resource(shell_, call, rid));
  auto image = std::dynamic_pointer_cast<Image>(found);
  if (!image) return std::unexpected("resource id " + std::to_string(rid) + " is not an image");
  return image;
}

Answer ImageService::size(const PageCall& call) {
  const auto image = MORVA_TRY(image_of(call));
  // The answer is a JSON object such as {"width": 2, "height": 3}.
  return json{{"width", image->width()}, {"height", image->height()}};
}

Answer ImageService::rgba(const PageCall& call) {
  const auto image = MORVA_TRY(image_of(call));
  // The stored RGBA bytes are returned, width × height × 4 of them.
  return image->pixels().rgba;
}

}  // namespace morva::services
