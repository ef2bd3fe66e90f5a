// The user's own folders, as the desktop names them (xdg-user-dirs).
// Threads: any. Reads the environment and a small file; nothing is created.
#pragma once

#include <filesystem>

namespace kovraplus::platform {

// $XDG_DOWNLOAD_DIR when it is an absolute path; else XDG_DOWNLOAD_DIR of
// $XDG_CONFIG_HOME/user-dirs.dirs (~/.config/user-dirs.dirs); else $HOME/Downloads.
std::filesystem::path download_dir();

}  // namespace kovraplus::platform
