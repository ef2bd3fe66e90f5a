/*
 * Decides whether this process is the first instance or should pass its launch on, using a Unix
 * socket as the meeting point. claim() tries to connect first and binds the socket only if nobody
 * answers. The first instance then runs a listener thread that reads one JSON message per
 * connection and posts it to the main thread, where it becomes an event. The destructor stops that
 * thread before it releases the descriptors and the socket file.
 */
#include "app/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <boost/describe/class.hpp>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "app/app_log.h"
#include "json/json.h"
#include "log/log.h"

namespace kovraplus::app {

BOOST_DESCRIBE_STRUCT(SecondLaunch, (), (args, cwd))

namespace {

// Checked after each append, so the buffer can pass the limit by at most one 4096-byte read before
// the message is dropped.
constexpr std::size_t MESSAGE_LIMIT = 256 * 1024;
constexpr int PEER_TIMEOUT_MS = 2000;

Result<sockaddr_un> address_of(const std::filesystem::path& socket) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string path = socket.string();
  // The comparison is >= because the terminating NUL must fit too: with the 108-byte sun_path of
  // Linux, 107 bytes is the longest path accepted.
  if (path.size() >= sizeof addr.sun_path) return fail("the instance socket path is too long");
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return addr;
}

// The socket's directory: created 0700, and refused when someone else could reach into it.
Result<> private_directory(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return fail("the instance directory cannot be created: " + ec.message());
  ::chmod(dir.c_str(), 0700);
  // lstat does not follow links, so a symbolic link in the directory's place is refused. The chmod
  // result needs no check of its own because the mode is read back here.
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
      (st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    return fail("the instance directory is not private to this user");
  }
  return {};
}

// send may take only part of the data, so the view shrinks until it is empty. MSG_NOSIGNAL turns a
// closed peer into an error return instead of a SIGPIPE that would end the process.
bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Reads until the peer closes, within a bound and a time-out.
std::optional<std::string> read_message(int fd) {
  std::string out;
  char buf[4096];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, PEER_TIMEOUT_MS) <= 0) return std::nullopt;
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    // The message carries no length: the sender closes its end after writing, and that end of
    // stream marks the message as complete.
    if (n == 0) return out;
    out.append(buf, static_cast<std::size_t>(n));
    if (out.size() > MESSAGE_LIMIT) return std::nullopt;
  }
}

// SO_PEERCRED gives the user id the kernel recorded for the connecting process, so it does not
// depend on anything the peer sends.
bool same_user(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::geteuid();
}

}  // namespace

// The destructor writes to wake[1] and the thread polls wake[0], which interrupts a poll that has
// no time-out. A value of -1 means the pipe was not opened.
struct SingleInstance::Listener {
  std::thread thread;
  std::atomic<bool> stop{false};
  int wake[2] = {-1, -1};
};

std::filesystem::path SingleInstance::default_socket_path(const std::string& identifier) {
  // The user's cache directory: per user, and what a test's own XDG_CACHE_HOME keeps apart.
  std::filesystem::path base;
  // A relative or empty value is ignored and the next choice is tried, so the path from a variable
  // does not depend on the working directory.
  if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache == '/') {
    base = cache;
  } else if (const char* home = std::getenv("HOME"); home && *home == '/') {
    base = std::filesystem::path(home) / ".cache";
  } else {
    base = std::filesystem::temp_directory_path() / ("kovraplus-" + std::to_string(::geteuid()));
  }
  return base / identifier / "instance.sock";
}

Result<std::pair<SingleInstance::Claim, std::unique_ptr<SingleInstance>>> SingleInstance::claim(
    const std::filesystem::path& socket, const SecondLaunch& launch) {
  if (auto dir = private_directory(socket.parent_path()); !dir) return fail(dir.error());
  auto addr = address_of(socket);
  if (!addr) return fail(addr.error());

  // A running instance answers a connect: hand the launch over.
  int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (client < 0) return fail("the instance socket cannot be created");
  // A connect succeeds once the connection is queued, so HandedOver means that the launch was
  // written, not that the other process has handled it.
  if (::connect(client, reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) == 0) {
    bool sent = write_all(client, json::encode(launch));
    ::close(client);
    if (sent) return std::pair{Claim::HandedOver, std::unique_ptr<SingleInstance>()};
    return fail("the running instance did not take the launch");
  }
  ::close(client);

  // Nobody answers: a socket left by an ended instance goes, and this one listens.
  ::unlink(socket.c_str());
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail("the instance socket cannot be created");
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) != 0 || ::listen(fd, 8) != 0) {
    // The text is taken before close, which may overwrite errno.
    std::string why = std::strerror(errno);
    ::close(fd);
    return fail("the instance socket cannot be bound: " + why);
  }
  ::chmod(socket.c_str(), 0600);
  // The constructor is private, so std::make_unique cannot reach it.
  return std::pair{Claim::First, std::unique_ptr<SingleInstance>(new SingleInstance(socket, fd))};
}

SingleInstance::SingleInstance(std::filesystem::path socket, int fd) : socket_(std::move(socket)), fd_(fd) {}

// The order matters: signal, join, then close. Closing a descriptor while the thread still polls
// it could let the number be reused under the thread.
SingleInstance::~SingleInstance() {
  if (listener_) {
    listener_->stop = true;
    if (listener_->wake[1] >= 0) (void)::write(listener_->wake[1], "x", 1);
    if (listener_->thread.joinable()) listener_->thread.join();
    for (int w : listener_->wake) {
      if (w >= 0) ::close(w);
    }
  }
  if (fd_ >= 0) {
    ::close(fd_);
    ::unlink(socket_.c_str());
  }
}

void SingleInstance::listen(framework::App app) {
  listener_ = std::make_unique<Listener>();
  if (::pipe2(listener_->wake, O_CLOEXEC) != 0) return;
  // The thread holds a raw pointer to the Listener; it stays valid because the destructor joins
  // before listener_ is released.
  listener_->thread = std::thread([fd = fd_, l = listener_.get(), app]() mutable {
    while (!l->stop) {
      pollfd p[2] = {{fd, POLLIN, 0}, {l->wake[0], POLLIN, 0}};
      if (::poll(p, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      // Tested before accept, so a stop request wins over a connection that arrives at the same
      // moment.
      if (l->stop || (p[1].revents & POLLIN)) return;
      int peer = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (peer < 0) continue;
      if (!same_user(peer)) {
        app_log().warn("a launch from another user was refused");
        ::close(peer);
        continue;
      }
      auto message = read_message(peer);
      ::close(peer);
      if (!message) continue;
      auto launch = json::decode<SecondLaunch>(*message);
      if (!launch) continue;
      app.post_to_main([app, launch = std::move(*launch)]() mutable { on_second_instance(app, launch); });
    }
  });
}

void on_second_instance(framework::App& app, const SecondLaunch& launch) {
  app.emit("single-instance", json::encode(launch));
}

}  // namespace kovraplus::app
