/*
 * Terminates the client's WebSocket, opens a second one to the upstream server and copies messages
 * between the two. One thread runs the io_context: accept_loop starts a serve coroutine per
 * connection, which records the request, may refuse it, and otherwise runs one pump per direction
 * until either ends. Other threads reach the records, the refusal count and the pair list through
 * the mutex, while open connections are cut on the relay thread, which is why cut_all posts its
 * work there.
 */
#include "support/nats/ws_relay.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <condition_variable>
#include <future>
#include <list>
#include <mutex>
#include <strings.h>
#include <thread>

#include "support/timing.h"

namespace kovraplus::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using namespace asio::experimental::awaitable_operators;

namespace {
// Errors come back as the first tuple element instead of being thrown.
constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);
using Ws = websocket::stream<beast::tcp_stream>;
}  // namespace

std::string RecordedHandshake::field(std::string_view name) const {
  for (const auto& [n, v] : fields) {
    if (n.size() == name.size() && ::strncasecmp(n.data(), name.data(), n.size()) == 0) return v;
  }
  return {};
}

struct WsRelay::State : std::enable_shared_from_this<WsRelay::State> {
  // Points at the two streams inside a serve coroutine's frame, so the entry has to leave pairs
  // before that coroutine ends.
  struct Pair {
    Ws* down = nullptr;
    Ws* up = nullptr;
  };

  explicit State(std::uint16_t upstream) : upstream_port(upstream), acceptor(io) {
    tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), 0);
    acceptor.open(ep.protocol());
    acceptor.set_option(tcp::acceptor::reuse_address(true));
    acceptor.bind(ep);
    acceptor.listen();
    port = acceptor.local_endpoint().port();
  }

  asio::awaitable<void> accept_loop() {
    for (;;) {
      auto [ec, socket] = co_await acceptor.async_accept(use_tuple);
      if (ec) co_return;
      asio::co_spawn(io, serve(std::move(socket)), asio::detached);
    }
  }

  // Copies whole messages one way until a read or write fails. During a black hole messages are
  // still read but thrown away, not kept for later, and Beast still answers WebSocket pings, so
  // the connection looks alive to both ends.
  asio::awaitable<void> pump(Ws& from, Ws& to) {
    beast::flat_buffer buffer;
    for (;;) {
      auto [ec, n] = co_await from.async_read(buffer, use_tuple);
      if (ec) co_return;
      if (!black_hole) {
        to.binary(from.got_binary());
        auto [wec, w] = co_await to.async_write(buffer.data(), use_tuple);
        if (wec) co_return;
      }
      buffer.consume(buffer.size());
    }
  }

  // Drops TCP without a close frame. Errors are ignored, so a second cut of the same connection,
  // as when serve follows cut_all, has no effect.
  static void cut(Ws& ws) {
    beast::error_code ec;
    auto& s = beast::get_lowest_layer(ws).socket();
    s.shutdown(tcp::socket::shutdown_both, ec);
    s.close(ec);
  }

  asio::awaitable<void> serve(tcp::socket socket) {
    beast::tcp_stream stream(std::move(socket));
    beast::flat_buffer buffer;
    http::request<http::string_body> request;
    auto [rec, rn] = co_await http::async_read(stream, buffer, request, use_tuple);
    if (rec) co_return;
    unsigned refuse_status = 0;
    {
      std::lock_guard lock(mutex);
      RecordedHandshake h;
      h.target = std::string(request.target());
      for (const auto& f : request) h.fields.emplace_back(f.name_string(), f.value());
      recorded.push_back(std::move(h));
      // After refuse_next(2), two requests take the status and the third goes through; refused
      // ones are recorded as well.
      if (refuse_left > 0) {
        --refuse_left;
        refuse_status = refuse_with;
      }
    }
    changed.notify_all();
    if (refuse_status) {
      http::response<http::string_body> response{static_cast<http::status>(refuse_status),
                                                 request.version()};
      response.set(http::field::connection, "close");
      response.body() = "refused";
      response.prepare_payload();
      co_await http::async_write(stream, response, use_tuple);
      beast::error_code ec;
      stream.socket().shutdown(tcp::socket::shutdown_both, ec);
      co_return;
    }

    Ws down(std::move(stream));
    // The request was already taken off the stream, so it is handed over for Beast to answer. The
    // client sees its handshake succeed before the upstream is tried; if that fails, its
    // connection just closes.
    auto [aec] = co_await down.async_accept(request, use_tuple);
    if (aec) co_return;
    Ws up(io);
    auto [cec] = co_await beast::get_lowest_layer(up).async_connect(
        tcp::endpoint(asio::ip::make_address("127.0.0.1"), upstream_port), use_tuple);
    if (cec) co_return;
    // The upstream is asked for target / and gets none of the client's header fields.
    auto [hec] = co_await up.async_handshake("127.0.0.1:" + std::to_string(upstream_port), "/",
                                             use_tuple);
    if (hec) co_return;

    auto it = [&] {
      std::lock_guard lock(mutex);
      return pairs.insert(pairs.end(), Pair{&down, &up});
    }();
    // A pump returns on error rather than throwing, so the first to end completes the || and
    // cancels the other.
    co_await (pump(down, up) || pump(up, down));
    cut(down);
    cut(up);
    std::lock_guard lock(mutex);
    pairs.erase(it);
  }

  std::uint16_t upstream_port;
  std::uint16_t port = 0;
  asio::io_context io;
  tcp::acceptor acceptor;
  std::atomic<bool> black_hole{false};
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::vector<RecordedHandshake> recorded;
  std::size_t refuse_left = 0;
  unsigned refuse_with = 401;
  std::list<Pair> pairs;
  std::thread thread;
};

WsRelay::WsRelay(std::uint16_t upstream_port) : state_(std::make_shared<State>(upstream_port)) {
  // The accept loop is queued before run() starts, since run() returns at once when it has no
  // work.
  asio::co_spawn(state_->io, state_->accept_loop(), asio::detached);
  state_->thread = std::thread([s = state_] { s->io.run(); });
}

WsRelay::~WsRelay() {
  // The cuts run on the relay thread, so they have to come before stop().
  cut_all();
  state_->io.stop();
  state_->thread.join();
}

std::uint16_t WsRelay::port() const { return state_->port; }

std::string WsRelay::url(const std::string& path) const {
  return "ws://127.0.0.1:" + std::to_string(state_->port) + path;
}

std::vector<RecordedHandshake> WsRelay::handshakes() const {
  std::lock_guard lock(state_->mutex);
  return state_->recorded;
}

std::size_t WsRelay::handshake_count() const {
  std::lock_guard lock(state_->mutex);
  return state_->recorded.size();
}

bool WsRelay::wait_for_handshakes(std::size_t count, std::chrono::milliseconds bound) const {
  std::unique_lock lock(state_->mutex);
  return state_->changed.wait_for(lock, scaled(bound), [&] { return state_->recorded.size() >= count; });
}

void WsRelay::refuse_next(std::size_t count, unsigned status) {
  std::lock_guard lock(state_->mutex);
  state_->refuse_left = count;
  state_->refuse_with = status;
}

// The wait covers the cuts only: each serve then sees its read fail and erases its pair, so
// open_connections() can lag behind. The promise is shared so that a handler running after the
// wait gave up still has it.
void WsRelay::cut_all() {
  // Closing sockets must happen on the relay's thread, where their operations run.
  auto done = std::make_shared<std::promise<void>>();
  auto finished = done->get_future();
  asio::post(state_->io, [s = state_, done] {
    std::lock_guard lock(s->mutex);
    for (auto& p : s->pairs) {
      State::cut(*p.down);
      State::cut(*p.up);
    }
    done->set_value();
  });
  (void)finished.wait_for(scaled(std::chrono::seconds(5)));
}

void WsRelay::set_black_hole(bool on) { state_->black_hole = on; }

std::size_t WsRelay::open_connections() const {
  std::lock_guard lock(state_->mutex);
  return state_->pairs.size();
}

}  // namespace kovraplus::test
