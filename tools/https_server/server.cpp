#include "https_server/server.h"

#include <sys/ioctl.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <condition_variable>
#include <list>
#include <map>
#include <mutex>
#include <thread>

namespace kovraplus::https {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;
using Stream = beast::ssl_stream<beast::tcp_stream>;

// Bounds async_shutdown(), which otherwise waits for the peer's own close_notify for as long as
// the peer keeps silent.
constexpr auto CLOSE_NOTIFY_TIMEOUT = std::chrono::seconds(2);
// A request over this limit or the next makes the Beast read fail, and serve() then ends the
// connection without an answer.
constexpr std::size_t HEADER_LIMIT = 64 * 1024;
constexpr std::size_t BODY_LIMIT = 64 * 1024 * 1024;
// Before a reset, wait up to this long (in steps) for the peer to acknowledge what was written, so
// that the RST does not discard the bytes the answer promised.
constexpr auto RESET_DRAIN_STEP = std::chrono::milliseconds(2);
// 500 steps of 2 ms keep drain() to about one second.
constexpr int RESET_DRAIN_STEPS = 500;

bool iequals(std::string_view a, std::string_view b) {
  return beast::iequals(a, b);
}

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Yields the first match only; later headers of the same name are not seen.
HeaderList::const_iterator find_header(const HeaderList& headers, std::string_view name) {
  return std::find_if(headers.begin(), headers.end(), [&](const auto& h) { return iequals(h.first, name); });
}

bool has_header(const HeaderList& headers, std::string_view name) {
  return find_header(headers, name) != headers.end();
}

// Codes Beast has no name for get the placeholder "Status", so a test can still send them.
std::string reason_phrase(unsigned status) {
  const http::status known = http::int_to_status(status);
  if (known == http::status::unknown) return "Status";
  return std::string(http::obsolete_reason(known));
}

// HTTP gives 1xx, 204 and 304 answers no body; bytes sent after such a head would be read as the
// start of the next answer.
bool body_allowed(unsigned status) {
  return status >= 200 && status != 204 && status != 304;
}

// Headers go out in list order exactly as given, duplicates included.
std::string format_head(const Response& r) {
  std::string head = "HTTP/1.1 " + std::to_string(r.status) + " " + reason_phrase(r.status) + "\r\n";
  for (const auto& [name, value] : r.headers) head += name + ": " + value + "\r\n";
  // The length is that of the whole body, even when respond() sends less: a 100-byte body with
  // stall_after 10 still announces 100, so the client knows that bytes are missing. A HEAD answer
  // announces it too.
  if (r.content_length && body_allowed(r.status) && !has_header(r.headers, "Content-Length") &&
      !has_header(r.headers, "Transfer-Encoding")) {
    head += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
  }
  head += "\r\n";
  return head;
}

// Compares the whole value, so a list such as "close, x" does not count.
bool asks_to_close(const Response& r) {
  auto it = find_header(r.headers, "Connection");
  return it != r.headers.end() && iequals(it->second, "close");
}

Response with_content_type(unsigned status, std::string body, std::string content_type) {
  Response r;
  r.status = status;
  r.headers.emplace_back("Content-Type", std::move(content_type));
  r.body = std::move(body);
  return r;
}

using RouteKey = std::pair<std::string, std::string>;  // method, path

// Holds either a list of responses or a handler. Without a handler the list must not be empty,
// because answer() computes size() - 1.
struct Route {
  std::vector<Response> responses;
  std::size_t next = 0;
  Handler handler;
};

// A barrier: `remaining` counts the requests still to come, and `gate` stays null until one has to
// wait.
struct Hold {
  std::size_t remaining = 0;
  std::shared_ptr<asio::steady_timer> gate;  // made and used on the I/O thread only
};

}  // namespace

// The I/O thread uses this object through plain pointers and references, so the thread must be
// joined before the object is destroyed.
struct Server::Impl {
  // Shared with the test threads, under `mutex`.
  mutable std::mutex mutex;
  // Signalled for each arriving request and by stop(); waiters recheck their own condition.
  mutable std::condition_variable changed;
  std::map<RouteKey, Route> routes;
  std::map<RouteKey, Handler> prefix_routes;
  std::map<RouteKey, Hold> holds;
  // Arrivals at barriers since the last hold() on any route, including the request that fills a
  // barrier. release() leaves it as it is.
  std::size_t held = 0;
  // An entry with an empty function still withholds the answer; it merely has nobody to tell.
  std::map<RouteKey, std::function<void()>> held_answers;
  std::vector<Request> recorded;
  Handler unrouted;
  std::atomic<std::size_t> accepted{0};
  std::atomic<bool> stopping{false};
  const bool record_requests;
  const std::chrono::milliseconds handshake_timeout;

  // Separate from `mutex` because stop() keeps it while joining, and the I/O thread may need
  // `mutex` to finish.
  std::mutex stop_mutex;
  bool stopped = false;

  // I/O thread only. A closer per live connection, so that stop() can end every wait.
  std::list<std::function<void()>> closers;

  // Declared after the state above: pending coroutine frames, destroyed with the context, still
  // find it alive.
  asio::io_context io{1};
  ssl::context tls{ssl::context::tls_server};
  tcp::acceptor acceptor{io};
  // Written before the thread starts and not changed afterwards, so it is read without the lock.
  std::uint16_t port = 0;
  std::thread thread;

  // Bad PEM data or a port in use throws from here. The thread is started last, so a failed
  // construction leaves none to join.
  explicit Impl(const ServerSettings& settings)
      : record_requests(settings.record_requests), handshake_timeout(settings.handshake_timeout) {
    tls.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                    ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
    tls.use_certificate_chain(asio::buffer(settings.certificate_chain_pem));
    tls.use_private_key(asio::buffer(settings.private_key_pem), ssl::context::pem);

    const tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), settings.port);
    acceptor.open(endpoint.protocol());
    acceptor.set_option(tcp::acceptor::reuse_address(true));
    acceptor.bind(endpoint);
    acceptor.listen(asio::socket_base::max_listen_connections);
    // With port 0 in the settings the system picks a free one, known only after bind.
    port = acceptor.local_endpoint().port();

    // Queued before run(), which returns as soon as it has no work; the pending accept keeps it
    // going.
    asio::co_spawn(io, accept_loop(), asio::detached);
    thread = std::thread([this] { io.run(); });
  }

  void notify() {
    // `stopping` changes outside the mutex. Taking the lock here keeps the signal from falling
    // between a waiter's check and its sleep, where it would be lost until the timeout.
    std::lock_guard lock(mutex);
    changed.notify_all();
  }

  // I/O thread.
  void shutdown() {
    // Ends everything the context waits for, so that io.run() returns and the thread can be
    // joined.
    error_code ec;
    acceptor.close(ec);
    // Closing only queues the completions of the aborted operations, so no session resumes and
    // erases its list entry during this loop.
    for (auto& close : closers) close();
    std::map<RouteKey, Hold> ending;
    {
      std::lock_guard lock(mutex);
      ending.swap(holds);
    }
    for (auto& [key, hold] : ending) {
      if (hold.gate) hold.gate->cancel();
    }
  }

  asio::awaitable<void> accept_loop() {
    asio::steady_timer backoff(io);
    for (;;) {
      error_code ec;
      tcp::socket socket = co_await acceptor.async_accept(asio::redirect_error(asio::use_awaitable, ec));
      // Tested before `ec`, since closing the acceptor in shutdown() also arrives here as an
      // error.
      if (stopping) co_return;
      if (ec) {
        // Out of descriptors or similar: try again shortly rather than spin.
        backoff.expires_after(std::chrono::milliseconds(10));
        co_await backoff.async_wait(asio::redirect_error(asio::use_awaitable, ec));
        continue;
      }
      // Counted before the TLS handshake, so connections whose handshake fails are included.
      ++accepted;
      // Without it the session ticket and the answer that follows it wait for the peer's delayed ACK.
      socket.set_option(tcp::no_delay(true), ec);
      asio::co_spawn(io, session(std::move(socket)), asio::detached);
    }
  }

  // Records the request; the waiting room for held ones. I/O thread.
  std::shared_ptr<asio::steady_timer> arrive(const Request& request) {
    // With hold(…, 3) the first two requests lower `remaining` to 2 and 1 and get the gate. The
    // third lowers it to 0, removes the barrier, wakes both and passes without waiting. With 1 no
    // gate is ever made.
    std::shared_ptr<asio::steady_timer> filled;
    {
      std::lock_guard lock(mutex);
      if (record_requests) recorded.push_back(request);
      changed.notify_all();
      auto it = holds.find({request.method, request.path()});
      if (it == holds.end()) return nullptr;
      ++held;
      Hold& hold = it->second;
      if (--hold.remaining > 0) {
        // All waiters share one timer that does not expire by itself, so a single cancel() lets
        // them all go.
        if (!hold.gate)
          hold.gate = std::make_shared<asio::steady_timer>(io, asio::steady_timer::time_point::max());
        return hold.gate;
      }
      // The barrier is gone before its waiters wake, so later requests to this path pass freely.
      filled = std::move(hold.gate);
      holds.erase(it);
    }
    if (filled) filled->cancel();
    return nullptr;
  }

  // What to call when the request's answer is to be held; nothing when it goes out.
  std::optional<std::function<void()>> answer_held(const Request& request) {
    // Returns a copy, so that the caller can run the function without holding the mutex.
    std::lock_guard lock(mutex);
    auto it = held_answers.find({request.method, request.path()});
    if (it == held_answers.end()) return std::nullopt;
    return it->second;
  }

  // An exact route wins, then the longest matching prefix for the method, then the unrouted
  // handler, then a 404. The handler is copied and called after the lock is released, so it may
  // itself change routes or read requests() without deadlock.
  Response answer(const Request& request) {
    Handler handler;
    {
      std::lock_guard lock(mutex);
      const std::string path = request.path();
      auto it = routes.find({request.method, path});
      if (it != routes.end()) {
        Route& route = it->second;
        if (!route.handler) {
          // The last response repeats: with two, `next` runs 0, 1, 2 and `i` runs 0, 1, 1.
          const std::size_t i = std::min(route.next, route.responses.size() - 1);
          if (route.next < route.responses.size()) ++route.next;
          return route.responses[i];
        }
        handler = route.handler;
      } else {
        std::size_t longest = 0;
        // For "/api/x", the prefix "/api/" beats "/a". Comparing with >= lets an empty prefix of
        // length 0 match as a catch-all.
        for (const auto& [key, prefix_handler] : prefix_routes) {
          if (key.first == request.method && path.starts_with(key.second) && key.second.size() >= longest) {
            handler = prefix_handler;
            longest = key.second.size();
          }
        }
        if (!handler) handler = unrouted;
        if (!handler) return Response::text(404, "no route");
      }
    }
    return call_handler(handler, request);
  }

  // Turns an exception into a 500 answer that shows the test what was thrown, where it would
  // otherwise just cut the connection.
  static Response call_handler(const Handler& handler,
                                   const Request& request) {
    try {
      return handler(request);
    } catch (const std::exception& e) {
      return Response::text(500, std::string("handler threw: ") + e.what());
    } catch (...) {
      return Response::text(500, "handler threw");
    }
  }

  // Waits until the peer has acknowledged every byte written, or the steps run out.
  asio::awaitable<void> drain(Stream& stream, asio::steady_timer& timer) {
    auto& socket = beast::get_lowest_layer(stream).socket();
    for (int step = 0; step < RESET_DRAIN_STEPS && !stopping; ++step) {
      int pending = 0;
      // TIOCOUTQ gives the bytes still in the socket's send queue, which for TCP include those not
      // yet acknowledged. A failing call ends the wait as well.
      if (::ioctl(socket.native_handle(), TIOCOUTQ, &pending) != 0 || pending <= 0) co_return;
      timer.expires_after(RESET_DRAIN_STEP);
      error_code ec;
      co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    }
  }

  // What serve() does next: read another request, end TLS properly, or leave without a
  // close_notify.
  enum class After { KeepOpen, Close, Drop };

  asio::awaitable<After> respond(Stream& stream, asio::steady_timer& timer, const Response& response,
                                 bool head_only, bool keep_alive) {
    error_code ec;
    if (response.delay_before_head.count() > 0) {
      timer.expires_after(response.delay_before_head);
      co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
      if (stopping) co_return After::Drop;
    }
    std::string out = format_head(response);
    std::string_view body = response.body;
    if (head_only || !body_allowed(response.status)) body = {};
    // The smaller limit wins: a 100-byte body with stall_after 40 and reset_after 10 sends 10
    // bytes. With both set the answer then stalls and the reset is not reached.
    std::size_t sent = body.size();
    if (response.stall_after) sent = std::min(sent, *response.stall_after);
    if (response.reset_after) sent = std::min(sent, *response.reset_after);
    out += body.substr(0, sent);
    co_await asio::async_write(stream, asio::buffer(out), asio::redirect_error(asio::use_awaitable, ec));
    if (ec || stopping) co_return After::Drop;

    if (response.stall_after) {
      // Only the session's closer cancels this wait, so the connection stays open and silent until
      // stop().
      timer.expires_at(asio::steady_timer::time_point::max());
      co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
      co_return After::Drop;
    }
    if (response.reset_after) {
      co_await drain(stream, timer);
      auto& socket = beast::get_lowest_layer(stream).socket();
      // Lingering for zero seconds makes close() send a RST instead of the normal FIN.
      socket.set_option(asio::socket_base::linger(true, 0), ec);
      socket.close(ec);
      co_return After::Drop;
    }
    // Without an announced length the client may need the end of the connection to tell where the
    // body ends, so it cannot be reused.
    if (!keep_alive || !response.content_length || asks_to_close(response)) co_return After::Close;
    co_return After::KeepOpen;
  }

  asio::awaitable<void> session(tcp::socket socket) {
    Stream stream(std::move(socket), tls);
    asio::steady_timer timer(io);
    // Refers to this coroutine's locals, so the entry must leave the list before they are
    // destroyed.
    auto closer = closers.insert(closers.end(), [&] {
      beast::get_lowest_layer(stream).close();
      timer.cancel();
    });
    // Declared after `stream` and `timer` and so destroyed before them, on every way out,
    // including when the context destroys a suspended coroutine.
    struct Unregister {
      std::list<std::function<void()>>& list;
      std::list<std::function<void()>>::iterator it;
      ~Unregister() { list.erase(it); }
    } unregister{closers, closer};
    // Checked after registering: if shutdown() has already gone through the closers, nothing else
    // would end this session.
    if (stopping) co_return;

    try {
      co_await serve(stream, timer);
    } catch (const std::exception&) {
      // A broken connection ends only itself.
    }
    beast::get_lowest_layer(stream).close();
  }

  asio::awaitable<void> serve(Stream& stream, asio::steady_timer& timer) {
    error_code ec;
    auto& tcp_stream = beast::get_lowest_layer(stream);
    tcp_stream.expires_after(handshake_timeout);
    co_await stream.async_handshake(ssl::stream_base::server, asio::redirect_error(asio::use_awaitable, ec));
    if (ec || stopping) co_return;

    // Lives across requests because a read may already take in bytes of the next one. The parser,
    // by contrast, handles a single message and is made anew each time.
    beast::flat_buffer buffer;
    for (;;) {
      // Lifts the handshake deadline, which would otherwise cut off slow requests and idle
      // connections.
      tcp_stream.expires_never();
      http::request_parser<http::string_body> parser;
      parser.header_limit(HEADER_LIMIT);
      parser.body_limit(BODY_LIMIT);
      // The header is read by itself because a client that sent "Expect: 100-continue" may hold
      // back the body until it gets the interim answer below.
      co_await http::async_read_header(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
      if (ec || stopping) co_return;
      if (auto expect = parser.get().find(http::field::expect);
          expect != parser.get().end() && iequals(expect->value(), "100-continue")) {
        static constexpr std::string_view CONTINUE = "HTTP/1.1 100 Continue\r\n\r\n";
        co_await asio::async_write(stream, asio::buffer(CONTINUE),
                                   asio::redirect_error(asio::use_awaitable, ec));
        if (ec || stopping) co_return;
      }
      co_await http::async_read(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
      if (ec || stopping) co_return;

      const auto& message = parser.get();
      Request request;
      request.method = std::string(message.method_string());
      request.target = std::string(message.target());
      // Beast keeps each field's name as it was written, and the fields in arrival order.
      for (const auto& field : message) {
        request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
      }
      request.body = message.body();
      const bool keep_alive = message.keep_alive();

      // Nothing suspends between getting the gate and waiting on it. Cancels run on this same
      // thread, so none can slip in between and be missed. The shared pointer keeps the timer
      // alive after its barrier is erased.
      if (auto gate = arrive(request)) {
        co_await gate->async_wait(asio::redirect_error(asio::use_awaitable, ec));
      }
      if (stopping) co_return;

      // Runs even if the answer is then withheld: the handler has been called, or the sequence has
      // moved on, before `on_held` is told.
      const Response response = answer(request);
      if (auto on_held = answer_held(request)) {
        if (*on_held) (*on_held)();
        timer.expires_at(asio::steady_timer::time_point::max());
        co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
        co_return;
      }
      const After after = co_await respond(stream, timer, response, request.method == "HEAD", keep_alive);
      if (after == After::Drop || stopping) co_return;
      if (after == After::Close) {
        // close_notify, so that a body that ends with the connection is seen as complete.
        tcp_stream.expires_after(CLOSE_NOTIFY_TIMEOUT);
        co_await stream.async_shutdown(asio::redirect_error(asio::use_awaitable, ec));
        co_return;
      }
    }
  }
};

Response Response::json(unsigned status, std::string body) {
  return with_content_type(status, std::move(body), "application/json");
}

Response Response::text(unsigned status, std::string body, std::string content_type) {
  return with_content_type(status, std::move(body), std::move(content_type));
}

Response Response::html(unsigned status, std::string body) {
  return with_content_type(status, std::move(body), "text/html; charset=utf-8");
}

Response Response::redirect(unsigned status, std::string location) {
  Response r;
  r.status = status;
  r.headers.emplace_back("Location", std::move(location));
  return r;
}

// A missing header gives nullopt, one with an empty value an empty string.
std::optional<std::string> Request::header(std::string_view name) const {
  auto it = find_header(headers, name);
  if (it == headers.end()) return std::nullopt;
  return it->second;
}

// "/a?b=1" gives "/a". Without a '?' find() returns npos and the whole target is kept. Percent
// escapes are not decoded.
std::string Request::path() const {
  return target.substr(0, target.find('?'));
}

Server::Server(const ServerSettings& settings) : impl_(std::make_unique<Impl>(settings)) {}

Server::~Server() {
  stop();
}

std::uint16_t Server::port() const {
  return impl_->port;
}

std::string Server::base() const {
  return "https://127.0.0.1:" + std::to_string(impl_->port);
}

void Server::on(std::string method, std::string path, Response response) {
  on_sequence(std::move(method), std::move(path), {std::move(response)});
}

// Replacing a route starts its sequence afresh. An empty list removes the route, which also keeps
// empty lists away from answer().
void Server::on_sequence(std::string method, std::string path, std::vector<Response> responses) {
  std::lock_guard lock(impl_->mutex);
  RouteKey key{std::move(method), std::move(path)};
  if (responses.empty()) {
    impl_->routes.erase(key);
    return;
  }
  impl_->routes[std::move(key)] = Route{std::move(responses), 0, nullptr};
}

// Shares the map with on_sequence(), so the later call for a method and path replaces the earlier
// one.
void Server::on_handler(std::string method, std::string path,
                             Handler handler) {
  std::lock_guard lock(impl_->mutex);
  RouteKey key{std::move(method), std::move(path)};
  if (!handler) {
    impl_->routes.erase(key);
    return;
  }
  impl_->routes[std::move(key)] = Route{{}, 0, std::move(handler)};
}

// The prefix is compared as plain text: "/api" also matches "/apix".
void Server::on_prefix_handler(std::string method, std::string prefix,
                                    Handler handler) {
  std::lock_guard lock(impl_->mutex);
  RouteKey key{std::move(method), std::move(prefix)};
  if (!handler) {
    impl_->prefix_routes.erase(key);
    return;
  }
  impl_->prefix_routes[std::move(key)] = std::move(handler);
}

void Server::on_unrouted(Handler handler) {
  std::lock_guard lock(impl_->mutex);
  impl_->unrouted = std::move(handler);
}

// Makes the next `n` requests to this route wait for one another; 0 just removes the barrier. The
// arrival count restarts for all routes, so wait_held() refers to the latest hold().
void Server::hold(std::string method, std::string path, std::size_t n) {
  std::shared_ptr<asio::steady_timer> replaced;
  {
    std::lock_guard lock(impl_->mutex);
    impl_->held = 0;
    RouteKey key{std::move(method), std::move(path)};
    if (auto it = impl_->holds.find(key); it != impl_->holds.end()) {
      replaced = std::move(it->second.gate);
      impl_->holds.erase(it);
    }
    if (n > 0) impl_->holds[std::move(key)] = Hold{n, nullptr};
  }
  // Requests waiting at the barrier that this one replaces go on.
  if (replaced) asio::post(impl_->io, [replaced] { replaced->cancel(); });
}

// stop() also ends the wait, so the count is tested again: the result is true only if `n` requests
// arrived.
bool Server::wait_held(std::size_t n, std::chrono::milliseconds timeout) {
  std::unique_lock lock(impl_->mutex);
  return impl_->changed.wait_for(lock, timeout, [&] { return impl_->held >= n || impl_->stopping; }) &&
         impl_->held >= n;
}

// Lets waiting requests go on before their barriers are full. The timers are not thread-safe, so
// they are cancelled on the I/O thread.
void Server::release() {
  std::map<RouteKey, Hold> ending;
  {
    std::lock_guard lock(impl_->mutex);
    ending.swap(impl_->holds);
  }
  if (ending.empty()) return;
  asio::post(impl_->io, [ending = std::move(ending)] {
    for (const auto& [key, hold] : ending) {
      if (hold.gate) hold.gate->cancel();
    }
  });
}

// Stays in force for the server's lifetime. `on_held` runs on the I/O thread, without the mutex.
void Server::hold_answers(std::string method, std::string path, std::function<void()> on_held) {
  std::lock_guard lock(impl_->mutex);
  impl_->held_answers[{std::move(method), std::move(path)}] = std::move(on_held);
}

std::vector<Request> Server::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->recorded;
}

// With `record_requests` off nothing is recorded, so waiting for one or more requests returns
// false at the timeout or on stop().
bool Server::wait_for_requests(std::size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->changed.wait_for(lock, timeout, [&] {
    return impl_->recorded.size() >= n || impl_->stopping;
  }) && impl_->recorded.size() >= n;
}

std::size_t Server::connections_accepted() const {
  return impl_->accepted;
}

// Not to be called from a handler or `on_held`, since the I/O thread cannot join itself. A second
// caller blocks on `stop_mutex` until the first has joined, then returns.
void Server::stop() {
  std::lock_guard stop_lock(impl_->stop_mutex);
  if (impl_->stopped) return;
  impl_->stopped = true;
  // Set before the closers run, because the coroutines they wake check this flag to decide whether
  // to leave.
  impl_->stopping = true;
  impl_->notify();
  asio::post(impl_->io, [impl = impl_.get()] { impl->shutdown(); });
  if (impl_->thread.joinable()) impl_->thread.join();
}

}  // namespace kovraplus::https
