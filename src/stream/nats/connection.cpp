/*
 * Runs the attempts, sessions and shutdown of one NATS connection over WebSocket, plain or TLS.
 * The run loop makes one attempt after another; each has a fresh Session, first establishes the
 * link, then races reader, writer, pinger and a stopper until one ends. Users' calls reach the
 * loop's thread through the command queue, the stop tokens and the subscription map under its
 * mutex. Bytes to send gather in the session for the writer. Server operations go from the parser
 * to on_op, which delivers messages, matches PONGs to PINGs and reports events. Leaving the loop
 * leads to finish.
 */
#include "stream/nats/connection.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/json/object.hpp>
#include <cerrno>
#include <deque>
#include <exception>
#include <openssl/ssl.h>
#include <unistd.h>
#include <unordered_set>
#include <variant>

#include "common/cloexec.h"
#include "common/text.h"
#include "json/json.h"
#include "log/log.h"
#include "runtime/race.h"
#include "runtime/runtime.h"
#include "stream/nats/probe_points.h"
#include "stream/nats/wire.h"

namespace kovraplus::stream::nats::detail {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using boost::system::error_code;
using namespace asio::experimental::awaitable_operators;

namespace {

// Makes each awaited operation hand back its error_code as a value to test instead of throwing.
constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);
// Commands taken per write, so one write carries many small publishes.
constexpr std::size_t WRITE_BATCH_BYTES = 256 * 1024;
constexpr std::size_t WRITE_BATCH_COMMANDS = 4096;
// The server's own ceiling for max_payload.
constexpr std::size_t MAX_PAYLOAD_CEILING = 64 * 1024 * 1024;
constexpr std::size_t DEFAULT_MAX_PAYLOAD = 1024 * 1024;
constexpr std::size_t MIN_CONTROL_LINE = 64;

// The bench's probe builds stamp the moment bytes leave the socket, below the WebSocket layer.
template <class Next>
class StampedStream {
 public:
  using executor_type = typename Next::executor_type;

  explicit StampedStream(const asio::any_io_executor& executor) : next_(executor) {}
  executor_type get_executor() { return next_.get_executor(); }
  Next& next_layer() { return next_; }
  const Next& next_layer() const { return next_; }

  template <class Buffers, class Handler>
  void async_read_some(const Buffers& buffers, Handler&& handler) {
    // The lambda would hide the executor and the cancellation slot tied to the handler. Both are
    // bound to it again, so the read still completes where the caller expects and can still be
    // cancelled by a race.
    auto executor = asio::get_associated_executor(handler, next_.get_executor());
    auto slot = asio::get_associated_cancellation_slot(handler);
    next_.async_read_some(
        buffers, asio::bind_cancellation_slot(
                     slot, asio::bind_executor(executor, [this, h = std::forward<Handler>(handler)](
                                                             error_code ec, std::size_t n) mutable {
                       last_read_ns = probe::now_ns();
                       std::move(h)(ec, n);
                     })));
  }
  template <class Buffers, class Handler>
  void async_write_some(const Buffers& buffers, Handler&& handler) {
    next_.async_write_some(buffers, std::forward<Handler>(handler));
  }

  std::int64_t last_read_ns = 0;

 private:
  Next next_;
};

template <class Next>
void teardown(beast::role_type role, StampedStream<Next>& stream, error_code& ec) {
  using websocket::teardown;
  teardown(role, stream.next_layer(), ec);
}

template <class Next, class Handler>
void async_teardown(beast::role_type role, StampedStream<Next>& stream, Handler&& handler) {
  using websocket::async_teardown;
  async_teardown(role, stream.next_layer(), std::forward<Handler>(handler));
}

// The plain socket under WebSocket: Beast's tcp_stream would add its time-out machinery to every
// read, and the WebSocket layer keeps the only time-outs used.
using PlainLayer = std::conditional_t<probe::ENABLED, StampedStream<tcp::socket>, tcp::socket>;
using PlainWs = websocket::stream<PlainLayer>;
using TlsWs = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

tcp::socket& socket_of(beast::tcp_stream& stream) { return stream.socket(); }
tcp::socket& socket_of(tcp::socket& socket) { return socket; }

spdlog::logger& logger() { return log::get("kovraplus::nats::client"); }

// Flattens the variant a race returns to the result of the winner. Asio's || counts only a
// coroutine that returns as a winner, not one that throws, so the coroutines raced in attempt_with
// turn their exceptions into results.
template <class... T>
Result<> pick(std::variant<T...>&& v) {
  return std::visit([](auto& r) -> Result<> { return std::move(r); }, v);
}

std::string describe(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return ex.what();
  } catch (...) {
    return "unknown failure";
  }
}

}  // namespace

// The stream of one attempt, built for either layer stack. The tasks of the attempt hold it by
// reference, which works because a race ends only when its cancelled losers have finished too.
template <class Ws>
struct Connection::Link {
  Link(const asio::any_io_executor& executor, ssl::context* tls) : ws(make(executor, tls)) {}

  static Ws make(const asio::any_io_executor& executor, ssl::context* tls) {
    // Dereferences the context: create makes one whenever the URL asks for TLS, and attempt picks
    // TlsWs by the same flag.
    if constexpr (std::is_same_v<Ws, TlsWs>) {
      return Ws(executor, *tls);
    } else {
      (void)tls;
      return Ws(executor);
    }
  }

  // Ends every operation on the socket at once, whatever state the layers above are in.
  void cut() {
    error_code ec;
    auto& socket = socket_of(beast::get_lowest_layer(ws));
    if (!socket.is_open()) return;
    socket.shutdown(tcp::socket::shutdown_both, ec);
    socket.close(ec);
  }

  Ws ws;
};

// State of one connection attempt and the session after it; only the run loop's thread touches it.
struct Connection::Session {
  Session(const asio::any_io_executor& executor, ParserLimits limits, std::size_t read_size)
      : parser(limits), read_buffer(read_size), ping_timer(executor) {}

  Parser parser;
  std::vector<char> read_buffer;
  std::string out;       // bytes waiting for the writer
  std::string inflight;  // bytes being written
  // One entry per PING sent, answered in order; empty entries are the client's own pings.
  std::deque<std::unique_ptr<Completion>> pongs;
  std::unordered_set<std::uint64_t> sent_sids;
  // Subscriptions sent and not yet known to be taken: the server's refusal of one arrives before
  // the PONG of the PING after it, and each SUB has a PING of its own.
  struct SentSubscription {
    std::uint64_t sid = 0;
    std::size_t pongs_left = 0;
  };
  std::deque<SentSubscription> unconfirmed;
  // Raised by pinger only, and set back to zero by any PONG, also one that answers a flush.
  int pings_out = 0;
  bool info_seen = false;
  // Set by the first PONG, not by the open socket: until then the server may still turn the
  // CONNECT down.
  bool connected = false;
  bool close_requested = false;
  std::optional<std::string> server_error;  // -ERR received before the connection was accepted
  asio::steady_timer ping_timer;
  SubscriptionQueue::Woken woken;  // the consumers a message wakes
  std::uint64_t last_sid = 0;
  std::shared_ptr<SubscriptionQueue> last_queue;
  // Probe builds: when the bytes being parsed left the socket and the WebSocket layer.
  std::int64_t read_ns = 0;
  std::int64_t unframed_ns = 0;
};

namespace {

// A server's -ERR about a SUB it would not take: a subscription permission, an invalid subject, or a
// line over its control-line limit (it closes the connection then). Not the ones about a publish.
bool refuses_a_subscription(std::string_view text) {
  const std::string lower = text::to_ascii_lower(text);
  auto has = [&](std::string_view part) { return lower.find(part) != std::string::npos; };
  // "Permissions Violation for Subscription to ..." matches on the word subscription; the same
  // text for Publish is ruled out by the first test, before the other words count.
  return !has("publish") && (has("subscription") || has("subject") || has("control line"));
}

// Carries each parsed operation from the parser back into the connection together with its
// session. It holds references only and lives for one feed call in read_once.
struct SessionSink final : OpSink {
  SessionSink(Connection& c, Connection::Session& s,
              Result<> (Connection::*fn)(Connection::Session&, const OpView&))
      : connection(c), session(s), handler(fn) {}
  Result<> on_op(const OpView& op) override { return (connection.*handler)(session, op); }
  Connection& connection;
  Connection::Session& session;
  Result<> (Connection::*handler)(Connection::Session&, const OpView&);
};

}  // namespace

Result<std::shared_ptr<Connection>> Connection::create(ClientOptions options) {
  auto url = parse_server_url(options.server_url);
  if (!url) return fail(std::move(url).error());
  if (auto h = check_headers(options.handshake_headers); !h) {
    return fail("invalid handshake header: " + h.error().message);
  }
  // With max_pings_out at 0, pinger would call every connection stale at its first tick, before it
  // had sent a ping; an empty read buffer would never take in a byte.
  if (options.subscription_capacity == 0 || options.command_capacity == 0 ||
      options.read_buffer == 0 || options.max_control_line < MIN_CONTROL_LINE ||
      options.max_pings_out < 1) {
    return fail("invalid client options");
  }
  std::shared_ptr<Connection> c(new Connection(std::move(options), std::move(*url)));
  if (c->url_.tls) {
    c->tls_ = std::make_unique<ssl::context>(ssl::context::tls_client);
    error_code ec;
    c->tls_->set_default_verify_paths(ec);
    if (!c->options_.extra_ca_pem.empty()) {
      c->tls_->add_certificate_authority(asio::buffer(c->options_.extra_ca_pem), ec);
      if (ec) return fail("invalid CA certificate: " + ec.message());
    }
    c->tls_->set_verify_mode(ssl::verify_peer);
  }
  return c;
}

Connection::Connection(ClientOptions options, ServerUrl url)
    : options_(std::move(options)),
      url_(std::move(url)),
      executor_(runtime::executor()),
      commands_(options_.command_capacity),
      max_payload_(DEFAULT_MAX_PAYLOAD) {}

Connection::~Connection() = default;

// With retry this returns once the loop has been spawned. Otherwise it waits for the one report:
// success after the first accepted connection, or the error with which the first attempt failed.
asio::awaitable<Result<>> Connection::start() {
  std::shared_ptr<runtime::Channel<Result<>>> first;
  if (!options_.retry_on_initial_connect) {
    first = std::make_shared<runtime::Channel<Result<>>>(executor_, 1);
    std::lock_guard lock(first_mutex_);
    first_report_ = first;
  }
  runtime::spawn_on_own_thread(run_loop(shared_from_this()));
  if (!first) co_return Result<>{};
  auto [ec, result] = co_await first->async_receive(use_tuple);
  if (ec) co_return fail("connection task ended before connecting");
  co_return result;
}

// Holds a shared pointer for as long as the loop runs, so the Connection outlives its sessions
// even when its users are gone.
asio::awaitable<void> Connection::run_loop(std::shared_ptr<Connection> self) { co_await self->run(); }

asio::awaitable<Result<Headers>> Connection::call_header_callback() {
  // The callback may throw when called or while awaited; either way the result is a failed
  // attempt, not the end of the run loop. A close ends the wait through soft_stop_.
  try {
    auto pending = options_.reconnect_header_callback();
    auto r = co_await runtime::until_cancelled(std::move(pending), soft_stop_);
    if (!r) co_return fail("client closed");
    co_return std::move(*r);
  } catch (...) {
    co_return fail("reconnect header callback failed: " + describe(std::current_exception()));
  }
}

asio::awaitable<void> Connection::run() {
  std::uint64_t attempt_no = 0;
  bool first = true;
  while (!closing_) {
    Headers headers = options_.handshake_headers;
    if (!first) {
      ++attempt_no;
      // attempt_no counts reconnections since the last accepted connection. With max_reconnects 2,
      // attempts 1 and 2 are made and the third pass stops here; 0 allows none, and a negative
      // value sets no limit.
      if (options_.max_reconnects >= 0 &&
          attempt_no > static_cast<std::uint64_t>(options_.max_reconnects)) {
        logger().warn("giving up after {} reconnection attempts", options_.max_reconnects);
        emit(Event{.kind = EventKind::ClientError,
                   .text = "maximum reconnection attempts reached",
                   .client_error = ClientErrorKind::MaxReconnectsReached});
        break;
      }
      std::chrono::milliseconds delay = options_.reconnect_delay;
      if (options_.reconnect_delay_callback) {
        try {
          delay = options_.reconnect_delay_callback(attempt_no);
        } catch (...) {
          logger().error("reconnect delay callback failed: {}", describe(std::current_exception()));
        }
      }
      if (co_await runtime::sleep(delay, soft_stop_) == runtime::SleepOutcome::Cancelled) break;
      if (options_.reconnect_header_callback) {
        auto fresh = co_await call_header_callback();
        // Tested before fresh, because a close makes the callback's result an error too, and that
        // is no failed attempt.
        if (closing_) break;
        if (!fresh) {
          logger().info("reconnection attempt {} failed: {}", attempt_no, fresh.error().message);
          continue;
        }
        if (auto checked = check_headers(*fresh); !checked) {
          logger().info("reconnection attempt {} failed: invalid handshake header: {}", attempt_no,
                        checked.error().message);
          continue;
        }
        headers = std::move(*fresh);
      }
    }
    const bool initial = first;
    first = false;
    bool connected = false;
    Result<> outcome = co_await attempt(headers, connected);
    if (connected) {
      // Only a connection the server has accepted starts the count anew; one lost before its first
      // PONG uses up an attempt.
      attempt_no = 0;
      // A session that ends because of a close reports no Disconnected; finish takes over from
      // there.
      if (!closing_) {
        state_ = ConnectionState::Disconnected;
        logger().info("disconnected: {}", outcome ? "closed" : outcome.error().message);
        emit(Event{.kind = EventKind::Disconnected});
      }
    } else {
      logger().info("connection attempt failed: {}",
                    outcome ? "closed" : outcome.error().message);
      if (initial && !options_.retry_on_initial_connect) {
        report_first(outcome ? fail("client closed") : std::move(outcome));
        break;
      }
    }
  }
  finish();
}

asio::awaitable<Result<>> Connection::attempt(const Headers& headers, bool& connected) {
  if (url_.tls) co_return co_await attempt_with<TlsWs>(headers, connected);
  co_return co_await attempt_with<PlainWs>(headers, connected);
}

template <class Ws>
asio::awaitable<Result<>> Connection::attempt_with(const Headers& headers, bool& connected) {
  auto executor = co_await asio::this_coro::executor;
  Link<Ws> link(executor, tls_.get());
  Session s(executor,
            ParserLimits{.max_control_line = options_.max_control_line,
                         .max_payload = max_payload_.load()},
            options_.read_buffer);
  // One deadline for the whole way to acceptance: resolving, connecting, TLS, WebSocket, INFO, and
  // then in pinger the wait for the first PONG.
  const auto deadline = Clock::now() + options_.connect_timeout;

  auto establishing = establish(link, s, headers, deadline);
  auto timing_out = closer_at(link, deadline);
  auto stopping = stopper(link, soft_stop_);
  Result<> ready = pick(co_await (std::move(establishing) || std::move(timing_out) ||
                                  std::move(stopping)));
  if (!ready) {
    link.cut();
    if (s.server_error) co_return fail(*s.server_error);
    co_return ready;
  }

  auto reading = reader(link, s);
  auto writing = writer(link, s);
  auto pinging = pinger(link, s, deadline);
  // hard_stop_ here, where establishing used soft_stop_: an ordinary close must not cut a running
  // session, because the writer still has to send what is queued and then do the closing
  // handshake.
  auto cutting = stopper(link, hard_stop_);
  Result<> ended = pick(co_await (std::move(reading) || std::move(writing) ||
                                  std::move(pinging) || std::move(cutting)));
  link.cut();
  connected = s.connected;
  // Flushes still waiting for their PONG fail now, not at their time-out.
  s.pongs.clear();
  if (!s.connected && s.server_error) co_return fail(*s.server_error);
  co_return ended;
}

template <class Ws>
asio::awaitable<Result<>> Connection::closer_at(Link<Ws>& link, Clock::time_point t) {
  try {
    asio::steady_timer timer(co_await asio::this_coro::executor, t);
    auto [ec] = co_await timer.async_wait(use_tuple);
    if (ec) co_return fail("cancelled");
    link.cut();
    co_return fail("connect timed out");
  } catch (...) {
    co_return fail("cancelled");
  }
}

template <class Ws>
asio::awaitable<Result<>> Connection::stopper(Link<Ws>& link, runtime::CancellationToken token) {
  try {
    co_await token.cancelled();
    link.cut();
    co_return fail("client closed");
  } catch (...) {
    co_return fail("cancelled");
  }
}

template <class Ws>
asio::awaitable<Result<>> Connection::read_once(Link<Ws>& link, Session& s) {
  // Takes whatever part of a WebSocket message has come. Message boundaries carry no meaning here:
  // the parser is fed the bytes as one stream and lives in the session, from one read to the next.
  auto [ec, n] = co_await link.ws.async_read_some(asio::buffer(s.read_buffer), use_tuple);
  if (ec) {
    link.cut();
    if (ec == websocket::error::closed) co_return fail("connection closed by the server");
    co_return fail("read failed: " + ec.message());
  }
  if constexpr (probe::ENABLED) {
    s.unframed_ns = probe::now_ns();
    if constexpr (std::is_same_v<Ws, PlainWs>) {
      s.read_ns = link.ws.next_layer().last_read_ns;
    } else {
      s.read_ns = s.unframed_ns;
    }
  }
  SessionSink sink(*this, s, &Connection::on_op);
  // The view points into read_buffer, which the next read overwrites, so on_op copies what a
  // Message keeps.
  auto parsed = s.parser.feed(std::string_view(s.read_buffer.data(), n), sink);
  if (!parsed) {
    logger().warn("protocol error from the server: {}", parsed.error().message);
    link.cut();
    co_return fail("protocol error: " + parsed.error().message);
  }
  co_return Result<>{};
}

template <class Ws>
asio::awaitable<Result<>> Connection::establish(Link<Ws>& link, Session& s,
                                                const Headers& headers, Clock::time_point deadline) {
  try {
    auto executor = co_await asio::this_coro::executor;
    tcp::resolver resolver(executor);
    auto [rec, endpoints] =
        co_await resolver.async_resolve(url_.host, std::to_string(url_.port), use_tuple);
    if (rec) co_return fail("cannot resolve " + url_.host + ": " + rec.message());
    auto& lowest = socket_of(beast::get_lowest_layer(link.ws));
    // Each address in turn, on a socket of our own: Asio's would be inherited by child processes.
    error_code cec = asio::error::host_not_found;
    // cec starts as host_not_found, so an empty address list fails below as well; otherwise it
    // holds the error of the last address tried.
    for (const auto& entry : endpoints) {
      auto endpoint = entry.endpoint();
      error_code ignored_close;
      lowest.close(ignored_close);
      int fd = open_cloexec_stream_socket(endpoint.protocol().family());
      if (fd < 0) {
        cec = error_code(errno, asio::error::get_system_category());
        continue;
      }
      lowest.assign(endpoint.protocol(), fd, cec);
      if (cec) {
        ::close(fd);
        continue;
      }
      std::tie(cec) = co_await lowest.async_connect(endpoint, use_tuple);
      // Cut or out of time: the next address would outlive the attempt.
      if (!cec || cec == asio::error::operation_aborted || Clock::now() >= deadline) break;
    }
    if (cec) co_return fail("cannot connect to " + url_.host + ": " + cec.message());
    error_code ignored;
    lowest.set_option(tcp::no_delay(true), ignored);

    if constexpr (std::is_same_v<Ws, TlsWs>) {
      auto& tls = link.ws.next_layer();
      error_code not_ip;
      asio::ip::make_address(url_.host, not_ip);
      // Server name indication takes host names only, so an address literal goes without. not_ip
      // is set when the host does not parse as an address, as with localhost.
      if (not_ip && !SSL_set_tlsext_host_name(tls.native_handle(), url_.host.c_str())) {
        co_return fail("cannot set the TLS server name");
      }
      tls.set_verify_callback(ssl::host_name_verification(url_.host));
      auto [hec] = co_await tls.async_handshake(ssl::stream_base::client, use_tuple);
      if (hec) co_return fail("TLS handshake failed: " + hec.message());
    }

    websocket::stream_base::timeout timeouts{};
    // What is left of the deadline, at least 1 ms: with 5 s allowed and 2 s spent it is 3 s, and
    // with the deadline just passed it is 1 ms instead of a negative time.
    timeouts.handshake_timeout =
        std::max(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()),
                 std::chrono::milliseconds(1));
    // Beast's own idle check and pings stay off; pinger watches the link with NATS PINGs, which
    // need an answer from the server's protocol layer.
    timeouts.idle_timeout = websocket::stream_base::none();
    timeouts.keep_alive_pings = false;
    link.ws.set_option(timeouts);
    link.ws.set_option(websocket::stream_base::decorator([headers](websocket::request_type& req) {
      for (const auto& [name, value] : headers) req.insert(name, value);
    }));
    link.ws.binary(true);
    link.ws.auto_fragment(false);
    // 0 lifts Beast's limit on message size; the parser has limits of its own, per control line
    // and per payload.
    link.ws.read_message_max(0);
    websocket::response_type response;
    auto [wec] = co_await link.ws.async_handshake(response, url_.host_header, url_.target, use_tuple);
    if (wec) {
      if (wec == websocket::error::upgrade_declined) {
        co_return fail("WebSocket handshake refused with HTTP " +
                       std::to_string(response.result_int()));
      }
      co_return fail("WebSocket handshake failed: " + wec.message());
    }
    // The closing handshake gets its own bound from here on.
    timeouts.handshake_timeout = options_.close_timeout;
    link.ws.set_option(timeouts);

    while (!s.info_seen) {
      auto r = co_await read_once(link, s);
      if (!r) co_return r;
    }
    s.inflight.swap(s.out);
    s.out.clear();
    // The writer starts only after this task has returned, so the two never write to the stream at
    // the same time.
    auto [e2, written] = co_await link.ws.async_write(asio::buffer(s.inflight), use_tuple);
    (void)written;
    s.inflight.clear();
    if (e2) co_return fail("write failed: " + e2.message());
    co_return Result<>{};
  } catch (...) {
    co_return fail("connect failed: " + describe(std::current_exception()));
  }
}

template <class Ws>
asio::awaitable<Result<>> Connection::reader(Link<Ws>& link, Session& s) {
  try {
    for (;;) {
      auto r = co_await read_once(link, s);
      if (!r) co_return r;
    }
  } catch (...) {
    link.cut();
    co_return fail("read failed: " + describe(std::current_exception()));
  }
}

template <class Ws>
asio::awaitable<Result<>> Connection::writer(Link<Ws>& link, Session& s) {
  try {
    std::vector<Command> batch;
    for (;;) {
      batch.clear();
      if (!co_await commands_.pop_batch(batch, WRITE_BATCH_COMMANDS)) {
        co_return fail("command queue closed");
      }
      for (auto& command : batch) handle_command(s, command);
      // Comes after the commands: where an unsubscribe arrives just after its SUB was put into
      // out, the UNSUB then follows it.
      take_unsubscribes(s);
      if (!s.out.empty()) {
        // While the write is under way, on_op and pinger go on appending to out; inflight stays
        // untouched, as async_write needs its buffer to.
        s.inflight.swap(s.out);
        s.out.clear();
        auto [wec, written] = co_await link.ws.async_write(asio::buffer(s.inflight), use_tuple);
        (void)written;
        s.inflight.clear();
        if (wec) {
          link.cut();
          co_return fail("write failed: " + wec.message());
        }
      }
      // Looked at only after the write, so everything queued ahead of the Close goes out before
      // the closing handshake.
      if (s.close_requested) {
        auto [cec] = co_await link.ws.async_close(websocket::close_code::normal, use_tuple);
        (void)cec;
        link.cut();
        co_return Result<>{};
      }
    }
  } catch (...) {
    link.cut();
    co_return fail("write failed: " + describe(std::current_exception()));
  }
}

template <class Ws>
asio::awaitable<Result<>> Connection::pinger(Link<Ws>& link, Session& s,
                                             Clock::time_point deadline) {
  try {
    if (!s.connected) {
      s.ping_timer.expires_at(deadline);
      auto [ec] = co_await s.ping_timer.async_wait(use_tuple);
      // on_connected ends this wait by cancelling the timer, so ec is set on success as well;
      // connected has to be tested before it.
      if (!s.connected) {
        if (ec) co_return fail("cancelled");
        link.cut();
        co_return fail("connect timed out");
      }
    }
    for (;;) {
      s.ping_timer.expires_after(options_.ping_interval);
      auto [ec] = co_await s.ping_timer.async_wait(use_tuple);
      if (ec) co_return fail("cancelled");
      // With max_pings_out 2, a silent server gets pings at the first and second tick, and the
      // third tick finds 2 unanswered and cuts the link.
      if (s.pings_out >= options_.max_pings_out) {
        logger().warn("no answer to {} pings: stale connection", s.pings_out);
        link.cut();
        co_return fail("stale connection");
      }
      ++s.pings_out;
      s.out.append("PING\r\n");
      // An empty entry holds this PING's place, so that later PONGs still meet the right flushes.
      s.pongs.push_back(nullptr);
      wake_writer();
    }
  } catch (...) {
    co_return fail("cancelled");
  }
}

// Handles one server operation. A failure returned here counts as a protocol error, and read_once
// cuts the link over it; an -ERR alone is only noted and reported.
Result<> Connection::on_op(Session& s, const OpView& op) {
  if (!s.info_seen && op.kind != OpKind::Info) return fail("expected INFO first");
  switch (op.kind) {
    case OpKind::Info: {
      auto value = json::parse(op.text, json::Duplicates::keep_last);
      if (!value || !value->is_object()) return fail("invalid INFO");
      const auto& info = value->as_object();
      if (const auto* mp = info.if_contains("max_payload")) {
        // A missing, non-integer or non-positive value leaves the limit as it was. A server naming
        // 8 MiB gets 8 MiB, one naming 100 MiB is held to 64 MiB.
        std::int64_t v = mp->is_int64() ? mp->get_int64() : 0;
        if (v > 0) {
          auto limit = std::min(static_cast<std::size_t>(v), MAX_PAYLOAD_CEILING);
          s.parser.set_max_payload(limit);
          max_payload_ = limit;
        }
      }
      // Read on every INFO, not just the first, because the server sends another one when it
      // starts to shut down.
      const auto* ldm = info.if_contains("ldm");
      const bool lame_duck = ldm && ldm->is_bool() && ldm->get_bool();
      if (!s.info_seen) {
        s.info_seen = true;
        s.out.append(connect_line());
        // Its PONG accepts the connection; the subscriptions go again after it (see on_connected).
        s.out.append("PING\r\n");
        s.pongs.push_back(nullptr);
        std::lock_guard lock(subs_mutex_);
        // These belong to sids of an earlier session; this one has sent no SUB yet, so there is
        // nothing to take back.
        pending_unsubscribes_.clear();
      }
      if (lame_duck) {
        logger().info("server entered lame duck mode");
        emit(Event{.kind = EventKind::LameDuckMode});
      }
      break;
    }
    case OpKind::Msg:
    case OpKind::HMsg: {
      if constexpr (probe::ENABLED) {
        const std::int64_t parsed = probe::now_ns();
        probe::record(probe::Hop::SocketRead, op.payload, s.read_ns);
        probe::record(probe::Hop::Unframed, op.payload, s.unframed_ns);
        probe::record(probe::Hop::Parsed, op.payload, parsed);
      }
      Message m{.subject = std::string(op.subject),
                .reply = std::string(op.reply),
                .payload = std::string(op.payload)};
      if (op.kind == OpKind::HMsg) {
        auto headers = parse_headers(op.headers);
        if (!headers) return fail(std::move(headers).error());
        m.headers = std::move(*headers);
      }
      if constexpr (probe::ENABLED) probe::record(probe::Hop::Queued, op.payload, probe::now_ns());
      deliver(s, op.sid, std::move(m));
      break;
    }
    case OpKind::Ping:
      s.out.append("PONG\r\n");
      wake_writer();
      break;
    case OpKind::Pong:
      s.pings_out = 0;
      if (!s.pongs.empty()) {
        // Matched purely by order: the server answers PINGs in the order they came. An entry with
        // a Completion belongs to a flush and releases its waiter.
        auto answered = std::move(s.pongs.front());
        s.pongs.pop_front();
        if (answered) answered->complete(Result<>{});
      }
      // Every SUB still waiting is one PONG nearer. Counts rise from front to back, so the ones
      // that reach zero stand at the front.
      for (auto& sent : s.unconfirmed) --sent.pongs_left;
      while (!s.unconfirmed.empty() && s.unconfirmed.front().pongs_left == 0) s.unconfirmed.pop_front();
      // Has to follow the countdown: on_connected queues SUBs with new PINGs, and this PONG would
      // otherwise count for the first of them and confirm it unanswered.
      if (!s.connected) on_connected(s);
      break;
    case OpKind::Ok:
      break;
    case OpKind::Err: {
      std::string text(op.text);
      logger().warn("server error: {}", text);
      if (!s.connected) s.server_error = text;
      if (refuses_a_subscription(text)) drop_refused_subscription(s);
      emit(Event{.kind = EventKind::ServerError, .text = std::move(text)});
      break;
    }
  }
  return {};
}

void Connection::on_connected(Session& s) {
  // Set before the timer is cancelled below: pinger looks at it to tell acceptance from a
  // cancelled wait.
  s.connected = true;
  // The subscriptions go again only now that the server has answered every earlier line, each with
  // a PING of its own: a refusal of one, even one over which the server closes the connection,
  // names that one and no other. A flush asked for from here on is answered after them.
  {
    std::lock_guard lock(subs_mutex_);
    for (const auto& [sid, entry] : subs_) {
      if (!entry.draining && !s.sent_sids.contains(sid)) send_subscribe(s, sid, entry.subject);
    }
  }
  if (!s.out.empty()) wake_writer();
  s.ping_timer.cancel();
  state_ = ConnectionState::Connected;
  logger().info("connected to {}", url_.host_header);
  emit(Event{.kind = EventKind::Connected});
  report_first(Result<>{});
}

std::string Connection::connect_line() const {
  boost::json::object o;
  o["verbose"] = false;
  o["pedantic"] = false;
  o["tls_required"] = false;
  o["lang"] = "cpp";
  o["version"] = "1.0.0";
  o["protocol"] = 1;
  o["echo"] = !options_.no_echo;
  // Needed for no_responders as well: the server answers a request that nobody listens to with a
  // status, and that status travels in the headers.
  o["headers"] = true;
  o["no_responders"] = true;
  return "CONNECT " + json::write(boost::json::value(std::move(o))) + "\r\n";
}

// Turns a command into bytes in out or a mark on the session; nothing is sent here, so a batch of
// commands shares one write.
void Connection::handle_command(Session& s, Command& command) {
  switch (command.kind) {
    case Command::Kind::Publish:
      s.out.append(command.bytes);
      break;
    case Command::Kind::Subscribe: {
      // Before the connection is accepted it goes with the others (on_connected).
      if (!s.connected || s.sent_sids.contains(command.sid)) break;
      std::lock_guard lock(subs_mutex_);
      auto it = subs_.find(command.sid);
      if (it == subs_.end() || it->second.draining) break;
      send_subscribe(s, command.sid, it->second.subject);
      break;
    }
    case Command::Kind::Flush:
      s.out.append("PING\r\n");
      // The Completion waits at the place of its PING. If the session ends first, clearing pongs
      // destroys it and the waiter gets the loss.
      s.pongs.push_back(std::move(command.completion));
      break;
    case Command::Kind::Close:
      s.close_requested = true;
      break;
    case Command::Kind::Wake:
      break;
  }
}

// Both callers hold subs_mutex_, since subject refers to an entry of subs_.
void Connection::send_subscribe(Session& s, std::uint64_t sid, const std::string& subject) {
  s.out.append(encode_subscribe(subject, sid));
  s.out.append("PING\r\n");
  s.pongs.push_back(nullptr);
  // Taken after the push, so the SUB's own PING counts: with 2 PINGs open before it the size is 3,
  // and the third PONG from now confirms it.
  s.unconfirmed.push_back({.sid = sid, .pongs_left = s.pongs.size()});
  s.sent_sids.insert(sid);
}

void Connection::drop_refused_subscription(Session& s) {
  if (s.unconfirmed.empty()) return;
  // The oldest unconfirmed SUB is the one meant: an earlier one would have had its PONG by now,
  // and a later one's refusal comes after this one's answer.
  const std::uint64_t sid = s.unconfirmed.front().sid;
  s.unconfirmed.pop_front();
  // With the sid gone from here, an unsubscribe already waiting sends no UNSUB. The PING stays in
  // pongs, so the counts of the subscriptions behind it still hold.
  s.sent_sids.erase(sid);
  std::lock_guard lock(subs_mutex_);
  auto it = subs_.find(sid);
  if (it == subs_.end()) return;
  // Sent again it would be refused again; where the server closes the connection over it, every
  // reconnection would be lost the same way, with all the other subscriptions.
  logger().warn("the server refused subscription {}: it ends and is not sent again", sid);
  it->second.queue->end();
  subs_.erase(it);
}

void Connection::take_unsubscribes(Session& s) {
  std::vector<std::uint64_t> sids;
  {
    std::lock_guard lock(subs_mutex_);
    sids.swap(pending_unsubscribes_);
  }
  for (auto sid : sids) {
    // A sid never sent in this session has nothing to undo at the server and is passed over.
    if (s.sent_sids.erase(sid)) s.out.append(encode_unsubscribe(sid));
  }
}

void Connection::deliver(Session& s, std::uint64_t sid, Message&& message) {
  // Sids are never reused and a queue that has ended drops what is pushed, so the last queue
  // found stands for its sid: most reads carry the same subscription's messages.
  if (sid != s.last_sid || !s.last_queue) {
    std::lock_guard lock(subs_mutex_);
    auto it = subs_.find(sid);
    if (it == subs_.end()) return;
    s.last_sid = sid;
    s.last_queue = it->second.queue;
  }
  auto& woken = s.woken;
  const SubscriptionQueue::Push pushed = s.last_queue->push(std::move(message), woken);
  if (pushed == SubscriptionQueue::Push::FirstDrop) {
    logger().warn("slow consumer on subscription {}: dropping messages", sid);
    emit(Event{.kind = EventKind::SlowConsumer, .sid = sid});
  }
  // The consumer takes the message before the rest of the read is parsed, as it would if it read
  // the socket itself; no lock is held by then.
  woken.run();
}

// The result is not needed: a full queue holds commands that bring the writer round anyway, and it
// then sends what is in out; a closed one means the loop has ended.
void Connection::wake_writer() { commands_.try_push(Command{}); }

void Connection::emit(Event event) {
  // Held while the callback runs, so callbacks from the run loop and from a drain on another
  // thread never overlap, and drop can wait for one in progress.
  std::lock_guard lock(emit_mutex_);
  if (dropped_ || !options_.event_callback) return;
  try {
    options_.event_callback(std::move(event));
  } catch (...) {
    logger().error("event callback failed: {}", describe(std::current_exception()));
  }
}

void Connection::report_first(Result<> result) {
  std::lock_guard lock(first_mutex_);
  // Called after every accepted connection and from finish; only the first call finds the channel,
  // and with retry none does.
  if (!first_report_) return;
  first_report_->try_send(error_code{}, std::move(result));
  first_report_.reset();
}

void Connection::finish() {
  state_ = ConnectionState::Disconnected;
  ended_ = true;
  // Pending commands are dropped; their completions tell their waiters.
  commands_.close();
  {
    // Comes after the queue has closed. A subscribe that adds its entry once this block is through
    // then fails to push its command and removes the entry itself, so none is left behind without
    // an end.
    std::lock_guard lock(subs_mutex_);
    for (auto& [sid, entry] : subs_) entry.queue->end();
    subs_.clear();
    pending_unsubscribes_.clear();
  }
  report_first(fail("client closed"));
  // A client that gave up, or whose first attempt failed, gets no Closed event unless it was being
  // closed; a dropped one gets none either.
  if (closing_ && !dropped_) emit(Event{.kind = EventKind::Closed});
  {
    // ended_ was set earlier; taking the lock before the notification keeps close_blocking from
    // missing it between testing ended_ and going to sleep.
    std::lock_guard lock(finished_mutex_);
    finished_.cancel();
  }
  finished_cv_.notify_all();
}

asio::awaitable<Result<std::pair<std::uint64_t, std::shared_ptr<SubscriptionQueue>>>>
Connection::subscribe(std::string subject) {
  constexpr const char* CLOSED = "failed to send subscribe: channel closed";
  if (ended_) co_return fail(CLOSED);
  auto queue = std::make_shared<SubscriptionQueue>(options_.subscription_capacity);
  std::uint64_t sid = 0;
  {
    std::lock_guard lock(subs_mutex_);
    sid = next_sid_++;
    // Registered before the command is queued, so the writer finds the entry. If a new connection
    // picks it up first in on_connected, the sid is in sent_sids and the command then does
    // nothing.
    subs_.emplace(sid, SubEntry{.subject = std::move(subject), .queue = queue});
  }
  Command command{.kind = Command::Kind::Subscribe, .sid = sid};
  if (!co_await commands_.push(std::move(command))) {
    std::lock_guard lock(subs_mutex_);
    subs_.erase(sid);
    co_return fail(CLOSED);
  }
  co_return std::make_pair(sid, std::move(queue));
}

void Connection::unsubscribe(std::uint64_t sid) {
  {
    std::lock_guard lock(subs_mutex_);
    auto it = subs_.find(sid);
    if (it == subs_.end()) return;
    it->second.queue->end_and_clear();
    subs_.erase(it);
    pending_unsubscribes_.push_back(sid);
  }
  wake_writer();
}

asio::awaitable<Result<>> Connection::publish(std::string bytes) {
  Command command{.kind = Command::Kind::Publish, .bytes = std::move(bytes)};
  // Success means queued, not sent: while there is no connection the bytes stay in the queue for
  // the next one.
  if (!co_await commands_.push(std::move(command))) {
    co_return fail("failed to send publish: channel closed");
  }
  co_return Result<>{};
}

asio::awaitable<Result<>> Connection::flush() { return flush_within(options_.request_timeout); }

asio::awaitable<Result<>> Connection::flush_within(std::chrono::milliseconds bound) {
  auto executor = co_await asio::this_coro::executor;
  auto answer = std::make_shared<Completion::ResultChannel>(executor, 1);
  Command command{.kind = Command::Kind::Flush};
  command.completion =
      std::make_unique<Completion>(answer, "connection lost before the flush completed");
  // One timer bounds both waits below. Its expiry survives the first race, so with 5 s allowed and
  // 2 s spent on a full queue, the PONG has 3 s left.
  asio::steady_timer timer(executor, bound);
  auto sending = commands_.push(std::move(command));
  auto sent = co_await (std::move(sending) || timer.async_wait(use_tuple));
  if (sent.index() == 1) co_return fail("flush timed out");
  if (!std::get<0>(sent)) co_return fail("failed to send flush: channel closed");
  auto got = co_await (answer->async_receive(use_tuple) || timer.async_wait(use_tuple));
  // The Completion stays with the session and may still answer later; it shares the channel, so
  // that answer has somewhere to go though nobody reads it.
  if (got.index() == 1) co_return fail("flush timed out");
  auto& [ec, result] = std::get<0>(got);
  if (ec) co_return fail("flush failed: " + ec.message());
  co_return std::move(result);
}

asio::awaitable<bool> Connection::wait_finished(Clock::duration bound) {
  if (ended_) co_return true;
  asio::steady_timer timer(co_await asio::this_coro::executor, bound);
  auto waited = co_await (finished_.cancelled() || timer.async_wait(use_tuple));
  co_return waited.index() == 0 || ended_;
}

void Connection::request_close() {
  // Set before the token fires, so a loop woken by it already sees closing_ and does not start
  // another attempt.
  closing_ = true;
  soft_stop_.cancel();
}

asio::awaitable<Result<>> Connection::drain() {
  if (ended_) co_return fail("drain failed: client closed");
  emit(Event{.kind = EventKind::Draining});
  if (state_ != ConnectionState::Connected) {
    // Nothing is in flight to wait for; closing keeps what the subscriptions buffered.
    (void)co_await close();
    co_return fail("drain failed: not connected");
  }
  {
    std::lock_guard lock(subs_mutex_);
    for (auto& [sid, entry] : subs_) {
      if (entry.draining) continue;
      // Keeps handle_command and on_connected from sending a SUB for it, should its command still
      // be queued or the connection be replaced during the drain.
      entry.draining = true;
      pending_unsubscribes_.push_back(sid);
    }
  }
  wake_writer();
  // After the server has answered this PING, nothing more comes for the unsubscribed sids.
  Result<> flushed = co_await flush_within(std::min(options_.request_timeout, options_.close_timeout));
  {
    std::lock_guard lock(subs_mutex_);
    for (auto it = subs_.begin(); it != subs_.end();) {
      if (it->second.draining) {
        it->second.queue->end();
        it = subs_.erase(it);
      } else {
        ++it;
      }
    }
  }
  Result<> closed = co_await close();
  if (!flushed) co_return fail("drain failed: " + flushed.error().message);
  co_return closed;
}

asio::awaitable<Result<>> Connection::close() {
  if (ended_) co_return Result<>{};
  // Ends a reconnect delay, a header callback or a connection attempt under way, so that the loop
  // leaves by itself; a running session goes on until the Close command.
  request_close();
  auto executor = co_await asio::this_coro::executor;
  const auto deadline = Clock::now() + options_.close_timeout;
  {
    // Queued behind what is already queued, so that goes out first.
    asio::steady_timer timer(executor, deadline);
    Command command{.kind = Command::Kind::Close};
    auto sending = commands_.push(std::move(command));
    (void)co_await (std::move(sending) || timer.async_wait(use_tuple));
  }
  if (co_await wait_finished(deadline - Clock::now())) co_return Result<>{};
  hard_stop_.cancel();
  // The cut gets another close_timeout to take effect: with 5 s set, the call lasts about 10 s at
  // most, and it fails even if the loop has ended by then.
  co_await wait_finished(options_.close_timeout);
  co_return fail("close timed out: connection cut");
}

// Spawned on its own, as close_blocking's thread cannot await a push that may wait for room; the
// shared pointer keeps the connection until then.
asio::awaitable<void> Connection::send_close(std::shared_ptr<Connection> self) {
  Command command{.kind = Command::Kind::Close};
  (void)co_await self->commands_.push(std::move(command));
}

void Connection::close_blocking(std::chrono::milliseconds timeout) {
  runtime::detail::require_off_runtime("close_blocking");
  if (ended_) return;
  const auto start = Clock::now();
  request_close();
  runtime::spawn(send_close(shared_from_this()));
  std::unique_lock lock(finished_mutex_);
  // Most of the bound goes to the orderly close; the rest to cutting the connection.
  if (finished_cv_.wait_until(lock, start + timeout * 3 / 4, [this] { return ended_.load(); })) {
    return;
  }
  hard_stop_.cancel();
  finished_cv_.wait_until(lock, start + timeout, [this] { return ended_.load(); });
}

void Connection::drop() {
  {
    // Waits for a callback in progress: once the last handle is gone the callback has returned
    // and is not called again.
    std::lock_guard lock(emit_mutex_);
    dropped_ = true;
  }
  // Unlike close, this queues no Close command: the soft stop ends waits between sessions and
  // attempts under way, the hard stop a running session, and finish raises no event because
  // dropped_ is set.
  closing_ = true;
  soft_stop_.cancel();
  hard_stop_.cancel();
}

}  // namespace kovraplus::stream::nats::detail
