/*
 * Serves the application's content to a browser over HTTP on the loopback address and carries the
 * page's calls, their answers and events over a WebSocket on the same port. One io thread runs the
 * accept loops and the connection coroutines, while scheme handlers and invocations are posted to
 * the main thread and answer through Shared::dispatch. A page loads first with the token in its
 * query, receives it as a cookie for later requests, and gives it in the query again to open its
 * socket. With a framed scheme configured, a second port with its own token serves that scheme.
 * Ports and tokens are settled before the io thread starts, and the destructor joins that thread.
 */
#include "framework/loopback/loopback_transport.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/json/value.hpp>
#include <boost/url/parse.hpp>

#include <array>
#include <cerrno>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "common/cloexec.h"
#include "framework/app_inner.h"
#include "framework/invocation.h"
#include "json/json.h"
#include "log/log.h"

namespace kovraplus::framework::loopback {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

namespace {

// Awaited operations return their error code as the first tuple element instead of throwing, so
// the loops below can test it and end quietly.
constexpr auto use_tuple = net::as_tuple(net::use_awaitable);
constexpr std::size_t TOKEN_BYTES = 32;
constexpr std::string_view DEFAULT_LABEL = "main";

spdlog::logger& loopback_log() {
  return log::get("kovraplus::framework");
}

// The token is hex, two characters per byte (64 in all), so it needs no escaping in a query or a
// cookie. When no randomness can be had this fails rather than going on with the zeroed array.
Result<std::string> draw_token() {
  std::array<unsigned char, TOKEN_BYTES> random{};
  if (RAND_bytes(random.data(), static_cast<int>(random.size())) != 1) {
    return fail("cannot draw the loopback transport's token");
  }
  static constexpr char HEX[] = "0123456789abcdef";
  std::string token;
  for (unsigned char b : random) {
    // High half first: the byte 0x3c becomes "3c".
    token += HEX[b >> 4];
    token += HEX[b & 15];
  }
  // A plain memset of an array about to go out of scope may be optimized away; this call is not.
  OPENSSL_cleanse(random.data(), random.size());
  return token;
}

// The sizes are compared first because CRYPTO_memcmp reads token.size() bytes from both sides. Its
// running time does not depend on where the first difference lies.
bool same_token(std::string_view given, const std::string& token) {
  return given.size() == token.size() && CRYPTO_memcmp(given.data(), token.data(), token.size()) == 0;
}

// A page of the transport as a window: it has a label, and the address of the page it shows, on the
// application's own origin (it is served the application's own content, behind the token). There
// is no native window to act on.
class PageWindow final : public Window {
 public:
  explicit PageWindow(std::string label) : label_(std::move(label)) {}
  const std::string& label() const override { return label_; }
  Result<> set_title(const std::string& title) override {
    title_ = title;
    return {};
  }
  std::string title() const override { return title_; }
  // The root address whatever path the browser asked for; the transport does not track it here.
  std::string url() const override { return std::string(ASSET_ORIGIN) + "/"; }
  void show() override {}
  void hide() override {}
  void set_focus() override {}
  void minimize() override {}
  void maximize() override {}
  void unmaximize() override {}
  bool is_maximized() const override { return false; }
  void set_fullscreen(bool) override {}
  bool is_fullscreen() const override { return false; }
  void set_inner_size(LogicalSize) override {}
  LogicalSize inner_size() const override { return {}; }
  void center() override {}
  void start_dragging() override {}
  void reload() override {}
  // Events reach the page over its socket; it runs no script the core would send it.
  void eval(const std::string&) override {}
  void set_min_inner_size(std::optional<LogicalSize>) override {}
  void set_decorations(bool) override {}
  bool is_minimized() const override { return false; }
  double scale_factor() const override { return 1.0; }
  std::optional<Monitor> current_monitor() const override { return std::nullopt; }
  std::vector<Monitor> available_monitors() const override { return {}; }
  // Calls done before returning, on the caller's thread.
  void clear_browsing_data(std::function<void(Result<>)> done) override {
    done(fail("a page of the loopback transport keeps its data in its browser"));
  }
  void close() override {}
  void destroy() override {}

 private:
  std::string label_, title_;
};

// Shared lists connections and Connection holds Shared, so one of them has to be declared ahead.
class Connection;

// What the io thread, the main thread and answering threads share.
struct Shared {
  Shared(App app_in, LoopbackConfig config_in)
      : app(std::move(app_in)),
        config(std::move(config_in)),
        work(net::make_work_guard(ioc)),
        acceptor(ioc),
        scheme_acceptor(ioc) {}

  App app;
  LoopbackConfig config;
  // Declared before work and the acceptors: they are built on it, and members are destroyed in
  // reverse order, so they go before it does.
  net::io_context ioc;
  // Keeps ioc.run() from returning while nothing is pending. The transport's destructor releases
  // it so that the io thread can end.
  net::executor_work_guard<net::io_context::executor_type> work;
  tcp::acceptor acceptor;
  // Both tokens and both ports are written in start() before the io thread exists and are not
  // changed afterwards, so they are read without the mutex.
  std::string token;
  std::uint16_t port = 0;
  // The framed scheme's port and its own token.
  tcp::acceptor scheme_acceptor;
  std::string scheme_token;
  // Stays 0 when no framed scheme is served; the code below uses that as the test for whether
  // there is one.
  std::uint16_t scheme_port = 0;

  std::string scheme_origin() const { return "http://127.0.0.1:" + std::to_string(scheme_port); }

  // Guards open, connections and each connection's page_. It is not recursive, so nothing that
  // holds it may call dispatch() or Connection::send().
  std::mutex mutex;
  bool open = true;  // false once the transport is closing
  // Weak, because a connection belongs to its own coroutine and pending operations. Expired
  // entries are dropped when the next connection is accepted.
  std::vector<std::weak_ptr<Connection>> connections;

  // Any thread. Runs fn on the io thread, unless the transport is closing.
  void dispatch(std::function<void()> fn) {
    // The lock spans both the test and the post, so the destructor cannot clear open between them:
    // whatever is posted here is queued ahead of its closing job. net::post does not run fn inside
    // this call, so fn may itself take the mutex.
    std::lock_guard lock(mutex);
    if (open) net::post(ioc, std::move(fn));
  }
};

// Which port a connection came in on.
enum class Side { Page, Frames };

// One TCP connection: HTTP requests, then possibly the WebSocket of a page; or, on the framed
// scheme's port, HTTP requests only. io thread only, except label() and send().
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(tcp::socket socket, std::shared_ptr<Shared> shared, Side side)
      : shared_(std::move(shared)), stream_(std::move(socket)), side_(side) {}

  net::awaitable<void> run();
  // Any thread: queues a text message to the page.
  void send(std::string text) {
    // The captured shared_from_this() keeps the connection alive until the io thread has run
    // enqueue(), the one place where outbox_ grows.
    shared_->dispatch(
        [self = shared_from_this(), text = std::move(text)]() mutable { self->enqueue(std::move(text)); });
  }
  // Ends the connection at once.
  void shut() {
    // Pending operations on the socket finish with an error, which ends the coroutine waiting on
    // them. The close's own error has no use here.
    beast::error_code ec;
    stream_.socket().close(ec);
  }
  // Other threads must hold shared_->mutex to call this, since run_page() changes page_ under it.
  bool is_page() const { return page_; }
  const std::string& label() const { return label_; }

 private:
  using Request = http::request<http::string_body>;
  using Response = http::response<http::string_body>;

  net::awaitable<Response> answer(const Request& request);
  net::awaitable<Response> answer_frame(const Request& request);
  Response scheme_origins(unsigned version) const;
  net::awaitable<SchemeResponse> serve_on_main(std::string scheme, SchemeRequest request);
  bool host_allowed(const Request& request) const;
  bool origin_allowed(const Request& request) const;
  net::awaitable<void> run_page(Request request);
  bool take_message(std::string_view text);
  void evaluate_in_window(std::int64_t call, std::string script);
  InvokeResolver resolver_for(std::int64_t call);
  void enqueue(std::string text);
  void write_next();
  void end_page();

  std::shared_ptr<Shared> shared_;
  beast::tcp_stream stream_;
  Side side_;
  // Empty until the connection is upgraded. It refers to stream_, so it has to stay declared after
  // it and be destroyed first.
  std::optional<websocket::stream<beast::tcp_stream&>> ws_;
  bool page_ = false;  // set before label_ is read elsewhere
  // Written once in run_page(), before page_ turns true under the mutex, so a thread that saw
  // page_ true may read it without the lock.
  std::string label_;
  std::shared_ptr<PageWindow> window_;
  // While writing_ is true the front element is the buffer of the write in flight. A deque fits
  // because push_back leaves references to existing elements valid.
  std::deque<std::string> outbox_;
  // A WebSocket stream allows one outstanding write at a time; this flag makes later messages wait
  // in outbox_.
  bool writing_ = false;
  // Set by end_page() and not cleared again. From then on incoming messages are ignored and
  // outgoing ones dropped.
  bool ending_ = false;
};

http::response<http::string_body> plain(unsigned status, unsigned version, std::string text) {
  http::response<http::string_body> res{static_cast<http::status>(status), version};
  res.set(http::field::content_type, "text/plain; charset=utf-8");
  res.body() = std::move(text);
  res.prepare_payload();
  return res;
}

// The query parameter `name` of a request target, decoded; nullopt when absent or unreadable.
std::optional<std::string> query_param(std::string_view target, std::string_view name) {
  // Takes targets of the form "/path?query"; an absolute URL or "*" fails to parse and counts as
  // absent. With a repeated parameter the first one is used.
  auto url = boost::urls::parse_origin_form(target);
  if (!url) return std::nullopt;
  auto params = url->params();
  auto it = params.find(name);
  if (it == params.end()) return std::nullopt;
  return std::string((*it).value);
}

// The path as sent, with no percent-decoding: "/a/b?x=1" gives "/a/b". Without a "?" or "#", end
// is npos and the whole target is returned.
std::string request_path(std::string_view target) {
  auto end = target.find_first_of("?#");
  return std::string(target.substr(0, end));
}

// Returns the first match as a view into header, so the header must outlive the result. Looking
// for "t" in "a=1; t=xyz" skips "a=1", strips the space and returns "xyz"; an entry "t=" gives an
// empty view, not nullopt.
std::optional<std::string_view> cookie(std::string_view header, std::string_view name) {
  while (!header.empty()) {
    auto end = header.find(';');
    std::string_view item = header.substr(0, end);
    // Steps past the item and its semicolon. The last item leaves header empty, which ends the
    // loop.
    header = end == std::string_view::npos ? std::string_view() : header.substr(end + 1);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    // The size test comes first so that item[name.size()] exists. Requiring "=" at that place
    // keeps a longer cookie name with the same beginning from matching.
    if (item.size() > name.size() && item.starts_with(name) && item[name.size()] == '=') {
      return item.substr(name.size() + 1);
    }
  }
  return std::nullopt;
}

// Headers of one hop, which the transport answers for itself.
bool is_hop_header(std::string_view name) {
  for (std::string_view hop : {"connection", "keep-alive", "proxy-connection", "te", "trailer", "transfer-encoding",
                               "upgrade", "host"}) {
    if (beast::iequals(name, hop)) return true;
  }
  return false;
}

bool is_our_cookie(std::string_view name) {
  // Browsers do not separate cookies by port, so each port may be sent the cookie of the other;
  // both names have to be recognized.
  return name == TOKEN_COOKIE || name == SCHEME_TOKEN_COOKIE;
}

// A Cookie header without the transport's own cookies.
std::string without_our_cookies(std::string_view header) {
  // The kept items are joined again with "; ": from "a=1; X=s; b=2", where X is one of ours, comes
  // "a=1; b=2". If nothing is left the result is empty and the caller drops the header.
  std::string out;
  while (!header.empty()) {
    auto end = header.find(';');
    std::string_view item = header.substr(0, end);
    header = end == std::string_view::npos ? std::string_view() : header.substr(end + 1);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    if (item.empty() || is_our_cookie(item.substr(0, item.find('=')))) continue;
    if (!out.empty()) out += "; ";
    out += item;
  }
  return out;
}

// A Set-Cookie value that would replace one of the transport's cookies.
bool names_our_cookie(std::string_view set_cookie) {
  // Blanks around the name are trimmed below because a browser ignores them too, so " X =1" would
  // still replace cookie X.
  std::string_view name = set_cookie.substr(0, set_cookie.find('='));
  while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return is_our_cookie(name);
}

// The page's policy for the transport: its frame-src directive (if it has one) also admits the
// framed scheme's port, and its connect-src the transport itself (the page asks it for that port).
std::string loopback_policy(std::string_view policy, const std::string& frames_origin) {
  // Rebuilds the policy directive by directive. With frames_origin O, "default-src a; frame-src b"
  // becomes "default-src a; frame-src b O". A directive the policy lacks is not added.
  std::string out;
  while (true) {
    auto end = policy.find(';');
    std::string_view directive = policy.substr(0, end);
    std::string_view name = directive;
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    name = name.substr(0, name.find(' '));
    out += directive;
    const bool frames = beast::iequals(name, "frame-src");
    if (frames || beast::iequals(name, "connect-src")) {
      while (!out.empty() && out.back() == ' ') out.pop_back();
      out += ' ' + (frames ? frames_origin : std::string("'self'"));
    }
    // Tested after the directive is copied, so the last one, which has no semicolon, is kept. A
    // policy ending in ";" makes one more round with an empty directive and comes out unchanged
    // there.
    if (end == std::string_view::npos) break;
    out += ';';
    policy.remove_prefix(end + 1);
  }
  return out;
}

bool Connection::host_allowed(const Request& request) const {
  // A name that merely resolves here (DNS rebinding) is not our origin.
  std::string_view host = request[http::field::host];
  // The port must be that of the side the connection came in on, so a Host naming the other port
  // is refused. A missing Host reads as empty and is refused as well.
  auto port = std::to_string(side_ == Side::Page ? shared_->port : shared_->scheme_port);
  return host == "127.0.0.1:" + port || host == "localhost:" + port;
}

bool Connection::origin_allowed(const Request& request) const {
  auto it = request.find(http::field::origin);
  if (it == request.end()) return true;  // not a browser
  // The page's port is used here, not scheme_port, so a frame served from the scheme's port cannot
  // open the page's socket. Browsers let a page open WebSockets to other origins, which is why the
  // header has to be checked.
  auto port = std::to_string(shared_->port);
  std::string_view origin = it->value();
  return origin == "http://127.0.0.1:" + port || origin == "http://localhost:" + port;
}

// Handles the connection's requests one after another. The buffer lives outside the loop because a
// read may already have taken in the start of the next request.
net::awaitable<void> Connection::run() {
  beast::flat_buffer buffer;
  for (;;) {
    http::request_parser<http::string_body> parser;
    // Each request needs a fresh parser, with its limits set before the read. Going over a limit
    // makes the read fail, and the connection ends without an answer.
    parser.header_limit(static_cast<std::uint32_t>(shared_->config.max_request_head));
    parser.body_limit(shared_->config.max_request_body);
    // Restarted for each request, so a kept-alive connection that stays silent for request_timeout
    // is ended too.
    stream_.expires_after(shared_->config.request_timeout);
    auto [ec, n] = co_await http::async_read(stream_, buffer, parser, use_tuple);
    if (ec) co_return;
    Request request = parser.release();

    // Decided before the upgrade test, so this port does not become a WebSocket.
    if (side_ == Side::Frames) {
      Response response = co_await answer_frame(request);
      bool keep = response.keep_alive();
      auto [wec, wn] = co_await http::async_write(stream_, response, use_tuple);
      if (wec || !keep) break;
      continue;
    }
    // An upgrade that fails one of these checks, or the token check inside, falls through to
    // answer(), which refuses it with 403.
    if (websocket::is_upgrade(request) && request_path(request.target()) == SOCKET_PATH &&
        host_allowed(request) && origin_allowed(request)) {
      auto token = query_param(request.target(), "token");
      if (token && same_token(*token, shared_->token)) {
        co_await run_page(std::move(request));
        // The stream was given over to the WebSocket, so no further HTTP request can be read from
        // it.
        co_return;
      }
    }
    Response response = co_await answer(request);
    bool keep = response.keep_alive();
    auto [wec, wn] = co_await http::async_write(stream_, response, use_tuple);
    if (wec || !keep) break;
  }
  beast::error_code ec;
  // Tells the client that no more data follows; the socket itself is closed when the connection
  // object is destroyed.
  stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
}

net::awaitable<Connection::Response> Connection::answer(const Request& request) {
  const unsigned version = request.version();
  if (!host_allowed(request)) co_return plain(403, version, "forbidden");
  // The first load brings the token in its query, and the page's later requests, whose addresses
  // do not carry it, bring the cookie. One of the two is enough.
  auto query_token = query_param(request.target(), "token");
  bool by_query = query_token && same_token(*query_token, shared_->token);
  auto cookie_token = cookie(request[http::field::cookie], TOKEN_COOKIE);
  bool by_cookie = cookie_token && same_token(*cookie_token, shared_->token);
  if (!by_query && !by_cookie) co_return plain(403, version, "forbidden");
  if (websocket::is_upgrade(request)) co_return plain(403, version, "forbidden");
  if (request.method() != http::verb::get) {
    Response res = plain(405, version, "method not allowed");
    res.set(http::field::allow, "GET");
    co_return res;
  }
  const std::string path = request_path(request.target());
  if (path == SCHEMES_PATH) {
    Response res = scheme_origins(version);
    res.keep_alive(request.keep_alive());
    co_return res;
  }

  // The query stays here: the asset server needs only the path, and the token never reaches it.
  std::string scheme(ASSET_SCHEME);
  SchemeRequest asked{.uri = std::string(ASSET_ORIGIN) + path};
  // Suspends only this coroutine; the io thread goes on serving other connections while the main
  // thread prepares the answer.
  SchemeResponse asset = co_await serve_on_main(std::move(scheme), std::move(asked));
  Response res{static_cast<http::status>(asset.status), version};
  res.set(http::field::content_type, asset.mime);
  for (auto& [name, value] : asset.headers) {
    // The page's frames of the framed scheme load from its port here.
    if (shared_->scheme_port != 0 && beast::iequals(name, "Content-Security-Policy")) {
      res.insert(name, loopback_policy(value, shared_->scheme_origin()));
    } else {
      // insert, unlike set, keeps several headers of the same name.
      res.insert(name, value);
    }
  }
  // A request that came in by cookie already has it, so the cookie is set only after a query
  // token. HttpOnly hides it from page scripts and SameSite=Strict keeps it off requests started
  // by other sites.
  if (by_query) {
    res.insert(http::field::set_cookie,
               std::string(TOKEN_COOKIE) + "=" + shared_->token + "; Path=/; HttpOnly; SameSite=Strict");
  }
  res.keep_alive(request.keep_alive());
  res.body() = std::move(asset.body);
  // Computes Content-Length from the body, so it has to follow the assignment of the body.
  res.prepare_payload();
  co_return res;
}

Connection::Response Connection::scheme_origins(unsigned version) const {
  boost::json::object origins;
  // Without a framed scheme the object stays empty and the page receives "{}".
  if (shared_->scheme_port != 0) origins[shared_->config.framed_scheme] = shared_->scheme_origin();
  Response res{http::status::ok, version};
  res.set(http::field::content_type, "application/json");
  // The token is drawn anew at each start and the port may change as well, so a stored copy would
  // go stale.
  res.set(http::field::cache_control, "no-store");
  if (shared_->scheme_port != 0) {
    // The page has to ask for this before it loads a frame, because answer_frame() accepts only
    // this cookie. Set on the page's port, it reaches the scheme's port too, as cookies are not
    // bound to a port.
    res.insert(http::field::set_cookie, std::string(SCHEME_TOKEN_COOKIE) + "=" + shared_->scheme_token +
                                            "; Path=/; HttpOnly; SameSite=Strict");
  }
  res.body() = json::write(origins);
  res.prepare_payload();
  return res;
}

// A request of a frame on the framed scheme's port, answered by that scheme's handler.
net::awaitable<Connection::Response> Connection::answer_frame(const Request& request) {
  const unsigned version = request.version();
  if (!host_allowed(request)) co_return plain(403, version, "forbidden");
  std::string_view cookies = request[http::field::cookie];
  auto given = cookie(cookies, SCHEME_TOKEN_COOKIE);
  if (!given || !same_token(*given, shared_->scheme_token)) co_return plain(403, version, "forbidden");
  std::string_view target = request.target();
  if (!target.starts_with('/')) co_return plain(400, version, "bad request target");

  const std::string page_origin = "http://127.0.0.1:" + std::to_string(shared_->port);
  SchemeRequest forwarded{.uri = shared_->config.framed_scheme + "://proxy" + std::string(target),
                          .method = std::string(request.method_string()),
                          .body = request.body(),
                          .window_label = std::string(DEFAULT_LABEL),
                          .page_uri = std::string(ASSET_ORIGIN) + "/"};
  for (const auto& field : request) {
    std::string_view name = field.name_string();
    std::string_view value = field.value();
    if (is_hop_header(name)) continue;
    if (beast::iequals(name, "cookie")) {
      if (std::string rest = without_our_cookies(value); !rest.empty()) forwarded.headers.emplace_back("Cookie", rest);
      continue;
    }
    // The page's address may carry its token.
    if (beast::iequals(name, "referer") && value.starts_with(page_origin)) continue;
    forwarded.headers.emplace_back(std::string(name), std::string(value));
  }

  std::string scheme = shared_->config.framed_scheme;
  SchemeResponse answer = co_await serve_on_main(std::move(scheme), std::move(forwarded));
  Response res{static_cast<http::status>(answer.status), version};
  res.set(http::field::content_type, answer.mime);
  for (auto& [name, value] : answer.headers) {
    // The type was set from mime above and the length is computed from the body below. As
    // content-encoding is dropped, the browser takes the body bytes as they are, so the handler
    // must supply them already decoded.
    if (is_hop_header(name) || beast::iequals(name, "content-type") || beast::iequals(name, "content-length") ||
        beast::iequals(name, "content-encoding")) {
      continue;
    }
    // Cookies are shared between the ports, so letting this through would overwrite a token and
    // the following requests would get 403.
    if (beast::iequals(name, "set-cookie") && names_our_cookie(value)) continue;
    res.insert(name, value);
  }
  res.keep_alive(request.keep_alive());
  res.body() = std::move(answer.body);
  res.prepare_payload();
  co_return res;
}

// Scheme handlers run on the main thread; their answer comes back here.
net::awaitable<SchemeResponse> Connection::serve_on_main(std::string scheme, SchemeRequest request) {
  // The callbacks below carry this copy, so Shared stays alive however late the handler answers.
  auto shared = shared_;
  auto initiate = [shared, scheme = std::move(scheme), request = std::move(request)](auto handler) mutable {
    using Handler = decltype(handler);
    // The completion handler can only be moved, while the responder's callback may be copied; a
    // shared slot lets the copies refer to one handler.
    auto slot = std::make_shared<std::optional<Handler>>(std::move(handler));
    SchemeResponder responder([shared, slot](SchemeResponse response) {
      shared->dispatch([slot, response = std::move(response)]() mutable {
        // The first answer empties the slot, so a second one does nothing. Slot and handler are
        // used on the io thread through dispatch(), because the coroutine must resume there.
        if (!*slot) return;
        auto h = std::move(**slot);
        slot->reset();
        std::move(h)(std::move(response));
      });
    });
    shared->app.post_to_main([shared, scheme = std::move(scheme), request = std::move(request), responder]() mutable {
      shared->app.inner().serve_scheme(scheme, std::move(request), std::move(responder));
    });
  };
  // Turns the callback into something awaitable: the coroutine sleeps until the handler is called,
  // and the response it is called with becomes the result.
  co_return co_await net::async_initiate<decltype(net::use_awaitable), void(SchemeResponse)>(
      std::move(initiate), net::use_awaitable);
}

net::awaitable<void> Connection::run_page(Request request) {
  auto label = query_param(request.target(), "label");
  label_ = label && !label->empty() ? *label : std::string(DEFAULT_LABEL);
  window_ = std::make_shared<PageWindow>(label_);
  // Lifts the deadline that run() set for the request; the WebSocket layer applies its own
  // timeouts, and the old one would cut off a long-lived page.
  stream_.expires_never();
  ws_.emplace(stream_);
  ws_->set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
  // A larger message makes the read fail, which ends the page.
  ws_->read_message_max(shared_->config.max_message);
  auto [aec] = co_await ws_->async_accept(request, use_tuple);
  if (aec) co_return;
  {
    // The event tap tests page_ on another thread. It turns true only after the handshake, so no
    // event is queued before the socket can carry it.
    std::lock_guard lock(shared_->mutex);
    page_ = true;
  }
  beast::flat_buffer buffer;
  for (;;) {
    auto [ec, n] = co_await ws_->async_read(buffer, use_tuple);
    if (ec) break;
    if (!ws_->got_text()) {
      end_page();
      continue;  // the read loop sees the close
    }
    std::string text = beast::buffers_to_string(buffer.data());
    // Without this the next message would be appended to this one.
    buffer.consume(buffer.size());
    // Once ending_ is set messages are still read, so that the close can complete, but no longer
    // acted on.
    if (!ending_ && !take_message(text)) end_page();
  }
  {
    std::lock_guard lock(shared_->mutex);
    page_ = false;
  }
}

// Returns false when the message breaks the protocol, and the caller then closes the page.
// Failures of the command itself go through the resolver instead and leave the page open.
bool Connection::take_message(std::string_view text) {
  auto parsed = json::parse(text);
  // Points into parsed, as do id, cmd and the argument values, so they are valid only within this
  // call; what the jobs need is moved or copied out.
  boost::json::object* message = parsed ? parsed->if_object() : nullptr;
  if (!message) {
    loopback_log().warn("loopback: a page message is not a JSON object");
    return false;
  }
  const boost::json::value* id = message->if_contains("id");
  const boost::json::value* cmd = message->if_contains("cmd");
  // An evaluate message without an integer id skips this branch and is refused by the id test
  // below.
  if (const boost::json::value* script = message->if_contains("evaluate"); script && id && id->is_int64()) {
    if (!script->is_string() || cmd) {
      loopback_log().warn("loopback: an evaluate message is not {id, evaluate: <script>}");
      return false;
    }
    evaluate_in_window(id->get_int64(), std::string(script->get_string()));
    return true;
  }
  // Only integers that fit a signed 64-bit value pass: "1", 1.5 and 9223372036854775808 are
  // refused.
  if (!id || !id->is_int64() || !cmd || !cmd->is_string()) {
    loopback_log().warn("loopback: a page message is not {id, cmd, payload}");
    return false;
  }
  // Stays JSON null when the message has neither bytes nor payload; if it has both, bytes wins.
  InvokePayload payload;
  if (const boost::json::value* bytes = message->if_contains("bytes")) {
    const boost::json::array* items = bytes->if_array();
    if (!items) return false;
    std::vector<std::uint8_t> out;
    out.reserve(items->size());
    for (const auto& item : *items) {
      const std::int64_t* b = item.if_int64();
      // Each item must be an integer from 0 to 255. One 256, -1 or 1.5 refuses the whole message,
      // so no value is silently cut to eight bits.
      if (!b || *b < 0 || *b > 255) return false;
      out.push_back(static_cast<std::uint8_t>(*b));
    }
    payload = InvokePayload(std::move(out));
  } else if (boost::json::value* args = message->if_contains("payload")) {
    payload = InvokePayload(std::move(*args));  // a layout of megabytes is not copied out of the message
  }

  // Created before the job is posted: should the job be destroyed without running, the resolver's
  // destructor still rejects the call. The job holds it by shared_ptr, which keeps the job
  // copyable although the resolver is not.
  InvokeResolver resolver = resolver_for(id->get_int64());
  const auto& name = cmd->get_string();
  // The invocation is built on the main thread, where windows may be looked up.
  auto job = [app = shared_->app, window = window_, command = std::string(name.data(), name.size()),
              payload = std::move(payload),
              resolver = std::make_shared<InvokeResolver>(std::move(resolver))]() mutable {
    // A native window with the same label takes precedence, so that the command acts on a real
    // window; otherwise the PageWindow stands for the caller.
    std::shared_ptr<Window> native = app.get_window(window->label());
    std::shared_ptr<Window> caller = native ? native : std::shared_ptr<Window>(window);
    app.inner().invoke(
        Invocation(app, std::move(command), std::move(payload), std::move(caller), std::move(*resolver)));
  };
  shared_->app.post_to_main(std::move(job));
  return true;
}

// Any thread: the answer of call `call`, `value` being JSON text.
InvokeResolver Connection::resolver_for(std::int64_t call) {
  // The weak pointer lets a connection end while calls are still open; an answer that comes after
  // that is dropped.
  return InvokeResolver([weak = weak_from_this(), call](bool ok, std::string value) {
    auto self = weak.lock();
    if (!self) return;
    // The frame is put around the answer's own text rather than copying it into a new one.
    value.insert(0, "{\"id\":" + std::to_string(call) + ",\"ok\":" + (ok ? "true" : "false") + ",\"value\":");
    // Closes the frame: call 7 resolved with 42 is sent as {"id":7,"ok":true,"value":42}. The
    // value goes in unquoted, so it must already be JSON text.
    value += '}';
    self->send(std::move(value));
  });
}

void Connection::evaluate_in_window(std::int64_t call, std::string script) {
  // The label is copied here on the io thread, and the window is looked up later on the main
  // thread. The result callback shares the resolver, so it may run after this job is gone.
  auto job = [app = shared_->app, label = label_, script = std::move(script),
              resolver = std::make_shared<InvokeResolver>(resolver_for(call))] {
    std::shared_ptr<Window> native = app.get_window(label);
    if (!native) {
      resolver->reject_text("no window labeled '" + label + "'");
      return;
    }
    native->eval_with_result(script, [resolver](Result<std::string> value) {
      if (!value) return resolver->reject_text(value.error().message);
      // "undefined" is not JSON and would break the frame built by resolver_for(), so it is sent
      // as null.
      resolver->resolve(*value == "undefined" ? std::string("null") : std::move(*value));
    });
  };
  shared_->app.post_to_main(std::move(job));
}

void Connection::enqueue(std::string text) {
  if (!ws_ || ending_) return;
  outbox_.push_back(std::move(text));
  // With a write in flight the message just waits; that write's completion starts the next one.
  if (!writing_) write_next();
}

void Connection::write_next() {
  writing_ = true;
  ws_->text(true);
  // The write reads straight from the front element, so the element is popped only in the
  // completion handler. The captured self keeps the connection, and with it the buffer, alive
  // until then.
  ws_->async_write(
      net::buffer(outbox_.front()), [self = shared_from_this()](beast::error_code ec, std::size_t) {
        self->outbox_.pop_front();
        // The socket can carry nothing more, so the waiting messages are dropped.
        if (ec) {
          self->outbox_.clear();
          self->writing_ = false;
          return;
        }
        if (!self->outbox_.empty()) {
          self->write_next();
          return;
        }
        self->writing_ = false;
        // end_page() was called during the write and left the close to this point.
        if (self->ending_) {
          self->ws_->async_close(websocket::close_code::policy_error, [self](beast::error_code) {});
        }
      });
}

// A page that breaks the protocol is closed once the message being written (if any) is out.
void Connection::end_page() {
  if (ending_) return;
  ending_ = true;
  // The front message is the buffer of a write in flight: it must stay until that write ends.
  if (writing_) {
    // writing_ implies that outbox_ has a front element, so begin() + 1 is valid.
    outbox_.erase(outbox_.begin() + 1, outbox_.end());
  } else {
    outbox_.clear();
  }
  // With a write in flight the close is left to the completion handler in write_next().
  if (!writing_)
    ws_->async_close(websocket::close_code::policy_error, [self = shared_from_this()](beast::error_code) {});
}

// Takes the pointer by value so that the coroutine frame owns the connection for as long as run()
// uses its members.
net::awaitable<void> serve(std::shared_ptr<Connection> connection) {
  co_await connection->run();
}

net::awaitable<void> accept_loop(std::shared_ptr<Shared> shared, Side side) {
  tcp::acceptor& acceptor = side == Side::Page ? shared->acceptor : shared->scheme_acceptor;
  for (;;) {
    // Waits for a connection without accepting it, so that accept_cloexec() can do the accepting
    // and keep the descriptor from being inherited by started programs.
    auto [ec] = co_await acceptor.async_wait(tcp::acceptor::wait_read, use_tuple);
    if (ec) {
      if (ec == net::error::operation_aborted || !acceptor.is_open()) co_return;
      continue;
    }
    int fd = accept_cloexec(acceptor.native_handle());
    if (fd < 0) continue;
    tcp::socket socket(shared->ioc);
    socket.assign(tcp::v4(), fd, ec);
    // The socket did not take over the descriptor, so it has to be closed by hand.
    if (ec) {
      ::close(fd);
      continue;
    }
    std::shared_ptr<Connection> connection;
    {
      std::lock_guard lock(shared->mutex);
      // Ended connections are removed before counting, so max_connections limits the live ones,
      // both ports taken together.
      std::erase_if(shared->connections, [](const auto& c) { return c.expired(); });
      if (shared->connections.size() >= shared->config.max_connections) {
        beast::error_code ignored;
        socket.close(ignored);
        continue;
      }
      connection = std::make_shared<Connection>(std::move(socket), shared, side);
      // Listed before its coroutine starts, so the destructor's closing job finds it.
      shared->connections.push_back(connection);
    }
    net::co_spawn(shared->ioc, serve(std::move(connection)), net::detached);
  }
}

// Listens on 127.0.0.1:port (0: a free one); its sockets are not inherited by started programs.
beast::error_code listen_on(tcp::acceptor& acceptor, std::uint16_t port) {
  beast::error_code ec;
  tcp::endpoint endpoint(net::ip::make_address_v4("127.0.0.1"), port);
  if (int fd = open_cloexec_stream_socket(AF_INET); fd < 0) {
    // errno is read right after the failed call, before something else can change it.
    ec = beast::error_code(errno, net::error::get_system_category());
  } else {
    acceptor.assign(endpoint.protocol(), fd, ec);
    if (ec) ::close(fd);
  }
  // Has to come before bind to have an effect; it lets a fixed port be taken again while old
  // connections of it linger. Each step runs only if the earlier ones succeeded, so the first
  // error is the one returned.
  if (!ec) acceptor.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(net::socket_base::max_listen_connections, ec);
  return ec;
}

// Events "a" with payload 1 and "b" with payload {} give {"events":[["a",1],["b",{}]]}. An event
// with an empty label goes to each page, and payloads are inserted as they stand, so they must be
// JSON. With nothing for this label the result is empty and the caller sends nothing.
std::string events_message(const std::vector<App::Inner::PendingEvent>& batch, const std::string& label) {
  std::string items;
  for (const auto& e : batch) {
    if (!e.label.empty() && e.label != label) continue;
    if (!items.empty()) items += ',';
    items += '[' + json_string(e.event) + ',' + e.payload + ']';
  }
  if (items.empty()) return {};
  return "{\"events\":[" + items + "]}";
}

}  // namespace

bool requested(const std::vector<std::string>& arguments) {
  // Index 0 is skipped, as it conventionally holds the program's name.
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    if (arguments[i] == LOOPBACK_FLAG) return true;
  }
  return false;
}

struct LoopbackTransport::State {
  std::shared_ptr<Shared> shared;
  std::thread thread;
  std::uint64_t tap = 0;
};

LoopbackTransport::LoopbackTransport(std::unique_ptr<State> state) : state_(std::move(state)) {}

// A failure up to the last listen_on() returns before the tap or the thread exists, so there is
// nothing to undo but the sockets, which close with Shared.
Result<std::unique_ptr<LoopbackTransport>> LoopbackTransport::start(App app, LoopbackConfig config) {
  auto token = draw_token();
  if (!token) return fail(std::move(token).error());
  const bool frames = !config.framed_scheme.empty();
  // Read before config is moved into Shared on the next line.
  const std::uint16_t scheme_port = config.scheme_port;
  auto shared = std::make_shared<Shared>(app, std::move(config));
  shared->token = std::move(*token);

  if (auto ec = listen_on(shared->acceptor, shared->config.port)) {
    return fail("cannot open the loopback transport on 127.0.0.1: " + ec.message());
  }
  // With a configured port of 0 the system picks one, so the actual number is read back from the
  // socket.
  shared->port = shared->acceptor.local_endpoint().port();
  if (frames) {
    auto scheme_token = draw_token();
    if (!scheme_token) return fail(std::move(scheme_token).error());
    shared->scheme_token = std::move(*scheme_token);
    if (auto ec = listen_on(shared->scheme_acceptor, scheme_port)) {
      return fail("cannot open the loopback transport's " + shared->config.framed_scheme +
                  " port on 127.0.0.1: " + ec.message());
    }
    shared->scheme_port = shared->scheme_acceptor.local_endpoint().port();
  }

  auto state = std::make_unique<State>();
  state->shared = shared;
  auto& inner = app.inner();
  state->tap = inner.next_event_tap++;
  // The weak pointer keeps the tap, which the application owns, from holding the transport's state
  // alive.
  inner.event_taps.emplace(state->tap, [weak = std::weak_ptr<Shared>(shared)](const auto& batch) {
    auto shared = weak.lock();
    if (!shared) return;
    // Pages are collected under the lock and written to after it is released: send() takes the
    // same mutex through dispatch(), so sending inside the lock would deadlock.
    std::vector<std::shared_ptr<Connection>> pages;
    {
      std::lock_guard lock(shared->mutex);
      for (auto& c : shared->connections) {
        if (auto page = c.lock(); page && page->is_page()) pages.push_back(std::move(page));
      }
    }
    for (auto& page : pages) {
      if (auto message = events_message(batch, page->label()); !message.empty())
        page->send(std::move(message));
    }
  });

  // Only queued here; the loops begin once the thread below calls run().
  net::co_spawn(shared->ioc, accept_loop(shared, Side::Page), net::detached);
  if (frames) net::co_spawn(shared->ioc, accept_loop(shared, Side::Frames), net::detached);
  state->thread = std::thread([shared] { shared->ioc.run(); });
  return std::unique_ptr<LoopbackTransport>(new LoopbackTransport(std::move(state)));
}

LoopbackTransport::~LoopbackTransport() {
  auto& shared = *state_->shared;
  // Removed first, so later event batches no longer reach this transport.
  shared.app.inner().event_taps.erase(state_->tap);
  {
    // From here on nothing new is queued for the io thread.
    std::lock_guard lock(shared.mutex);
    shared.open = false;
  }
  // Closing every socket ends every operation, so the io thread runs out of work and returns. The
  // acceptor goes first, on the io thread, so no connection comes after the list is taken.
  net::post(shared.ioc, [s = state_->shared] {
    beast::error_code ec;
    s->acceptor.close(ec);
    s->scheme_acceptor.close(ec);
    // Strong references keep the connections alive while they are shut outside the lock.
    std::vector<std::shared_ptr<Connection>> connections;
    {
      std::lock_guard lock(s->mutex);
      for (auto& c : s->connections) {
        if (auto live = c.lock()) connections.push_back(std::move(live));
      }
    }
    for (auto& c : connections) c->shut();
    // Without this run() would keep waiting for work and the join below would not return.
    s->work.reset();
  });
  // The calling thread blocks here until the io thread has run the closing job and the handlers it
  // caused.
  if (state_->thread.joinable()) state_->thread.join();
}

std::uint16_t LoopbackTransport::port() const {
  return state_->shared->port;
}
const std::string& LoopbackTransport::token() const {
  return state_->shared->token;
}
std::uint16_t LoopbackTransport::scheme_port() const {
  return state_->shared->scheme_port;
}
// The address to open first: its query token lets answer() set the cookie that later requests rely
// on.
std::string LoopbackTransport::url() const {
  return "http://127.0.0.1:" + std::to_string(port()) + "/?token=" + token();
}

}  // namespace kovraplus::framework::loopback
