// The real program started under a private Xvfb with folders of its own, and its main window found
// by title. Declared in this order so the program ends before the display it draws on.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "support/temp_dir.h"
#include "support/x11_probe.h"
#include "support/xvfb.h"

namespace kovraplus::test {

inline constexpr const char* MAIN_WINDOW_TITLE = "Kovra Plus Desktop v1.12.0";

struct RealProgram {
  // Starts the program and waits up to `bound` for its main window.
  ::testing::AssertionResult start(std::chrono::seconds bound) {
    if (auto r = xvfb.start(); !r) return ::testing::AssertionFailure() << "no display: " << r.error().message;
    program.emplace(KOVRAPLUS_BINARY, dirs.root(), out);
    x.emplace();
    if (!x->ok()) return ::testing::AssertionFailure() << "cannot open the display";
    if (!wait_until(bound, [&] { return (window = x->find_window(MAIN_WINDOW_TITLE)) != 0; }))
      return ::testing::AssertionFailure() << "no main window\n" << output();
    return ::testing::AssertionSuccess();
  }
  std::string output() const { return read_text_file(out); }

  Xvfb xvfb;
  AppDirs dirs;
  std::filesystem::path out = dirs.root() / "stdout.txt";
  std::optional<ChildProcess> program;
  std::optional<X11Probe> x;
  unsigned long window = 0;
};

}  // namespace kovraplus::test
