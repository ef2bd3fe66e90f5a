// The real program under Xvfb: it opens the main window with the page, suppresses the context menu,
// asks before the main window closes and exits 0 once the question is answered.
#include <gtest/gtest.h>

#include <thread>

#include "real_program.h"
#include "support/timing.h"

namespace kovraplus::test {
namespace {

using namespace std::chrono_literals;

TEST(RealWindow, OpensTheMainWindowWithThePageAndExitsCleanlyWhenItsCloseIsConfirmed) {
  RealProgram real;
  ASSERT_TRUE(real.start(30s));
  auto& x = *real.x;
  auto w = real.window;
  auto& program = *real.program;
  auto out = real.out;

  // The hints may follow the title by a moment.
  std::optional<std::pair<bool, unsigned long>> decorations;
  ASSERT_TRUE(wait_until(10s, [&] { return (decorations = x.motif_decorations(w)).has_value(); }))
      << "GTK asks the window manager for no decorations";
  EXPECT_TRUE(decorations->first);
  EXPECT_EQ(decorations->second, 0u);
  std::optional<std::pair<int, int>> min;
  EXPECT_TRUE(wait_until(10s, [&] { return (min = x.min_size(w)).has_value(); }));
  EXPECT_EQ(min, (std::pair{940, 690}));
  std::optional<std::pair<long, long>> icon;
  EXPECT_TRUE(wait_until(10s, [&] { return (icon = x.icon_size(w)).has_value(); })) << "the default window icon";
  EXPECT_EQ(icon, (std::pair{32L, 32L}));

  // The embedded page renders: its dark background fills the window, then its first screen.
  EXPECT_TRUE(wait_until(30s, [&] { return x.dark_share(w) > 0.5; })) << "the page did not render\n"
                                                                      << read_text_file(out);
  ASSERT_TRUE(wait_until(30s, [&] { return x.light_share(w) > 0.002; })) << "no screen showed\n"
                                                                         << read_text_file(out);

  int before = x.mapped_top_windows();
  x.right_click_centre(w);
  std::this_thread::sleep_for(scaled(1s));
  EXPECT_EQ(x.mapped_top_windows(), before) << "a context menu opened";

  // The page asks "Keluar Aplikasi" first: the window stays until the question is answered. Before
  // the page takes close requests over (an effect after its first render) a close goes through
  // unasked, so the close waits for the core's word that the page listens.
  ASSERT_TRUE(wait_until(30s, [&] { return read_text_file(out).find("window `main`: its page now asks before it closes") != std::string::npos; }))
      << "the page never took the close over\n" << read_text_file(out);
  x.request_close(w);
  ASSERT_FALSE(program.wait(2s)) << "the window closed without asking\n" << read_text_file(out);
  EXPECT_NE(x.find_window(MAIN_WINDOW_TITLE), 0u);
  // Return confirms once the dialog is up; pressed earlier it does nothing, so press until it goes.
  std::optional<int> code;
  for (int i = 0; i < 20 && !code; ++i) {
    x.press_key(w, "Return");
    code = program.wait(1s);
  }
  ASSERT_TRUE(code) << "the program did not exit\n" << read_text_file(out);
  EXPECT_EQ(*code, 0) << read_text_file(out);
  auto log = read_text_file(real.dirs.root() / "data" / "id.quendral.kovra" / "logs" / "kovraplus.log");
  EXPECT_NE(log.find("[kovraplus][INFO] Stopping blocking loop or interval process"), std::string::npos) << log;
}

TEST(RealWindow, WithoutADisplayStartUpFailsWithErrorAndCodeOne) {
  AppDirs dirs;
  auto out = dirs.root() / "stdout.txt";
  std::optional<std::string> display;
  if (const char* v = std::getenv("DISPLAY")) display = v;
  ::unsetenv("DISPLAY");
  ::setenv("WAYLAND_DISPLAY", "kovraplus-test-none", 1);
  ChildProcess program(KOVRAPLUS_BINARY, dirs.root(), out);
  auto code = program.wait(20s);
  if (display) ::setenv("DISPLAY", display->c_str(), 1);
  ::unsetenv("WAYLAND_DISPLAY");
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 1);
  auto text = "\n" + read_text_file(out);
  EXPECT_NE(text.find("\nError: "), std::string::npos) << text;
}

}  // namespace
}  // namespace kovraplus::test
