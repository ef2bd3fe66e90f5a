// A plain X window of known colours, read back through the capture, under Xvfb.
#include "platform/screen_capture.h"

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "support/xvfb.h"

namespace kovraplus::platform {
namespace {

using namespace std::chrono_literals;

class ScreenCaptureTest : public ::testing::Test {
 protected:
  // One connection for the whole suite: an X server resets when its last client leaves, and
  // refuses connections while it does.
  static void SetUpTestSuite() {
    // The server must run before the connection is made, because xcb_connect with a null name
    // takes the display from the environment.
    xvfb_ = new test::Xvfb;
    auto started = xvfb_->start();
    ASSERT_TRUE(started) << started.error().message;
    c_ = xcb_connect(nullptr, nullptr);
    // xcb_connect does not return null on failure, so the error state has to be asked for.
    ASSERT_EQ(xcb_connection_has_error(c_), 0);
    // The screen data belongs to the connection, so screen_ is valid only until xcb_disconnect.
    screen_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
  }
  static void TearDownTestSuite() {
    xcb_disconnect(c_);
    delete xvfb_;
    xvfb_ = nullptr;
  }

  void TearDown() override {
    // The connection outlives the test, so its windows would otherwise stay on the screen for the
    // next one.
    for (auto w : windows_) xcb_destroy_window(c_, w);
    xcb_flush(c_);
  }

  // A window of two halves: red on the left, blue on the right.
  xcb_window_t open_window(std::int16_t x, std::int16_t y, std::uint16_t w, std::uint16_t h) {
    xcb_window_t win = xcb_generate_id(c_);
    // The values must follow the order of the mask bits, background pixel before
    // override-redirect. The latter keeps a window manager from moving or framing the window.
    std::uint32_t values[] = {0x00ff0000, 1};  // red background, override-redirect
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, win, screen_->root, x, y, w, h, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    windows_.push_back(win);
    xcb_map_window(c_, win);
    xcb_gcontext_t gc = xcb_generate_id(c_);
    std::uint32_t blue[] = {0x000000ff};
    xcb_create_gc(c_, gc, win, XCB_GC_FOREGROUND, blue);
    // Mapping is asynchronous: wait until the server says the window is viewable, then paint.
    for (int i = 0; i < 100; ++i) {
      // The reply is allocated for the caller, who must free it, and is null on failure. The loop
      // sleeps for at most about one second in all.
      auto* a = xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, win), nullptr);
      bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
      std::free(a);
      if (viewable) break;
      std::this_thread::sleep_for(10ms);
    }
    // A width and height of 0 mean up to the window's edges, so the whole window turns red before
    // the blue is drawn.
    xcb_clear_area(c_, 0, win, 0, 0, 0, 0);
    // Subtracting the half covers odd widths too: 81 gives a start of 40 and a width of 41.
    xcb_rectangle_t right{static_cast<std::int16_t>(w / 2), 0, static_cast<std::uint16_t>(w - w / 2), h};
    xcb_poly_fill_rectangle(c_, win, gc, 1, &right);
    xcb_free_gc(c_, gc);
    // The server handles one client's requests in order, so this reply means that the painting has
    // been carried out.
    std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));  // a round trip
    return win;
  }

  static std::array<std::uint8_t, 4> pixel(const PixelBuffer& b, std::uint32_t x, std::uint32_t y) {
    // Rows follow each other without gaps, four bytes a pixel: (115, 75) at width 120 starts at
    // byte 36460. Nothing checks the range here.
    auto i = (static_cast<std::size_t>(y) * b.width + x) * 4;
    return {b.rgba[i], b.rgba[i + 1], b.rgba[i + 2], b.rgba[i + 3]};
  }

  static inline test::Xvfb* xvfb_ = nullptr;
  static inline xcb_connection_t* c_ = nullptr;
  static inline xcb_screen_t* screen_ = nullptr;
  std::vector<xcb_window_t> windows_;
};

TEST_F(ScreenCaptureTest, TheWindowsPixelsInRedGreenBlueOrder) {
  auto win = open_window(10, 20, 120, 80);
  auto shot = capture_x11_window(win);
  ASSERT_TRUE(shot) << shot.error().message;
  EXPECT_EQ(shot->width, 120u);
  EXPECT_EQ(shot->height, 80u);
  ASSERT_EQ(shot->rgba.size(), 120u * 80u * 4u);
  EXPECT_EQ(pixel(*shot, 5, 5), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
  EXPECT_EQ(pixel(*shot, 115, 75), (std::array<std::uint8_t, 4>{0, 0, 255, 255}));
}

TEST_F(ScreenCaptureTest, AWindowPartlyOffScreenIsStillRead) {
  // Only the left 40 of the 100 columns are on the screen, and the pixel checked lies among them.
  auto win = open_window(static_cast<std::int16_t>(screen_->width_in_pixels - 40), 0, 100, 50);
  auto shot = capture_x11_window(win);
  ASSERT_TRUE(shot) << shot.error().message;
  EXPECT_EQ(shot->width, 100u);
  EXPECT_EQ(pixel(*shot, 5, 5), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
}

TEST_F(ScreenCaptureTest, ANonexistentOrHiddenWindowFails) {
  EXPECT_FALSE(capture_x11_window(0x7fffff));
  // This window is created but never mapped, which is the hidden case.
  xcb_window_t win = xcb_generate_id(c_);
  xcb_create_window(c_, XCB_COPY_FROM_PARENT, win, screen_->root, 0, 0, 10, 10, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, 0, nullptr);
  windows_.push_back(win);
  xcb_flush(c_);
  auto shot = capture_x11_window(win);
  ASSERT_FALSE(shot);
  EXPECT_EQ(shot.error().message, "the window is not shown");
}

}  // namespace
}  // namespace kovraplus::platform
