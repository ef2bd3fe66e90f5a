#include "platform/tcp_probe.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <climits>
#include <memory>

#include "platform/unique_fd.h"

namespace kovraplus::platform {

namespace {

struct AddrInfoFree {
  void operator()(addrinfo* p) const { ::freeaddrinfo(p); }
};

bool set_blocking(int fd, bool blocking) {
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
  return ::fcntl(fd, F_SETFL, flags) == 0;
}

// Waits for the connect in progress to end; true when it ended in a connection.
bool wait_connected(int fd, std::chrono::seconds timeout) {
  using clock = std::chrono::steady_clock;
  auto deadline = clock::now() + timeout;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
    if (left < 0) left = 0;
    pollfd p{.fd = fd, .events = POLLOUT, .revents = 0};
    int n = ::poll(&p, 1, left > INT_MAX ? INT_MAX : static_cast<int>(left));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;  // timed out, or the wait itself failed
    // A refused connect also reports the socket writable: only the pending error tells.
    int error = 0;
    socklen_t len = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0) return false;
    return error == 0;
  }
}

}  // namespace

bool tcp_connect_with_timeout(const std::string& host, const std::string& port,
                              std::chrono::seconds timeout) {
  // An IPv6 literal comes bracketed out of a URL.
  std::string name = host;
  if (name.size() >= 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);

  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(name.c_str(), port.c_str(), &hints, &found) != 0 || !found) return false;
  std::unique_ptr<addrinfo, AddrInfoFree> list(found);

  // The first address only, as the resolver ordered them.
  const addrinfo* a = list.get();
  UniqueFd fd(::socket(a->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return false;
  if (!set_blocking(fd.get(), false)) return false;
  int rc = ::connect(fd.get(), a->ai_addr, a->ai_addrlen);
  bool connected = false;
  if (rc == 0) {
    connected = true;
  } else if (errno == EINPROGRESS) {
    connected = wait_connected(fd.get(), timeout);
  }
  set_blocking(fd.get(), true);
  return connected;
}

}  // namespace kovraplus::platform
