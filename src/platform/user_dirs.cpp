/*
 * Finds the downloads folder by asking the environment, then the entry in user-dirs.dirs, and at
 * last taking Downloads in the home folder. The result is a path only; whether the folder exists
 * is not checked.
 */
#include "platform/user_dirs.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/read_file.h"

namespace kovraplus::platform {

namespace {

std::filesystem::path home_dir() {
  // An empty HOME counts as unset, and the user database is asked next.
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

// A line of user-dirs.dirs: XDG_DOWNLOAD_DIR="$HOME/Downloads". Only "$HOME/..." and absolute
// paths are meaningful there.
std::optional<std::filesystem::path> user_dirs_entry(std::string_view text, std::string_view key,
                                                     const std::filesystem::path& home) {
  while (!text.empty()) {
    auto end = text.find('\n');
    auto line = text.substr(0, end);
    // text moves past the line before the line is examined, so each continue below goes on with
    // the next one.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    // The =" must follow the key directly, so a longer name that begins with the key does not
    // match; a line commented out with # fails at its first character.
    if (!line.starts_with(key) || line.substr(key.size()).rfind("=\"", 0) != 0) continue;
    auto value = line.substr(key.size() + 2);
    auto close = value.find('"');
    if (close == std::string_view::npos) continue;
    value = value.substr(0, close);
    if (value.starts_with("$HOME")) {
      // 5 is the length of "$HOME". "$HOMES/x" is passed over, while "$HOME" and "$HOME/" mean the
      // home folder itself. Leading slashes are then removed because joining home with an absolute
      // path would discard home.
      auto rest = value.substr(5);
      if (!rest.empty() && rest.front() != '/') continue;
      while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
      return rest.empty() ? home : home / std::string(rest);
    }
    if (value.starts_with("/")) return std::filesystem::path(std::string(value));
  }
  return std::nullopt;
}

}  // namespace

std::filesystem::path download_dir() {
  // A relative value is ignored and the search goes on; the same holds for XDG_CONFIG_HOME below.
  if (const char* env = std::getenv("XDG_DOWNLOAD_DIR"); env && env[0] == '/') return env;
  auto home = home_dir();
  std::filesystem::path config;
  if (const char* c = std::getenv("XDG_CONFIG_HOME"); c && c[0] == '/') {
    config = c;
  } else {
    config = home / ".config";
  }
  if (auto text = read_bounded_file(config / "user-dirs.dirs", 64 * 1024); text) {
    if (auto dir = user_dirs_entry(*text, "XDG_DOWNLOAD_DIR", home)) return *dir;
  }
  return home / "Downloads";
}

}  // namespace kovraplus::platform
