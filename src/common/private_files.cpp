#include "common/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace kovraplus {

bool make_private_folders(const std::filesystem::path& dir) {
  std::filesystem::path prefix;
  for (const auto& part : dir) {
    prefix /= part;
    if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

int open_private_file(const std::filesystem::path& path, int flags) {
  int fd = ::open(path.c_str(), flags | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
  if (fd < 0) return -1;
  // The umask may have taken the owner's bits, and a file made earlier may be open to others.
  struct stat st {};
  if (::fstat(fd, &st) == 0 && (st.st_mode & 07777) != 0600) ::fchmod(fd, 0600);
  return fd;
}

namespace {
void tighten(const std::filesystem::path& path, uid_t owner) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || st.st_uid != owner) return;
  if (S_ISDIR(st.st_mode)) {
    if ((st.st_mode & 07777) != 0700) ::chmod(path.c_str(), 0700);
  } else if (S_ISREG(st.st_mode)) {
    if ((st.st_mode & 07777) != 0600) ::chmod(path.c_str(), 0600);
  }
}
}  // namespace

void tighten_private_tree(const std::filesystem::path& dir) {
  uid_t owner = ::geteuid();
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  tighten(dir, owner);
  std::error_code ec;
  // Bounded by the tree itself: the iterator does not follow links to folders.
  for (std::filesystem::recursive_directory_iterator it(dir, std::filesystem::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    tighten(it->path(), owner);
  }
}

}  // namespace kovraplus
