#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "calls/command_table.hpp"
#include "calls/resource_table.hpp"
#include "platform/platform.hpp"
#include "services/shell.hpp"

namespace morva::services {

// The most an image file may weigh, and the widest or tallest image made or decoded.
inline constexpr std::size_t kMaxImageFile = std::size_t{64} * 1024 * 1024;
inline constexpr std::uint32_t kMaxImageSide = 16384;

// An image a page made, as 8-bit RGBA pixels. Other services take one by its resource id (an
// icon, say).
class Image final : public Resource {
 public:
  explicit Image(platform::RgbaImage pixels) : pixels_(std::move(pixels)) {}
  const platform::RgbaImage& pixels() const { return pixels_; }
  std::uint32_t width() const { return pixels_.width; }
  std::uint32_t height() const { return pixels_.height; }

 private:
  platform::RgbaImage pixels_;
};

// Pixels of the given sizes, checked: both sides non-zero and at most kMaxImageSide, and
// width × height × 4 bytes.
std::expected<platform::RgbaImage, std::string> checked_image(Bytes rgba, std::uint64_t width,
                                                              std::uint64_t height);

// A byte array argument: raw bytes, or a JSON array of numbers 0 to 255.
std::expected<Bytes, std::string> byte_array(const nlohmann::json& value);

// The file's bytes, refusing one larger than kMaxImageFile.
std::expected<Bytes, std::string> read_image_file(const std::string& path);

// The image service: images made from pixels, from an image file's bytes or from a file, kept in
// the calling page's resource table; their pixels and sizes. Decoding and file reading run on the
// worker pool.
class ImageService final : public TableService {
 public:
  using Spawn = Worker::Spawn;
  // `spawn` runs the decoding commands; the shared worker pool unless a test says otherwise.
  explicit ImageService(Shell& shell, Spawn spawn = {});
  std::string_view name() const override { return "image"; }
  std::expected<void, std::string> initialize(const nlohmann::json&) override { return {}; }

 private:
  Answer make(const PageCall& call);
  Answer from_bytes(const PageCall& call);
  Answer from_path(const PageCall& call);
  Answer size(const PageCall& call);
  Answer rgba(const PageCall& call);
  // Decodes an image file's bytes and keeps the image.
  Answer decode(const PageCall& call, const Bytes& encoded);
  std::expected<std::shared_ptr<Image>, std::string> image_of(const PageCall& call);
  Answer keep(const PageCall& call, platform::RgbaImage pixels);

  Shell& shell_;
};

}  // namespace morva::services
