// take_screenshot against a real GTK window with its web view, under Xvfb.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <chrono>
#include <thread>

#include "command/general/commands.h"
#include "command/general/image.h"
#include "framework/app.h"
#include "framework/gtk/gtk_backend.h"
#include "runtime/runtime.h"
#include "support/temp_dir.h"
#include "support/xvfb_environment.h"

namespace kovraplus::command::general::test {
namespace {

using namespace std::chrono_literals;

// Opens a window on a real GTK display, takes its picture with take_screenshot and checks the
// decoded pixels. The fixture builds an app whose asset handler answers each request with the same
// flat-coloured page, so a known colour marks the moment the page has been painted. The command
// runs as a spawned task while the test thread turns the GTK main loop, because a blocked test
// thread would leave the window's own work undone. The waits for a picture have deadlines, so a
// stuck capture ends in a failed test. The environment is registered during static initialisation,
// before the tests run, and GoogleTest owns and deletes it.
[[maybe_unused]] auto* const xvfb_environment =
    ::testing::AddGlobalTestEnvironment(new kovraplus::test::XvfbEnvironment);

// Decodes the answer's base64 without the project's lenient reader, so that only standard base64
// (padded) passes.
std::optional<std::string> standard_base64(const std::string& text) {
  // Unpadded text fails on its length: five bytes encode to eight characters with padding but to
  // seven without, and 7 % 4 is 3.
  if (text.size() % 4 != 0) return std::nullopt;
  gsize n = 0;
  guchar* bytes = g_base64_decode(text.c_str(), &n);
  // The length is passed explicitly because image bytes may contain zeros. The string takes a
  // copy, so the GLib buffer can be freed right after.
  std::string out(reinterpret_cast<char*>(bytes), n);
  g_free(bytes);
  return out;
}

class ScreenshotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    framework::Context context;
    context.package = {"Kovra Plus", "1.12.0", "kovraplus"};
    context.identifier = "kovraplus-screenshot-test";
    // The request is ignored, so whatever path the window asks for, index.html included, gets this
    // page.
    context.serve_asset = [](const framework::SchemeRequest&) {
      return framework::SchemeResponse{
          .status = 200,
          .mime = "text/html",
          .body = "<!doctype html><html><body style='margin:0;background:rgb(10,120,200)'></body></html>"};
    };
    framework::Builder builder;
    auto app = builder.build(std::move(context), framework::make_gtk_backend());
    ASSERT_TRUE(app) << app.error().message;
    app_.emplace(*app);
  }
  void TearDown() override {
    // TearDown also runs when the assertion in SetUp fails, and app_ is then still empty.
    if (app_) {
      for (auto& w : app_->windows()) w->destroy();
      pump_for(200ms);
    }
  }

  // Turns the default main context without blocking. It sleeps for 1 ms only when nothing was
  // dispatched, so queued events drain quickly and an idle wait does not spin.
  static void pump_for(std::chrono::milliseconds d) {
    auto end = std::chrono::steady_clock::now() + d;
    while (std::chrono::steady_clock::now() < end) {
      if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(1ms);
    }
  }

  // Runs the command's task while this thread keeps the main loop going, as the program's does.
  Result<std::string> screenshot(Ctx& ctx) {
    auto handle = runtime::spawn_with_handle(take_screenshot(ctx));
    auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!handle.is_finished() && std::chrono::steady_clock::now() < deadline) {
      if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(1ms);
    }
    // A time-out becomes an ordinary error, and get() is reached only once the task has finished,
    // so it cannot hold up the main loop.
    if (!handle.is_finished()) return fail("the screenshot did not finish");
    return handle.get();
  }

  // The test compares the picture with this size, 320 by 240. Decorations are off so that no title
  // bar takes part in it.
  framework::WindowConfig main_config() {
    return framework::WindowConfig{.label = "main",
                                   .url = "index.html",
                                   .title = "Kovra Plus Desktop v1.12.0",
                                   .inner_size = framework::LogicalSize{320, 240},
                                   .decorations = false};
  }

  kovraplus::test::AppDirs dirs_;
  std::optional<framework::App> app_;
};

TEST_F(ScreenshotTest, ThePictureIsTheWindowWithItsPage) {
  ASSERT_TRUE(app_->create_window(main_config()));
  Ctx ctx(*app_, nullptr);

  // The page paints a little after the window appears: take pictures until it shows.
  std::optional<Image> picture;
  auto deadline = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < deadline) {
    // A failed shot is not fatal here; the loop tries again until the deadline.
    auto shot = screenshot(ctx);
    if (shot) {
      auto png = standard_base64(*shot);
      ASSERT_TRUE(png) << "not standard base64";
      auto image = decode_image(*png);
      ASSERT_TRUE(image) << image.error().message;
      // Pixels lie row by row with four samples each. For 320 by 240 the centre is pixel 120 * 320
      // + 160 = 38560, so its samples start at index 154240.
      const auto* centre = &image->samples[((image->height / 2) * image->width + image->width / 2) * 4];
      if (centre[0] == 10 && centre[1] == 120 && centre[2] == 200) {
        picture = std::move(*image);
        break;
      }
    }
    pump_for(100ms);
  }
  ASSERT_TRUE(picture) << "the page never showed in a screenshot";
  EXPECT_EQ(picture->width, 320u);
  EXPECT_EQ(picture->height, 240u);
  EXPECT_EQ(picture->channels, 4);
  EXPECT_EQ(picture->bit_depth, 8);
  EXPECT_EQ(picture->samples[3], 255);  // opaque

  // Two at once: two complete, independent answers.
  auto first = runtime::spawn_with_handle(take_screenshot(ctx));
  auto second = runtime::spawn_with_handle(take_screenshot(ctx));
  auto end = std::chrono::steady_clock::now() + 30s;
  while (!(first.is_finished() && second.is_finished()) && std::chrono::steady_clock::now() < end) {
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(1ms);
  }
  ASSERT_TRUE(first.is_finished() && second.is_finished());
  auto a = first.get(), b = second.get();
  ASSERT_TRUE(a && b);
  auto pa = decode_image(standard_base64(*a).value_or(""));
  auto pb = decode_image(standard_base64(*b).value_or(""));
  ASSERT_TRUE(pa && pb);
  EXPECT_EQ(pa->samples, pb->samples);
}

TEST_F(ScreenshotTest, WithoutAMainWindow) {
  Ctx ctx(*app_, nullptr);
  auto shot = screenshot(ctx);
  ASSERT_FALSE(shot);
  EXPECT_EQ(shot.error().message, "Could not find window labeled 'main'");

  // Another open window must not be captured in place of the missing main one.
  auto config = main_config();
  config.label = "sub-1";
  ASSERT_TRUE(app_->create_window(config));
  shot = screenshot(ctx);
  ASSERT_FALSE(shot);
  EXPECT_EQ(shot.error().message, "Could not find window labeled 'main'");

  // Closed again: gone for the capture too.
  ASSERT_TRUE(app_->create_window(main_config()));
  app_->get_window("main")->destroy();
  pump_for(100ms);
  shot = screenshot(ctx);
  ASSERT_FALSE(shot);
  EXPECT_EQ(shot.error().message, "Could not find window labeled 'main'");
}

}  // namespace
}  // namespace kovraplus::command::general::test
