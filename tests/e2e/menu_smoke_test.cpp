// The real program's application menu under Xvfb, reached from the keyboard as a user would:
// F10 opens the bar, the arrows walk to Help's last entry, Return opens the shortcut dialog.
#include <gtest/gtest.h>

#include <thread>

#include "support/temp_dir.h"
#include "support/x11_probe.h"
#include "support/xvfb.h"

namespace kovraplus::test {
namespace {

using namespace std::chrono_literals;
constexpr const char* TITLE = "Kovra Plus Desktop v1.12.0";

TEST(RealMenu, ShorcutInformationOpensTheShortcutDialog) {
  Xvfb xvfb;
  ASSERT_TRUE(xvfb.start());
  AppDirs dirs;
  auto out = dirs.root() / "stdout.txt";
  ChildProcess program(KOVRAPLUS_BINARY, dirs.root(), out);

  X11Probe x;
  ASSERT_TRUE(x.ok());
  unsigned long w = 0;
  ASSERT_TRUE(wait_until(90s, [&] { return (w = x.find_window(TITLE)) != 0; })) << read_text_file(out);
  ASSERT_TRUE(wait_until(30s, [&] { return x.dark_share(w) > 0.5; })) << read_text_file(out);

  unsigned long dialog = 0;
  // The window takes keys only once it has settled: press F10 until the File menu pops up.
  for (int attempt = 0; attempt < 20 && dialog == 0; ++attempt) {
    x.press_key(w, "Escape");
    int before = x.mapped_top_windows();
    x.press_key(w, "F10");
    if (!wait_until(1s, [&] { return x.mapped_top_windows() > before; })) continue;
    for (int i = 0; i < 3; ++i) {
      x.press_key(w, "Right");
      std::this_thread::sleep_for(150ms);
    }
    x.press_key(w, "Up");  // the last entry of Help
    std::this_thread::sleep_for(150ms);
    x.press_key(w, "Return");
    wait_until(5s, [&] { return (dialog = x.find_window("Shortcut Information")) != 0; });
  }
  EXPECT_NE(dialog, 0u) << "no shortcut dialog\n" << read_text_file(out);
  // The application keeps running while the dialog is open.
  EXPECT_FALSE(program.wait(500ms));
  EXPECT_NE(x.find_window(TITLE), 0u);
}

}  // namespace
}  // namespace kovraplus::test
