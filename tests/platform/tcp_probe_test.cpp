/*
 * Checks a TCP reachability probe against loopback sockets: a listening port, a refused one,
 * failed lookups and a server that stays silent. Listener supplies the ports, and the timing
 * checks separate an early answer from a wait that runs to the timeout.
 */
#include "platform/tcp_probe.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <vector>

#include "platform/unique_fd.h"
#include "support/timing.h"

namespace kovraplus::platform {
namespace {

using namespace std::chrono_literals;

// A loopback listener on a port the system picks.
struct Listener {
  // Empty when the listener could not be set up, so tests check it before they use the port.
  UniqueFd fd;
  std::uint16_t port = 0;

  explicit Listener(int backlog = 16, int family = AF_INET) {
    fd.reset(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) return;
    // Large enough for either address family. The zeroed port asks the system to choose a free
    // one.
    sockaddr_storage addr{};
    socklen_t len = 0;
    if (family == AF_INET) {
      auto* a = reinterpret_cast<sockaddr_in*>(&addr);
      a->sin_family = AF_INET;
      a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      len = sizeof *a;
    } else {
      auto* a = reinterpret_cast<sockaddr_in6*>(&addr);
      a->sin6_family = AF_INET6;
      a->sin6_addr = in6addr_loopback;
      len = sizeof *a;
    }
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd.get(), backlog) != 0) {
      fd.reset();
      return;
    }
    ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&addr), &len);
    // getsockname has filled in the chosen port, in network byte order.
    port = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in*>(&addr)->sin_port
                                   : reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port);
  }
};

// A loopback port that nobody listens on: bound once, then released.
std::string closed_port() {
  // The listener is closed on return, after its port has been copied into the text.
  Listener l;
  return std::to_string(l.port);
}

TEST(TcpProbe, AListeningPortIsReachable) {
  Listener l;
  ASSERT_TRUE(l.fd);
  EXPECT_TRUE(tcp_connect_with_timeout("127.0.0.1", std::to_string(l.port), 5s));
}

TEST(TcpProbe, IPv6LoopbackInBrackets) {
  Listener l(16, AF_INET6);
  if (!l.fd) GTEST_SKIP() << "no IPv6 loopback here";
  EXPECT_TRUE(tcp_connect_with_timeout("[::1]", std::to_string(l.port), 5s));
  EXPECT_TRUE(tcp_connect_with_timeout("::1", std::to_string(l.port), 5s));
}

TEST(TcpProbe, ARefusedConnectIsUnreachable) {
  // Refused at once, though the socket reports itself writable: the pending error decides.
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(tcp_connect_with_timeout("127.0.0.1", closed_port(), 5s));
  // The bound lies below the probe's five seconds, so a refusal that was noticed only at the
  // timeout would fail.
  EXPECT_LT(std::chrono::steady_clock::now() - start, ::kovraplus::test::scaled(4s));
}

TEST(TcpProbe, AFailedLookupIsUnreachable) {
  Listener l;
  // The address is good and only the service name is unknown. Further down, 99999 is above the
  // highest port, 65535.
  EXPECT_FALSE(tcp_connect_with_timeout("127.0.0.1", "no-such-service-name", 1s));
  EXPECT_FALSE(tcp_connect_with_timeout("", "", 1s));
  EXPECT_FALSE(tcp_connect_with_timeout("127.0.0.1", "99999", 1s));
}

TEST(TcpProbe, AServerThatNeverAnswersTimesOut) {
  // A listener whose accept queue is full drops further connection requests unanswered.
  Listener l(0);
  ASSERT_TRUE(l.fd);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(l.port);
  // The sockets are kept open so that their connections go on filling the queue.
  std::vector<UniqueFd> fillers;
  bool stalled = false;
  for (int i = 0; i < 16 && !stalled; ++i) {
    // Non-blocking, so connect returns at once and poll does the waiting.
    UniqueFd c(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    ::connect(c.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    pollfd p{.fd = c.get(), .events = POLLOUT, .revents = 0};
    // A poll result of 0 means neither connected nor failed within 300 ms: the request went
    // unanswered.
    stalled = ::poll(&p, 1, 300) == 0;
    fillers.push_back(std::move(c));
  }
  ASSERT_TRUE(stalled) << "the accept queue never filled";

  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(tcp_connect_with_timeout("127.0.0.1", std::to_string(l.port), 1s));
  auto waited = std::chrono::steady_clock::now() - start;
  // The lower bound shows that the probe really waited, with a little slack below its one second.
  EXPECT_GE(waited, 900ms);
  EXPECT_LT(waited, 5s);
}

}  // namespace
}  // namespace kovraplus::platform
