// Reading the pixels of one of the program's own windows from the X server.
// Threads: any; blocking (callers on the runtime use the blocking pool). Uses a connection of its
// own, so it never touches the toolkit's connection or its error handling.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/result.h"

namespace kovraplus::platform {

// Rows top to bottom, no padding; 4 bytes a pixel: red, green, blue, alpha. The alpha byte is the
// window's own for a window with an alpha channel, else 255 (the window is opaque).
struct PixelBuffer {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

// The largest window side that is read.
inline constexpr std::uint32_t MAX_CAPTURE_SIDE = 16384;

// The picture of the top-level X11 window `window` with its frame: the outermost ancestor below
// the root window (the window manager's frame, when there is one), in physical pixels. `display`
// empty means $DISPLAY.
Result<PixelBuffer> capture_x11_window(std::uint32_t window, const std::string& display = {});

}  // namespace kovraplus::platform
