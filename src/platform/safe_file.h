// Creating a file that outside input names, inside the one folder it may write to.
// Threads: any; blocking file-system calls (callers on the runtime use the blocking pool).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/unique_fd.h"

namespace kovraplus::platform {

struct FileError {
  // outside: the name was refused (absolute, "..", a symbolic link on the way, not a regular file);
  // system: the system refused (code holds errno), e.g. a folder on the way that does not exist.
  enum class Kind { outside, system } kind = Kind::system;
  int code = 0;
  std::string message;  // the system's text, or the reason of the refusal
};

// Opens base/relative for writing: created when missing (mode 0644 before the umask), truncated
// when present. `relative` must be a relative path of plain names (no "..", no absolute path, no
// NUL); each folder on the way must exist and none of them, nor the file itself, may be a
// symbolic link, so the file is always inside `base` (itself resolved as the system does).
// Missing folders are not created.
Result<UniqueFd, FileError> create_file_inside(const std::filesystem::path& base, std::string_view relative);

// Makes the folder `dir` with the folders above it when it is missing (mode 0777 before the umask);
// one that stands is left as it is. A fresh home has no Downloads folder until something is saved
// there. Fails with the system's reason, also when something other than a folder stands there.
Result<Unit, FileError> make_folder(const std::filesystem::path& dir);

// Writes all of data; false with errno set when the system refuses.
bool write_all(int fd, std::string_view data);

}  // namespace kovraplus::platform
