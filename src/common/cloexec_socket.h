// TCP sockets that child processes (the web view's helpers, programs we start) do not inherit.
// Asio opens and accepts its sockets without close-on-exec, so ours are made here and handed to it.
// Threads: any.
#pragma once

#include <sys/socket.h>

namespace kovraplus {

// A new stream socket of `family` (AF_INET, AF_INET6); -1 with errno set on failure.
inline int open_cloexec_stream_socket(int family) {
  return ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

// The next connection waiting on `listener`, non-blocking; -1 with errno set (EAGAIN: none yet).
inline int accept_cloexec(int listener) {
  return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
}

}  // namespace kovraplus
