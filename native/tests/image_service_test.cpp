/*
 * Drives the image and resource services through a shell fixture. Images are made from raw RGBA,
 * or decoded from bytes or a file. Each image is stored in the calling page's resource table under
 * a numeric id, then queried or closed by that id. The spawn function runs tasks at once, so
 * decoding finishes inside each call, and a counter records what went to the pool. Error texts are
 * compared word for word, since they are what callers receive.
 */
#include "services/image_service.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "services/resources_service.hpp"
#include "services_fixture.hpp"

namespace morva {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using services::ImageService;
using services::ResourcesService;
using testing::run;

// A stand-in image file for the fake decoder: "FAKE", width, height, pixels.
Bytes fake_file(std::uint8_t width, std::uint8_t height) {
  // Six header bytes, then width × height × 4 pixel bytes, all filled with 0x7f. For example, 3 ×
  // 2 gives 6 + 24 = 30 bytes.
  Bytes out(6 + std::size_t{width} * height * 4, 0x7f);
  // The header overwrites the first six bytes; width and height take one byte each, so these
  // images are at most 255 on a side.
  const std::uint8_t head[] = {'F', 'A', 'K', 'E', width, height};
  std::copy(std::begin(head), std::end(head), out.begin());
  return out;
}

// Byte arguments travel as JSON arrays of integers, so this gives the form the commands accept.
json numbers(const Bytes& bytes) { return json(std::vector<int>(bytes.begin(), bytes.end())); }

class Images : public ::testing::Test {
 protected:
  // A second page exists so the tests can show that an id made on page main is unknown there.
  void SetUp() override { shell_.open_page("other"); }

  // Tasks run as soon as they are spawned.
  testing::ServicesShell shell_;
  // Counts each task and runs it on the spot, so decode work is finished before run returns and
  // spawned_ tells how many calls used the pool.
  ImageService images_{shell_, [this](std::function<void()> task) {
                         ++spawned_;
                         task();
                       }};
  ResourcesService resources_{shell_};
  int spawned_ = 0;
};

TEST(ImageChecks, SizesMustAgreeWithTheBytes) {
  struct Case {
    std::size_t bytes;
    std::uint64_t width, height;
    std::string error;  // "" for a valid image
  };
  const Case cases[] = {
      {16, 2, 2, ""},
      {4, 1, 1, ""},
      {15, 2, 2, "an RGBA image of 2 × 2 pixels has 16 bytes, not 15"},
      {0, 0, 1, "an image needs a width and a height above zero, not 0 × 1"},
      {0, 1, 0, "an image needs a width and a height above zero, not 1 × 0"},
      {4, 16385, 1, "the image is 16385 × 1 pixels; at most 16384 on each side are allowed"},
  };
  for (const auto& c : cases) {
    // The check is width × height × 4 == byte count with both sides from 1 to 16384. For example,
    // 2 × 2 needs 16 bytes, so 15 is refused.
    auto got = services::checked_image(Bytes(c.bytes), c.width, c.height);
    // An empty text stands for success, so valid and refused cases compare in one expression.
    EXPECT_EQ(got ? "" : got.error(), c.error) << c.width << "x" << c.height;
  }
  EXPECT_EQ(*services::byte_array(json{0, 255, 7}), (Bytes{0, 255, 7}));
  // Only integers from 0 to 255 are bytes. 256, −1, 1.5, an array holding a string and a bare
  // string are all refused.
  for (const json& bad : {json{256}, json{-1}, json{1.5}, json{"a"}, json("abc")}) {
    EXPECT_FALSE(services::byte_array(bad)) << bad.dump();
  }
}

TEST_F(Images, MadeFromPixelsAndReadBack) {
  const Bytes pixels = {1, 2, 3, 4, 5, 6, 7, 8};
  auto made = run(images_, "new", json{{"rgba", numbers(pixels)}, {"width", 2}, {"height", 1}});
  ASSERT_TRUE(made.ok()) << made.error();
  const auto rid = made.value().get<std::uint32_t>();
  // It lives in the calling page's table.
  EXPECT_EQ(shell_.page_resources("main")->size(), 1u);

  EXPECT_EQ(run(images_, "size", json{{"rid", rid}}).value(), (json{{"width", 2}, {"height", 1}}));
  auto rgba = run(images_, "rgba", json{{"rid", rid}});
  ASSERT_TRUE(rgba.ok());
  // Pixels come back as a bytes reply, not as a JSON array of numbers.
  EXPECT_EQ((*rgba.reply)->kind, Reply::Kind::kBytes);
  EXPECT_EQ((*rgba.reply)->bytes, pixels);

  // Another page does not hold it.
  EXPECT_EQ(run(images_, "size", json{{"rid", rid}}, "other").error(),
            "resource id " + std::to_string(rid) + " is not valid");
}

TEST_F(Images, BadArgumentsAreRefused) {
  struct Case {
    const char* command;
    Arguments args;
    std::string error;
  };
  // Argument type errors take the form "invalid args `key` for command `name`: …". A width of 1.0
  // is refused as a float even though its value is whole.
  const Case cases[] = {
      {"new", json{{"rgba", {1, 2, 3}}, {"width", 1}, {"height", 1}},
       "an RGBA image of 1 × 1 pixels has 4 bytes, not 3"},
      {"new", json{{"rgba", "abcd"}, {"width", 1}, {"height", 1}},
       "invalid args `rgba` for command `new`: invalid type: string \"abcd\", expected a byte "
       "array "
       "(numbers from 0 to 255)"},
      {"new", json{{"rgba", {1, 2, 3, 4}}, {"width", 1.0}, {"height", 1}},
       "invalid args `width` for command `new`: invalid type: floating point `1.0`, expected u32"},
      {"size", json::object(),
       "invalid args `rid` for command `size`: command size missing required key rid"},
      {"rgba", json{{"rid", 99}}, "resource id 99 is not valid"},
      {"from_bytes", json{{"bytes", {1, 2, 3}}}, "unknown image format"},
      {"from_bytes", json{{"bytes", json::array()}}, "the image has no bytes"},
      {"from_path", json{{"path", "/nonexistent/morva.png"}},
       "failed to open image file `/nonexistent/morva.png`: No such file or directory"},
  };
  for (const auto& c : cases) {
    auto call = run(images_, c.command, c.args);
    EXPECT_EQ(call.error(), c.error) << c.command;
  }
  // None of the refused calls left a resource in the page's table.
  EXPECT_EQ(shell_.page_resources("main")->size(), 0u);
  testing::ServiceCall declined("from_url", json::object());
  // An unknown command is declined with kNo, not answered with an error, so another service may
  // still take the call.
  EXPECT_EQ(images_.handle(declined.call), Handled::kNo);
}

TEST_F(Images, DecodedFromBytesOrAFileOnTheWorkerPool) {
  const Bytes file = fake_file(3, 2);
  auto from_json = run(images_, "from_bytes", json{{"bytes", numbers(file)}});
  // The same file as a raw byte body, after the JSON object form above; the next line sends it as
  // a bare number array.
  auto from_raw = run(images_, "from_bytes", file);
  auto from_list = run(images_, "from_bytes", numbers(file));  // raw bytes by the message path
  const fs::path path =
      fs::temp_directory_path() / ("morva-image-test-" + std::to_string(getpid()));
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()),
              static_cast<std::streamsize>(file.size()));
  }
  auto from_path = run(images_, "from_path", json{{"path", path.string()}});
  fs::remove(path);
  // Three from_bytes calls and one from_path call each spawned exactly one task.
  EXPECT_EQ(spawned_, 4);
  for (const auto* call : {&from_json, &from_raw, &from_list, &from_path}) {
    SCOPED_TRACE(call->call.command);
    EXPECT_TRUE(call->ok()) << call->error();
    if (!call->ok()) continue;
    auto size = run(images_, "size", json{{"rid", call->value()}});
    EXPECT_EQ(size.value(), (json{{"width", 3}, {"height", 2}}));
  }
  // A decoder that answers sizes its bytes do not fill is not believed.
  Bytes short_file = fake_file(2, 2);
  // Dropping one pixel byte leaves 15 of the 16 bytes a 2 × 2 image needs, so the decoder's answer
  // fails the size check.
  short_file.pop_back();
  EXPECT_EQ(run(images_, "from_bytes", short_file).error(),
            "an RGBA image of 2 × 2 pixels has 16 bytes, not 15");
}

TEST_F(Images, ClosingAResourceEndsItAndItsNumberIsNotReused) {
  auto made = run(images_, "new", json{{"rgba", {0, 0, 0, 0}}, {"width", 1}, {"height", 1}});
  const auto rid = made.value().get<std::uint32_t>();
  // Closing is looked up from the calling page, so page other cannot close page main's image.
  EXPECT_EQ(run(resources_, "close", json{{"rid", rid}}, "other").error(),
            "resource id " + std::to_string(rid) + " is not valid");
  EXPECT_TRUE(run(resources_, "close", json{{"rid", rid}}).ok());
  EXPECT_EQ(run(images_, "size", json{{"rid", rid}}).error(),
            "resource id " + std::to_string(rid) + " is not valid");
  // After a close, the id is gone from the table; a second close is refused like any unknown id.
  EXPECT_EQ(run(resources_, "close", json{{"rid", rid}}).error(),
            "resource id " + std::to_string(rid) + " is not valid");
  auto again = run(images_, "new", json{{"rgba", {0, 0, 0, 0}}, {"width", 1}, {"height", 1}});
  // Ids are not handed out again after a close, so a stale id can never reach a newer resource.
  EXPECT_NE(again.value().get<std::uint32_t>(), rid);
  EXPECT_EQ(run(resources_, "close", json{{"rid", "1"}}).error(),
            "invalid args `rid` for command `close`: invalid type: string \"1\", expected u32");
}

TEST_F(Images, CloseSearchesThePageThenTheWindowThenTheApplication) {
  struct Thing final : Resource {};
  const auto in_app = shell_.app_table.add(std::make_shared<Thing>());
  const auto in_window = shell_.window_tables["main"]->add(std::make_shared<Thing>());
  // Ids are drawn so that no two tables hold the same number, which lets close search them in
  // turn.
  ASSERT_NE(in_app, in_window);  // numbers are unique across the tables
  EXPECT_TRUE(run(resources_, "close", json{{"rid", in_window}}).ok());
  // Closing the window's resource removes it there and leaves the application table untouched.
  EXPECT_EQ(shell_.window_tables["main"]->size(), 0u);
  EXPECT_EQ(shell_.app_table.size(), 1u);
  EXPECT_TRUE(run(resources_, "close", json{{"rid", in_app}}).ok());
  EXPECT_EQ(shell_.app_table.size(), 0u);
  // A resource of another kind is not an image.
  const auto thing = shell_.page_resources("main")->add(std::make_shared<Thing>());
  // A valid id whose resource is not an image gets its own error, distinct from an unknown id.
  EXPECT_EQ(run(images_, "size", json{{"rid", thing}}).error(),
            "resource id " + std::to_string(thing) + " is not an image");
  testing::ServiceCall declined("close_all", json::object());
  EXPECT_EQ(resources_.handle(declined.call), Handled::kNo);
}

}  // namespace
}  // namespace morva
