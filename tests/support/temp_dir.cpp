/*
 * Creates uniquely named temporary folders and points the XDG and HOME variables into one for a
 * scope. AppDirs restores the variables in its destructor body, so they stop naming the folder
 * before its TempDir member deletes it.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace kovraplus::test {

TempDir::TempDir() {
  auto tmpl = (std::filesystem::temp_directory_path() / "kovraplus-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so tmpl holds the real name only after this succeeds.
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

AppDirs::AppDirs() {
  for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "HOME"}) {
    const char* v = std::getenv(name);
    // nullopt records an unset variable, kept distinct from one set to an empty string.
    saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
  }
  auto set = [&](const char* name, const char* sub) {
    auto p = dir_.path() / sub;
    std::filesystem::create_directories(p);
    ::setenv(name, p.c_str(), 1);
  };
  set("XDG_DATA_HOME", "data");
  set("XDG_CONFIG_HOME", "config");
  set("XDG_CACHE_HOME", "cache");
  set("HOME", "home");
}

AppDirs::~AppDirs() {
  for (auto& [name, value] : saved_) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace kovraplus::test
