#include "services/image_service.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "base/guard.hpp"
#include "base/worker_pool.hpp"
#include "calls/command_args.hpp"
#include "services/resources_service.hpp"
#include "services/service_args.hpp"

namespace morva::services {
namespace {

using nlohmann::json;
using Answer = std::expected<json, std::string>;

constexpr std::string_view kByteArray = "a byte array (numbers from 0 to 255)";

// The encoded image: raw bytes sent as the whole argument (an array of numbers when they came by
// the message path), or the `bytes` key.
std::expected<Bytes, std::string> encoded_bytes(const Arguments& arguments,
                                                std::string_view command) {
  if (const auto* raw = std::get_if<Bytes>(&arguments)) return *raw;
  if (const auto* json = std::get_if<nlohmann::json>(&arguments); json && json->is_array()) {
    auto bytes = byte_array(*json);
    if (!bytes) return std::unexpected(args::invalid_args(command, "bytes", bytes.error()));
    return bytes;
  }
  auto value = args::find(arguments, command, "bytes");
  if (!value) return std::unexpected(args::invalid_args(command, "bytes", value.error()));
  auto bytes = byte_array(value->get());
  if (!bytes) return std::unexpected(args::invalid_args(command, "bytes", bytes.error()));
  return bytes;
}

}  // namespace

std::expected<platform::RgbaImage, std::string> checked_image(Bytes rgba, std::uint64_t width,
                                                              std::uint64_t height) {
  if (width == 0 || height == 0) {
    return std::unexpected("an image needs a width and a height above zero, not " +
                           std::to_string(width) + " × " + std::to_string(height));
  }
  if (width > kMaxImageSide || height > kMaxImageSide) {
    return std::unexpected("the image is " + std::to_string(width) + " × " +
                           std::to_string(height) + " pixels; at most " +
                           std::to_string(kMaxImageSide) + " on each side are allowed");
  }
  const std::uint64_t expected = width * height * 4;
  if (rgba.size() != expected) {
    return std::unexpected("an RGBA image of " + std::to_string(width) + " × " +
                           std::to_string(height) + " pixels has " + std::to_string(expected) +
                           " bytes, not " + std::to_string(rgba.size()));
  }
  return platform::RgbaImage{std::move(rgba), static_cast<std::uint32_t>(width),
                             static_cast<std::uint32_t>(height)};
}

std::expected<Bytes, std::string> byte_array(const json& value) {
  if (!value.is_array()) return std::unexpected(args::type_text(value, kByteArray));
  Bytes out;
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
    return std::unexpected("failed to open image file `" + path + "`: " + std::strerror(errno));
  }
  Bytes out;
  char buffer[64 * 1024];
  while (in) {
    in.read(buffer, sizeof buffer);
    const auto got = static_cast<std::size_t>(in.gcount());
    if (out.size() + got > kMaxImageFile) {
      return std::unexpected("the image file `" + path + "` is larger than " +
                             std::to_string(kMaxImageFile / (1024 * 1024)) + " MiB");
    }
    out.insert(out.end(), buffer, buffer + got);
  }
  if (in.bad()) return std::unexpected("failed to read image file `" + path + "`");
  return out;
}

ImageService::ImageService(Shell& shell, Spawn spawn) : shell_(shell), spawn_(std::move(spawn)) {
  if (!spawn_) {
    spawn_ = [](std::function<void()> task) { WorkerPool::shared().spawn(std::move(task)); };
  }
}

Handled ImageService::handle(PageCall& call) {
  if (call.command == "from_bytes" || call.command == "from_path") {
    // Reading and decoding may take a while; the task owns its copy of the call.
    auto task_call = std::make_shared<PageCall>(call);
    spawn_([this, task_call] {
      ReplyChannel& reply = *task_call->reply;
      guarded(
          "an image command", [&] { reply.settle(decode(*task_call)); },
          [&] { reply.try_fail("the image command failed unexpectedly"); });
    });
    return Handled::kYes;
  }
  if (call.command == "rgba") {
    auto image = image_of(call);
    if (image) {
      call.reply->ok_bytes((*image)->pixels().rgba);
    } else {
      call.reply->fail(image.error());
    }
    return Handled::kYes;
  }
  Answer answer;
  if (call.command == "new") {
    answer = make(call);
  } else if (call.command == "size") {
    answer = size(call);
  } else {
    return Handled::kNo;
  }
  call.reply->settle(answer);
  return Handled::kYes;
}

Answer ImageService::keep(const PageCall& call, platform::RgbaImage pixels) {
  auto table = shell_.page_resources(call.webview_label);
  if (!table) return std::unexpected("the page `" + call.webview_label + "` is gone");
  return table->add(std::make_shared<Image>(std::move(pixels)));
}

Answer ImageService::make(const PageCall& call) {
  auto value = args::find(call.arguments, call.command, "rgba");
  if (!value) return std::unexpected(args::invalid_args(call.command, "rgba", value.error()));
  auto rgba = byte_array(value->get());
  if (!rgba) return std::unexpected(args::invalid_args(call.command, "rgba", rgba.error()));
  auto width = required_u32(call.arguments, call.command, "width");
  if (!width) return std::unexpected(width.error());
  auto height = required_u32(call.arguments, call.command, "height");
  if (!height) return std::unexpected(height.error());
  auto image = checked_image(std::move(*rgba), *width, *height);
  if (!image) return std::unexpected(image.error());
  return keep(call, std::move(*image));
}

Answer ImageService::decode(const PageCall& call) {
  Bytes encoded;
  if (call.command == "from_path") {
    auto path = args::required_string(call.arguments, call.command, "path");
    if (!path) return std::unexpected(path.error());
    auto read = read_image_file(*path);
    if (!read) return std::unexpected(read.error());
    encoded = std::move(*read);
  } else {
    auto bytes = encoded_bytes(call.arguments, call.command);
    if (!bytes) return std::unexpected(bytes.error());
    if (bytes->size() > kMaxImageFile) {
      return std::unexpected("the image is larger than " +
                             std::to_string(kMaxImageFile / (1024 * 1024)) + " MiB");
    }
    encoded = std::move(*bytes);
  }
  if (encoded.empty()) return std::unexpected(std::string("the image has no bytes"));
  auto decoded = shell_.platform().decode_image(encoded, kMaxImageSide);
  if (!decoded) return std::unexpected(decoded.error());
  // The decoder's answer is held to the same rules as pixels a page sends.
  auto image = checked_image(std::move(decoded->rgba), decoded->width, decoded->height);
  if (!image) return std::unexpected(image.error());
  return keep(call, std::move(*image));
}

std::expected<std::shared_ptr<Image>, std::string> ImageService::image_of(const PageCall& call) {
  auto rid = rid_argument(call.arguments, call.command);
  if (!rid) return std::unexpected(rid.error());
  auto found = find_resource(shell_, call, *rid);
  if (!found) return std::unexpected(found.error());
  auto image = std::dynamic_pointer_cast<Image>(*found);
  if (!image) return std::unexpected("resource id " + std::to_string(*rid) + " is not an image");
  return image;
}

Answer ImageService::size(const PageCall& call) {
  auto image = image_of(call);
  if (!image) return std::unexpected(image.error());
  return json{{"width", (*image)->width()}, {"height", (*image)->height()}};
}

}  // namespace morva::services
