// The page's two picture makers in a real WebKitGTK window under Xvfb: the element capture (the
// window photographed through the screenshot plugin, the element cut out and shrunk by the core)
// and the component picture (drawn into a canvas by the page). The check panel ("?e2e=1") holds a
// box of a known colour for each; the pictures the page makes are decoded here and looked at.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "app/commands/table.h"
#include "app/plugins/plugins.h"
#include "command/dispatcher.h"
#include "command/general/image.h"
#include "common/base64.h"
#include "context/app_context.h"
#include "context/assets.h"
#include "framework/app.h"
#include "framework/gtk/gtk_backend.h"
#include "framework/gtk/gtk_window.h"
#include "framework/menu.h"
#include "support/embedded_page.h"
#include "support/main_loop.h"
#include "support/page_script.h"
#include "support/temp_dir.h"
#include "support/xvfb_environment.h"

namespace kovraplus::framework {
namespace {

using namespace std::chrono_literals;
using command::general::decode_image;
using command::general::Image;
using gtk::GtkWindowImpl;
using test::js;
using test::pump_until;
using test::wait_js;

[[maybe_unused]] auto* const xvfb_environment =
    ::testing::AddGlobalTestEnvironment(new kovraplus::test::XvfbEnvironment);

struct Rgb {
  int r, g, b;
};
// The check panel's boxes.
constexpr Rgb ELEMENT_BOX{0x1e, 0x90, 0xff};
constexpr Rgb COMPONENT_BOX{0xff, 0x8c, 0x00};

std::string json_text(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The JSON string the page answered, unquoted (data URLs hold no escapes).
std::string unquote(const std::string& json) {
  if (json.size() < 2 || json.front() != '"' || json.back() != '"') return json;
  return json.substr(1, json.size() - 2);
}

Result<Image> decode_data_url(const std::string& url) {
  constexpr std::string_view PREFIX = "data:image/png;base64,";
  if (!url.starts_with(PREFIX)) return fail("not a PNG data URL: " + url.substr(0, 80));
  auto bytes = base64_decode_strict(std::string_view(url).substr(PREFIX.size()));
  if (!bytes) return fail("the data URL is not base64");
  return decode_image(*bytes);
}

// The colour at (x, y) of an 8-bit RGB or RGBA picture; alpha must be opaque.
::testing::AssertionResult pixel_is(const Image& image, std::uint32_t x, std::uint32_t y, Rgb want) {
  if (image.bit_depth != 8 || image.channels < 3) return ::testing::AssertionFailure() << "unexpected layout";
  const std::size_t at = y * image.row_bytes() + static_cast<std::size_t>(x) * image.channels;
  Rgb got{image.samples[at], image.samples[at + 1], image.samples[at + 2]};
  int alpha = image.channels == 4 ? image.samples[at + 3] : 255;
  // Resampling may move a channel by a step or two.
  auto near = [](int a, int b) { return std::abs(a - b) <= 6; };
  if (near(got.r, want.r) && near(got.g, want.g) && near(got.b, want.b) && alpha > 250)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "pixel (" << x << "," << y << ") is rgba(" << got.r << "," << got.g << ","
                                       << got.b << "," << alpha << ")";
}

// The centre and points near each corner: a picture cut from the wrong place, or shifted, misses
// some of them.
void expect_filled_with(const Image& image, Rgb want) {
  const std::uint32_t w = image.width, h = image.height;
  const std::pair<std::uint32_t, std::uint32_t> points[] = {
      {w / 2, h / 2}, {w / 10, h / 10}, {w - 1 - w / 10, h / 10}, {w / 10, h - 1 - h / 10}, {w - 1 - w / 10, h - 1 - h / 10}};
  for (auto [x, y] : points) EXPECT_TRUE(pixel_is(image, x, y, want));
}

class PageCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Builder builder;
    builder.invoke_handler(command::invoke_handler);
    // Every window of the program has the application menu above its page; the capture must cut
    // the element out of a picture that has it.
    builder.menu([](App&) -> Result<Menu> {
      auto item = menu_item("check", "Check");
      if (!item) return fail(std::move(item).error());
      auto file = submenu("&File", {*item});
      if (!file) return fail(std::move(file).error());
      return menu_with_items({*file});
    });
    auto app = builder.build(test::embedded_page_context(), make_gtk_backend());
    ASSERT_TRUE(app) << app.error().message;
    app_.emplace(*app);
    // The screenshot and file plugins the element capture goes through.
    ASSERT_TRUE(app_->plugin(plugins::page_plugins()));
    auto window = app_->create_window({.label = "main",
                                       .url = "index.html?e2e=1",
                                       .title = "page capture",
                                       .inner_size = LogicalSize{.width = 800, .height = 600}});
    ASSERT_TRUE(window) << window.error().message;
    window_ = std::dynamic_pointer_cast<GtkWindowImpl>(*window);
    ASSERT_TRUE(window_);
    ASSERT_EQ(wait_js(*window_, "document.querySelector('#capture-check') !== null", "true"), "true")
        << "the page did not show its capture check";
    // The box in view, and drawn, before the window is photographed.
    js(*window_,
       "document.querySelector('#capture-target').scrollIntoView();"
       "requestAnimationFrame(() => requestAnimationFrame(() => { window.captureBoxDrawn = true; })); true");
    ASSERT_EQ(wait_js(*window_, "window.captureBoxDrawn === true", "true"), "true");
  }

  void TearDown() override {
    window_.reset();
    test::close_test_app(app_);
  }

  test::AppDirs dirs_;
  std::optional<App> app_;
  std::shared_ptr<GtkWindowImpl> window_;
};

TEST_F(PageCaptureTest, TheElementCaptureCutsTheElementOutOfTheWindowsPicture) {
  js(*window_, "document.querySelector('#capture-element').click(); true");
  ASSERT_EQ(wait_js(*window_, "document.querySelector('#capture-result').dataset.answers", json_text("1")),
            json_text("1"));
  auto state = js(*window_, "document.querySelector('#capture-result').dataset.state");
  auto text = unquote(js(*window_, "document.querySelector('#capture-result').textContent"));
  ASSERT_EQ(state, json_text("ok")) << text;

  auto image = decode_data_url(text);
  ASSERT_TRUE(image) << image.error().message;
  // The 120 x 60 box, shrunk to the thumbnail width.
  EXPECT_EQ(image->width, 360u);
  EXPECT_EQ(image->height, 180u);
  expect_filled_with(*image, ELEMENT_BOX);
}

TEST_F(PageCaptureTest, TheComponentPictureIsDrawnByThePageInTheWindow) {
  js(*window_, "document.querySelector('#capture-draw').click(); true");
  auto src = wait_js(*window_,
                     "document.querySelector('#capture-drawn [data-testid=canvas-picture]')?.src.startsWith("
                     "'data:image/png;base64,') ?? false",
                     "true");
  ASSERT_EQ(src, "true") << "the component was not drawn into a picture";
  auto text = unquote(js(*window_, "document.querySelector('#capture-drawn [data-testid=canvas-picture]').src"));
  auto ratio = js(*window_, "window.devicePixelRatio || 1");

  auto image = decode_data_url(text);
  ASSERT_TRUE(image) << image.error().message;
  const double scale = std::atof(ratio.c_str());
  EXPECT_EQ(image->width, static_cast<std::uint32_t>(120 * scale));
  EXPECT_EQ(image->height, static_cast<std::uint32_t>(60 * scale));
  expect_filled_with(*image, COMPONENT_BOX);
}

}  // namespace
}  // namespace kovraplus::framework
