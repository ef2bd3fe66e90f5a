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

#include "common/cloexec.h"

namespace kovraplus::test {

using kovraplus::open_descriptors;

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

// The address family of a socket (AF_UNIX, AF_INET, ...); -1 for a descriptor that is not one.
inline int socket_family(int fd) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return -1;
  return addr.ss_family;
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
