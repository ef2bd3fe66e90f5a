// Whether this machine draws with a graphics processor or only on the CPU (Mesa's llvmpipe).
// Threads: any; it reads a directory listing.
#pragma once

#include <filesystem>

namespace kovraplus::platform {

// True when no GPU render node (`renderD*` under `dri`) can be opened for reading and writing, or
// LIBGL_ALWAYS_SOFTWARE asks for software rendering: OpenGL then runs on the CPU.
bool software_rendering_only(const std::filesystem::path& dri = "/dev/dri");

}  // namespace kovraplus::platform
