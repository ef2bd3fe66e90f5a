/*
 * Joins the identifier to three base directories, with the environment read anew on each call, so
 * a changed variable shows in the next result.
 */
#include "framework/dirs.h"

#include <cstdlib>
#include <string>

namespace kovraplus::framework {

namespace {
std::filesystem::path base(const char* variable, const char* fallback_under_home) {
  // The XDG rules ignore relative values.
  if (const char* v = std::getenv(variable); v && *v && std::filesystem::path(v).is_absolute()) return v;
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home && *home ? home : "/tmp") / fallback_under_home;
}
}  // namespace

Directories directories_for(std::string_view identifier) {
  std::string id(identifier);
  Directories d;
  d.app_data = base("XDG_DATA_HOME", ".local/share") / id;
  d.app_config = base("XDG_CONFIG_HOME", ".config") / id;
  d.app_cache = base("XDG_CACHE_HOME", ".cache") / id;
  // Logs follow the data directory: with XDG_DATA_HOME=/d and identifier app, they go to
  // /d/app/logs.
  d.app_log = d.app_data / "logs";
  return d;
}

}  // namespace kovraplus::framework
