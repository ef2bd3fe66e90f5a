// A fresh folder under the system's temporary directory, removed with its content at scope end.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kovraplus::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Points XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME and HOME into a temporary folder for the
// scope, restoring the previous values after.
class AppDirs {
 public:
  AppDirs();
  ~AppDirs();
  const std::filesystem::path& root() const { return dir_.path(); }

 private:
  TempDir dir_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The whole content of a file, bytes as they are; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);

}  // namespace kovraplus::test
