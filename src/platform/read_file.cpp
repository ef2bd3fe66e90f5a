/*
 * Reads until end of file instead of asking for the size first, since files in /proc report a size
 * of 0 whatever they hold.
 */
#include "platform/read_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/unique_fd.h"

namespace kovraplus::platform {

std::string system_error_text(int code) {
  char buf[256];
  // The GNU strerror_r returns its text, which may not be buf.
  return ::strerror_r(code, buf, sizeof buf);
}

Result<std::string> read_bounded_file(const std::filesystem::path& path, std::size_t limit) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (!fd) return fail(path.string() + ": " + system_error_text(errno));
  std::string out;
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      // A signal came before any byte was read, so nothing is lost by asking again.
      if (errno == EINTR) continue;
      return fail(path.string() + ": " + system_error_text(errno));
    }
    if (n == 0) break;
    // Checked before appending, so out never grows past limit. A file of exactly limit bytes
    // passes, because the next read returns 0.
    if (out.size() + static_cast<std::size_t>(n) > limit) {
      return fail(path.string() + ": the file is larger than " + std::to_string(limit) + " bytes");
    }
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

}  // namespace kovraplus::platform
