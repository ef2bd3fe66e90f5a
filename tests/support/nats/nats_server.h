// A real nats-server for tests: WebSocket (plain or TLS) and a TCP client port, both on
// 127.0.0.1 ports the server picks itself at the first start and kept across restarts: while it is
// stopped the fixture holds them, so that no other socket is handed one meanwhile. Config and log
// live in a temp dir.
// Not thread-safe: drive it from the test's thread.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/nats/test_certs.h"
#include "support/temp_dir.h"

namespace kovraplus::test {

struct NatsServerOptions {
  bool tls = false;           // WebSocket over TLS with a generated certificate
  std::size_t max_payload = 0;  // 0: the server's default
  std::size_t max_control_line = 0;  // 0: the server's default (4096)
  // How long a restart keeps trying while its ports are still taken (scaled).
  std::chrono::milliseconds restart_bound = std::chrono::seconds(10);
  std::vector<std::string> tls_names = {"127.0.0.1", "localhost"};  // the certificate's names
};

class NatsServer {
 public:
  // Starts the server and waits until both ports accept connections; throws on failure.
  explicit NatsServer(NatsServerOptions options = {});
  ~NatsServer();
  NatsServer(const NatsServer&) = delete;
  NatsServer& operator=(const NatsServer&) = delete;

  std::uint16_t ws_port() const { return ws_port_; }
  std::uint16_t tcp_port() const { return tcp_port_; }
  // The HTTP monitoring endpoint (/subsz, /connz, ...).
  std::uint16_t monitor_port() const { return monitor_port_; }
  // ws://127.0.0.1:<port>, or wss://localhost:<port> with TLS.
  std::string ws_url() const;
  // nats://127.0.0.1:<port> for libnats.
  std::string tcp_url() const;
  // The CA that signed the TLS certificate (TLS only).
  const std::string& ca_pem() const { return certs_.ca_pem; }
  const std::filesystem::path& log_file() const { return log_; }

  // Starts the server; a restart retries while its ports are taken, up to restart_bound. Throws
  // with the tail of the server's log when it cannot start.
  void start();
  // Graceful stop (SIGTERM), SIGKILL after a bound.
  void stop();
  void restart();
  void kill();
  // Enters lame duck mode: the server tells its clients and closes them over its grace period.
  void lame_duck();
  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

 private:
  void write_config();
  // The ports this server process names in its ports file; false until it names them all.
  bool read_ports();
  // False when the server exited first; throws when it did not listen within the bound.
  bool wait_listening(std::chrono::milliseconds bound);
  void reap(std::chrono::milliseconds bound);
  // Forks and execs the server; false when it exited before listening.
  bool launch();
  void hold_ports();
  std::string log_tail() const;

  NatsServerOptions options_;
  TempDir dir_;
  TestCertificates certs_;
  std::filesystem::path config_;
  std::filesystem::path log_;
  std::uint16_t ws_port_ = 0;
  std::uint16_t tcp_port_ = 0;
  std::uint16_t monitor_port_ = 0;
  pid_t pid_ = -1;
  std::vector<int> held_ports_;  // bound, never listening, while the server is stopped
};

// A 127.0.0.1 port that refuses connections while this lives: bound and never listening, so that
// no other server is handed it meanwhile.
class RefusingPort {
 public:
  RefusingPort();
  ~RefusingPort();
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  std::uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// True when something accepts TCP connections on 127.0.0.1:port.
bool port_open(std::uint16_t port);

}  // namespace kovraplus::test
