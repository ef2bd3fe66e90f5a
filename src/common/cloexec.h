// Descriptors that child processes (the web view's helpers, programs we start) do not inherit.
// Asio opens and accepts its sockets without close-on-exec, so ours are made here and handed to it.
// Threads: any.
#pragma once

#include <fcntl.h>
#include <sys/socket.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace kovraplus {

// A new stream socket of `family` (AF_INET, AF_INET6); -1 with errno set on failure.
inline int open_cloexec_stream_socket(int family) {
  return ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

// The next connection waiting on `listener`, non-blocking; -1 with errno set (EAGAIN: none yet).
inline int accept_cloexec(int listener) {
  return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
}

// Open descriptors above standard error; with `inheritable_only`, those a started program would
// inherit (no close-on-exec).
inline std::vector<int> open_descriptors(bool inheritable_only) {
  std::vector<int> out;
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    char* rest = nullptr;
    long fd = std::strtol(name.c_str(), &rest, 10);
    if (rest == name.c_str() || *rest != '\0' || fd <= 2) continue;
    int flags = ::fcntl(static_cast<int>(fd), F_GETFD);
    if (flags >= 0 && (!inheritable_only || !(flags & FD_CLOEXEC))) out.push_back(static_cast<int>(fd));
  }
  return out;
}

// Makes every descriptor above standard error close-on-exec: for libraries that open theirs
// without it, before something of theirs starts a program that inherits every one left open.
inline void make_descriptors_close_on_exec() {
  for (int fd : open_descriptors(true)) {
    int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
  }
}

}  // namespace kovraplus
