/*
 * Runs a real nats-server process for tests and keeps its ports stable over restarts. The
 * constructor writes a config and starts the server; the first start lets it choose its ports,
 * which are read back from its ports file and written into the config for later starts. While the
 * server is down its ports stay bound by sockets that do not listen, so clients are refused and
 * other programs cannot take them. pid_ is the shared state: positive while a child is unreaped,
 * and start, stop and kill decide by it whether to act.
 */
#include "support/nats/nats_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <thread>

#include "support/timing.h"
#include "support/x11_probe.h"

namespace kovraplus::test {
namespace {

constexpr const char* NATS_SERVER = "/usr/sbin/nats-server";

sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

// The port of the first address under `key` in the server's ports file, whose text reads
// {"nats":["nats://127.0.0.1:4222"],"monitoring":["http://127.0.0.1:8222"],"websocket":[...]};
// 0 while the key is not there yet.
std::uint16_t port_in(const std::string& ports, const std::string& key) {
  const std::string head = "\"" + key + "\":[\"";
  auto start = ports.find(head);
  if (start == std::string::npos) return 0;
  start += head.size();
  auto end = ports.find('"', start);
  if (end == std::string::npos) return 0;
  auto colon = ports.rfind(':', end);
  if (colon == std::string::npos || colon < start) return 0;
  int port = 0;
  for (auto i = colon + 1; i < end; ++i) {
    // The size is tested before the multiplication, so port stays below 655360 and cannot
    // overflow.
    if (ports[i] < '0' || ports[i] > '9' || port > 65535) return 0;
    port = port * 10 + (ports[i] - '0');
  }
  return port > 0 && port <= 65535 ? static_cast<std::uint16_t>(port) : 0;
}

// Port 0 means not known yet and becomes -1, the server's own word for a free port.
std::string port_text(std::uint16_t port) { return port ? std::to_string(port) : "-1"; }

}  // namespace

// Binds a free port and never listens on it, so a connection is refused for as long as the object
// holds the socket. A failed constructor gets no destructor call, so the socket is closed before
// the throw.
RefusingPort::RefusingPort() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  if (fd_ < 0) throw std::runtime_error("socket failed");
  sockaddr_in addr = loopback(0);
  socklen_t len = sizeof addr;
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(fd_);
    throw std::runtime_error("cannot bind a port on 127.0.0.1");
  }
  port_ = ntohs(addr.sin_port);
}

RefusingPort::~RefusingPort() { ::close(fd_); }

bool port_open(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in addr = loopback(port);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

// The certificates must exist before write_config, which copies them to files, and the config
// before start.
NatsServer::NatsServer(NatsServerOptions options) : options_(options) {
  if (options_.tls) certs_ = make_test_certificates("nats", options_.tls_names);
  config_ = dir_.path() / "nats.conf";
  log_ = dir_.path() / "nats.log";
  write_config();
  start();
}

NatsServer::~NatsServer() {
  // kill binds the ports again, so the held sockets are closed after it.
  if (pid_ > 0) kill();
  for (int fd : held_ports_) ::close(fd);
}

std::string NatsServer::ws_url() const {
  return (options_.tls ? "wss://localhost:" : "ws://127.0.0.1:") + std::to_string(ws_port_);
}

std::string NatsServer::tcp_url() const { return "nats://127.0.0.1:" + std::to_string(tcp_port_); }

void NatsServer::write_config() {
  std::ofstream conf(config_);
  // Port -1 lets the server pick a free one and name it in its ports file; once known, the ports
  // are written in so that a restart listens where the clients were connected.
  conf << "listen: \"127.0.0.1:" << port_text(tcp_port_) << "\"\n";
  conf << "ports_file_dir: \"" << dir_.path().string() << "\"\n";
  conf << "log_file: \"" << log_.string() << "\"\n";
  conf << "http: \"127.0.0.1:" << port_text(monitor_port_) << "\"\n";
  // Zero leaves the line out, and the server's default applies.
  if (options_.max_payload) conf << "max_payload: " << options_.max_payload << "\n";
  if (options_.max_control_line) conf << "max_control_line: " << options_.max_control_line << "\n";
  conf << "lame_duck_grace_period: \"1s\"\n";
  conf << "lame_duck_duration: \"30s\"\n";
  conf << "websocket {\n  listen: \"127.0.0.1:" << port_text(ws_port_) << "\"\n  compression: false\n";
  if (options_.tls) {
    auto cert = dir_.path() / "server.pem";
    auto key = dir_.path() / "server-key.pem";
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // server reads it.
    std::ofstream(cert) << certs_.leaf_pem;
    std::ofstream(key) << certs_.leaf_key_pem;
    conf << "  tls {\n    cert_file: \"" << cert.string() << "\"\n    key_file: \"" << key.string()
         << "\"\n  }\n";
  } else {
    conf << "  no_tls: true\n";
  }
  conf << "}\n";
}

void NatsServer::start() {
  if (pid_ > 0) return;
  // Only a first start has no port yet. It fails at once, while a restart on fixed ports retries
  // until restart_bound has passed.
  const bool first = tcp_port_ == 0;
  const auto deadline = std::chrono::steady_clock::now() + scaled(options_.restart_bound);
  for (;;) {
    // The child must bind these ports itself, so the holds are dropped just before each launch and
    // taken again after a failed one.
    for (int fd : held_ports_) ::close(fd);
    held_ports_.clear();
    if (launch()) break;
    // Another socket may have one of the ports yet, for a moment or for good.
    if (first || std::chrono::steady_clock::now() >= deadline) {
      throw std::runtime_error("nats-server exited at start; the end of " + log_.string() + ":\n" + log_tail());
    }
    hold_ports();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (first) write_config();
}

// Returns false when the child exits before it listens, a failed exec included, and throws when it
// hangs. The kernel ties the death signal to the thread that forked, so that thread must outlive
// the server.
bool NatsServer::launch() {
  pid_t parent = ::getpid();
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A parent that died before prctl sends no signal; the changed parent id reveals it.
    if (::getppid() != parent) ::_exit(127);
    int devnull = ::open("/dev/null", O_RDWR);
    if (devnull >= 0) {
      ::dup2(devnull, 0);
      ::dup2(devnull, 1);
      ::dup2(devnull, 2);
    }
    const std::string conf = config_.string();
    ::execl(NATS_SERVER, "nats-server", "-c", conf.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  pid_ = pid;
  return wait_listening(std::chrono::seconds(10));
}

bool NatsServer::read_ports() {
  // The server writes the file once every listener is up; it names the process, so what listens
  // there is this server, not a socket that took a port meanwhile.
  const std::string ports = read_text_file(dir_.path() / ("nats-server_" + std::to_string(pid_) + ".ports"));
  const auto tcp = port_in(ports, "nats"), monitor = port_in(ports, "monitoring"), ws = port_in(ports, "websocket");
  // The members are set all together or not at all, so a missing or half-written file just means
  // another try.
  if (!tcp || !monitor || !ws) return false;
  tcp_port_ = tcp;
  monitor_port_ = monitor;
  ws_port_ = ws;
  return true;
}

bool NatsServer::wait_listening(std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + scaled(bound);
  bool listening = false;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      // The child is already reaped here, so its id must not be signalled again.
      pid_ = -1;
      return false;
    }
    listening = listening || read_ports();
    if (listening && port_open(tcp_port_) && port_open(ws_port_) && port_open(monitor_port_)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill();
  throw std::runtime_error("nats-server did not start listening; the end of " + log_.string() + ":\n" + log_tail());
}

// Binds each known port without listening. A port that cannot be bound is skipped, and start then
// finds out whether the server can have it.
void NatsServer::hold_ports() {
  for (std::uint16_t port : {tcp_port_, ws_port_, monitor_port_}) {
    if (!port) continue;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) continue;
    // The server's closed connections may linger on the port; they do not stop the hold.
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr = loopback(port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
      held_ports_.push_back(fd);
    } else {
      ::close(fd);
    }
  }
}

std::string NatsServer::log_tail() const {
  constexpr std::size_t TAIL = 2000;
  const std::string text = read_text_file(log_);
  return text.size() > TAIL ? text.substr(text.size() - TAIL) : text;
}

// Needs a positive pid_, since waitpid with -1 would take any child. Polls until the bound, then
// sends SIGKILL and blocks; either way pid_ ends as -1.
void NatsServer::reap(std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + scaled(bound);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::kill(pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
}

void NatsServer::stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  reap(std::chrono::seconds(5));
  hold_ports();
}

void NatsServer::kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  reap(std::chrono::seconds(5));
  hold_ports();
}

void NatsServer::restart() {
  stop();
  start();
}

// Only signals and does not wait. pid_ stays set even once the server has left, so start does
// nothing until stop or kill has reaped it.
void NatsServer::lame_duck() {
  if (pid_ > 0) ::kill(pid_, SIGUSR2);
}

}  // namespace kovraplus::test
