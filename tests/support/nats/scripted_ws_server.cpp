/*
 * Accepts loopback TCP connections on a port the kernel picks and gives each one a thread that
 * completes the WebSocket handshake, runs the script and drops the connection. State holds what
 * the accept thread and the connection threads share, with its mutex guarding the peers, the
 * threads and the count. Teardown has a fixed order: the accept loop ends first, so no peer can be
 * added, then the peers are shut down to wake blocked scripts, and the connection threads are
 * joined last.
 */
#include "support/nats/scripted_ws_server.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <condition_variable>
#include <list>
#include <mutex>
#include <poll.h>
#include <thread>

#include "support/timing.h"

namespace kovraplus::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

class Peer final : public ScriptedPeer {
 public:
  // The duplicate descriptor lets another thread end a blocked read without touching the socket
  // object, and stays open (so it is never a reused number) until the peer is destroyed.
  Peer(tcp::socket socket, std::size_t index)
      : shutdown_fd_(::dup(socket.native_handle())), ws_(std::move(socket)), index_(index) {}
  ~Peer() override {
    if (shutdown_fd_ >= 0) ::close(shutdown_fd_);
  }

  bool accept() {
    beast::error_code ec;
    set_timeout(scaled(std::chrono::seconds(5)));
    ws_.accept(ec);
    ws_.binary(true);
    return !ec;
  }

  std::size_t index() const override { return index_; }

  bool send(std::string_view bytes) override {
    beast::error_code ec;
    ws_.write(asio::buffer(bytes.data(), bytes.size()), ec);
    return !ec;
  }

  // Searches the leftover bytes before reading more, so a match already buffered succeeds even
  // with a zero bound, and a needle split over two frames is still found. With "PING\r\nSUB"
  // pending, the needle "PING\r\n" leaves "SUB" for the next call.
  bool read_until(std::string_view needle, std::chrono::milliseconds bound) override {
    const auto deadline = std::chrono::steady_clock::now() + scaled(bound);
    for (;;) {
      if (auto at = pending_.find(needle); at != std::string::npos) {
        pending_.erase(0, at + needle.size());
        return true;
      }
      auto left = deadline - std::chrono::steady_clock::now();
      if (left <= std::chrono::milliseconds(0)) return false;
      set_timeout(std::chrono::duration_cast<std::chrono::milliseconds>(left));
      beast::flat_buffer buffer;
      beast::error_code ec;
      ws_.read(buffer, ec);
      if (ec) return false;
      std::string chunk = beast::buffers_to_string(buffer.data());
      pending_ += chunk;
      received_ += chunk;
    }
  }

  const std::string& received() const override { return received_; }

  void close() override {
    beast::error_code ec;
    set_timeout(scaled(std::chrono::seconds(2)));
    ws_.close(websocket::close_code::normal, ec);
  }

  // shutdown_fd_ still refers to the same connection, so closing the socket alone would not end it
  // for the client; the shutdown does that first.
  void drop() override {
    shut();
    beast::error_code ec;
    beast::get_lowest_layer(ws_).close(ec);
  }

  // Any thread.
  void shut() {
    if (shutdown_fd_ >= 0) ::shutdown(shutdown_fd_, SHUT_RDWR);
  }

 private:
  void set_timeout(std::chrono::milliseconds t) {
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(t.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((t.count() % 1000) * 1000);
    // A zero timeval means no time limit to the kernel, so the 0 ms that read_until passes when
    // less than a millisecond is left becomes 1 ms.
    if (tv.tv_sec == 0 && tv.tv_usec == 0) tv.tv_usec = 1000;
    auto fd = beast::get_lowest_layer(ws_).native_handle();
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  }

  // Declared before ws_, so the constructor duplicates the descriptor before the socket is moved
  // away.
  int shutdown_fd_;
  websocket::stream<tcp::socket> ws_;
  std::size_t index_;
  std::string pending_;
  std::string received_;
};

}  // namespace

// read_until drops everything up to and including PING, CONNECT with it; what the client sent
// after PING stays for the script's next read.
bool nats_greeting(ScriptedPeer& peer, std::chrono::milliseconds bound) {
  if (!peer.send("INFO {\"server_id\":\"scripted\",\"version\":\"2.9.10\",\"proto\":1,"
                 "\"headers\":true,\"max_payload\":1048576}\r\n")) {
    return false;
  }
  if (!peer.read_until("PING\r\n", bound)) return false;
  return peer.send("PONG\r\n");
}

struct ScriptedWsServer::State {
  explicit State(Script s) : script(std::move(s)), acceptor(io) {
    tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), 0);
    acceptor.open(ep.protocol());
    acceptor.set_option(tcp::acceptor::reuse_address(true));
    acceptor.bind(ep);
    acceptor.listen();
    port = acceptor.local_endpoint().port();
  }

  void accept_loop() {
    for (;;) {
      pollfd p{acceptor.native_handle(), POLLIN, 0};
      // The 50 ms limit lets the loop notice stopping when no client comes; accept runs only once
      // poll reports a connection.
      int r = ::poll(&p, 1, 50);
      if (stopping) return;
      if (r <= 0) continue;
      beast::error_code ec;
      tcp::socket socket(io);
      acceptor.accept(socket, ec);
      if (ec) continue;
      std::lock_guard lock(mutex);
      // Counted before the WebSocket handshake, so a client whose handshake fails still takes an
      // index and is included in connections().
      auto peer = std::make_shared<Peer>(std::move(socket), count++);
      peers.push_back(peer);
      changed.notify_all();
      threads.emplace_back([this, peer] {
        if (peer->accept()) script(*peer);
        peer->drop();
      });
    }
  }

  // One function object serves all connection threads, possibly at once, so data it captures needs
  // its own locking.
  Script script;
  asio::io_context io;
  tcp::acceptor acceptor;
  std::uint16_t port = 0;
  std::atomic<bool> stopping{false};
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::size_t count = 0;
  std::list<std::shared_ptr<Peer>> peers;
  std::list<std::thread> threads;
  std::thread accept_thread;
};

ScriptedWsServer::ScriptedWsServer(Script script)
    : state_(std::make_shared<State>(std::move(script))) {
  state_->accept_thread = std::thread([s = state_.get()] { s->accept_loop(); });
}

ScriptedWsServer::~ScriptedWsServer() {
  state_->stopping = true;
  state_->accept_thread.join();
  std::list<std::thread> threads;
  {
    std::lock_guard lock(state_->mutex);
    // Blocked reads in scripts end when their sockets are shut down.
    for (auto& p : state_->peers) p->shut();
    // The threads are joined outside the lock, because a script that calls connections() needs the
    // mutex to finish.
    threads.swap(state_->threads);
  }
  for (auto& t : threads) t.join();
}

std::uint16_t ScriptedWsServer::port() const { return state_->port; }

std::string ScriptedWsServer::url() const {
  return "ws://127.0.0.1:" + std::to_string(state_->port) + "/";
}

std::size_t ScriptedWsServer::connections() const {
  std::lock_guard lock(state_->mutex);
  return state_->count;
}

bool ScriptedWsServer::wait_for_connections(std::size_t count, std::chrono::milliseconds bound) const {
  std::unique_lock lock(state_->mutex);
  return state_->changed.wait_for(lock, scaled(bound), [&] { return state_->count >= count; });
}

}  // namespace kovraplus::test
