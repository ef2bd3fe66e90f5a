// The real program's application menu under Xvfb, reached from the keyboard as a user would:
// F10 opens the bar, the arrows walk to Help's last entry, Return opens the shortcut dialog.
#include <gtest/gtest.h>

#include <thread>

#include "real_program.h"
#include "support/timing.h"

namespace kovraplus::test {
namespace {

using namespace std::chrono_literals;

TEST(RealMenu, ShorcutInformationOpensTheShortcutDialog) {
  RealProgram real;
  ASSERT_TRUE(real.start(90s));
  auto& x = *real.x;
  auto w = real.window;
  ASSERT_TRUE(wait_until(30s, [&] { return x.dark_share(w) > 0.5; })) << real.output();

  unsigned long dialog = 0;
  // The window takes keys only once it has settled: press F10 until the File menu pops up.
  for (int attempt = 0; attempt < 20 && dialog == 0; ++attempt) {
    x.press_key(w, "Escape");
    int before = x.mapped_top_windows();
    x.press_key(w, "F10");
    if (!wait_until(1s, [&] { return x.mapped_top_windows() > before; })) continue;
    for (int i = 0; i < 3; ++i) {
      x.press_key(w, "Right");
      std::this_thread::sleep_for(scaled(150ms));
    }
    x.press_key(w, "Up");  // the last entry of Help
    std::this_thread::sleep_for(scaled(150ms));
    x.press_key(w, "Return");
    wait_until(5s, [&] { return (dialog = x.find_window("Shortcut Information")) != 0; });
  }
  EXPECT_NE(dialog, 0u) << "no shortcut dialog\n" << real.output();
  // The application keeps running while the dialog is open.
  EXPECT_FALSE(real.program->wait(500ms));
  EXPECT_NE(x.find_window(MAIN_WINDOW_TITLE), 0u);
}

}  // namespace
}  // namespace kovraplus::test
