// The descriptors of the test process, for checks that what the program opens is close-on-exec
// (child processes, the web view's helpers among them, must not inherit them).
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace kovraplus::test {

// Open descriptors above standard error; with `inheritable_only`, those a started program would
// inherit.
inline std::vector<int> open_descriptors(bool inheritable_only) {
  std::vector<int> out;
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec)) {
    int fd = -1;
    try {
      fd = std::stoi(it->path().filename().string());
    } catch (...) {
      continue;
    }
    if (fd <= 2) continue;
    int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0 && (!inheritable_only || !(flags & FD_CLOEXEC))) out.push_back(fd);
  }
  return out;
}

inline bool inheritable(int fd) {
  int flags = ::fcntl(fd, F_GETFD);
  return flags >= 0 && !(flags & FD_CLOEXEC);
}

// The local and the peer port of a TCP socket; 0 for what it lacks or is not.
struct TcpPorts {
  std::uint16_t local = 0;
  std::uint16_t peer = 0;
};
inline TcpPorts tcp_ports(int fd) {
  TcpPorts ports;
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  auto port_of = [](const sockaddr_storage& a) -> std::uint16_t {
    if (a.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(a).sin_port);
    if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(a).sin6_port);
    return 0;
  };
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) ports.local = port_of(addr);
  len = sizeof addr;
  addr = {};
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) ports.peer = port_of(addr);
  return ports;
}

// TCP sockets with `port` as their local (or else peer) port, and how many of them are inheritable.
struct SocketsOnPort {
  std::size_t open = 0;
  std::size_t inheritable = 0;
};
inline SocketsOnPort sockets_on(std::uint16_t port, bool local) {
  SocketsOnPort out;
  for (int fd : open_descriptors(false)) {
    auto ports = tcp_ports(fd);
    if ((local ? ports.local : ports.peer) != port) continue;
    ++out.open;
    if (inheritable(fd)) ++out.inheritable;
  }
  return out;
}

}  // namespace kovraplus::test
