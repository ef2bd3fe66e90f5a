/*
 * Opens a file for writing by walking its relative path one folder at a time, each opened relative
 * to the descriptor of the one before, so a folder renamed or replaced meanwhile cannot redirect
 * the walk. The name is first checked as text, then links are refused on the way, and the opened
 * file is emptied only once it has proved to be a regular one. Refused names and system failures
 * leave through two helpers that build the FileError. make_folder can prepare the base folder
 * beforehand, and write_all fills the file afterwards.
 */
#include "platform/safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/read_file.h"

namespace kovraplus::platform {

namespace {

Unexpected<FileError> outside(std::string reason) {
  return fail(FileError{.kind = FileError::Kind::outside, .code = 0, .message = std::move(reason)});
}

Unexpected<FileError> system_error(int code) {
  // ELOOP is what O_NOFOLLOW reports for a link as the last component, so it counts as a refused
  // name and not as a failure of the system.
  if (code == ELOOP) return outside("the path leads through a symbolic link");
  return fail(FileError{.kind = FileError::Kind::system, .code = code, .message = system_error_text(code)});
}

}  // namespace

Result<Unit, FileError> make_folder(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return system_error(ec.value());
  // This check follows links, so a link to an existing folder counts as a folder.
  if (!std::filesystem::is_directory(dir, ec)) return system_error(ENOTDIR);
  return Unit{};
}

Result<UniqueFd, FileError> create_file_inside(const std::filesystem::path& base, std::string_view relative) {
  if (relative.empty()) return outside("the file name is empty");
  // The system calls below take C strings and would stop at the NUL, opening a shorter name than
  // the one given.
  if (relative.find('\0') != std::string_view::npos) return outside("the file name holds a NUL character");
  if (relative.front() == '/') return outside("the path is absolute");

  std::vector<std::string> parts;
  // "a//./b.txt" gives the parts "a" and "b.txt". A ".." is refused even where it would stay
  // inside, as in "a/../b".
  for (std::string_view rest = relative; !rest.empty();) {
    auto slash = rest.find('/');
    auto part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") return outside("the path leaves its folder");
    parts.emplace_back(part);
  }
  // "." leaves no parts at all; "a/" leaves the part "a", which would pass for a file name without
  // the look at the last character.
  if (parts.empty() || relative.back() == '/') return outside("the path names no file");

  UniqueFd dir(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return system_error(errno);
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    // O_NOFOLLOW: a link on the way could point anywhere.
    UniqueFd next(::openat(dir.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next) {
      int code = errno;
      // A link to a folder reports ENOTDIR under O_NOFOLLOW|O_DIRECTORY.
      struct stat st {};
      // The entry is examined without following it: a plain file on the way keeps ENOTDIR, while a
      // link becomes ELOOP and is reported as outside.
      if (code == ENOTDIR && ::fstatat(dir.get(), parts[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISLNK(st.st_mode)) {
        code = ELOOP;
      }
      return system_error(code);
    }
    dir = std::move(next);
  }

  // Non-blocking and without truncation first: a FIFO or device would otherwise block or be
  // emptied before it is seen to be no regular file.
  UniqueFd file(::openat(dir.get(), parts.back().c_str(),
                         O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644));
  if (!file) return system_error(errno);
  struct stat st {};
  if (::fstat(file.get(), &st) != 0) return system_error(errno);
  if (!S_ISREG(st.st_mode)) return outside("the path names no regular file");
  if (::ftruncate(file.get(), 0) != 0) return system_error(errno);
  // The flag was needed for the opening only; write_all has no waiting for EAGAIN and would return
  // false on it.
  int flags = ::fcntl(file.get(), F_GETFL);
  if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return system_error(errno);
  return file;
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write may take only part of the data; the next round sends the rest.
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace kovraplus::platform
