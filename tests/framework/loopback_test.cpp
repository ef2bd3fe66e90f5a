// The loopback transport in-process on the headless backend, reached by a Beast client over
// 127.0.0.1: the token guards every request, invoke answers travel back by id exactly as the
// command gave them, events reach every page and the native windows, and a page that breaks the
// protocol is cut off.
#include "framework/loopback/loopback_transport.h"

#include <gtest/gtest.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include "framework/event_plugin.h"
#include "framework/headless/headless_backend.h"
#include "framework/invocation.h"
#include "json/json.h"
#include "support/descriptors.h"

namespace kovraplus::framework {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using namespace std::chrono_literals;
using loopback::LoopbackTransport;

// Makes an awaited operation return its error code in a tuple instead of throwing, so callers
// unpack it, as in "auto [ec, n]", and decide for themselves.
constexpr auto use_tuple = net::as_tuple(net::use_awaitable);

// Runs one client task on the test's own io_context, for at most `limit`.
template <class T>
std::optional<T> within(net::io_context& ioc, net::awaitable<T> task, std::chrono::milliseconds limit = 10s) {
  // Shared with the completion handler, because a task that outlasts the limit stays on the
  // io_context after this function has returned.
  auto out = std::make_shared<std::optional<T>>();
  net::co_spawn(ioc, std::move(task), [out](std::exception_ptr e, T value) {
    // A task that threw leaves the result empty, so callers see it just as they see a timeout.
    if (!e) *out = std::move(value);
  });
  // A context that ran out of work stays stopped, and a later run would return at once. Page
  // reuses one context for all its calls, so it must be restarted.
  ioc.restart();
  // Returns as soon as no work is left; the whole limit is spent only on a task that hangs.
  ioc.run_for(limit);
  return std::move(*out);
}

// A status of 0 means that no complete answer was read. A header that was absent is an empty
// string.
struct HttpAnswer {
  unsigned status = 0;
  std::string body;
  std::string set_cookie;
  std::string csp;
};

struct Get {
  std::string target;
  std::string cookie;
  std::string host;  // empty: 127.0.0.1:<port>
  http::verb method = http::verb::get;
  std::vector<std::pair<std::string, std::string>> headers = {};
  std::string body = {};
};

net::awaitable<HttpAnswer> http_get(std::uint16_t port, Get get) {
  beast::tcp_stream stream(co_await net::this_coro::executor);
  auto [cec] =
      co_await stream.async_connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port), use_tuple);
  if (cec) co_return HttpAnswer{};
  http::request<http::string_body> req{get.method, get.target, 11};
  req.set(http::field::host, get.host.empty() ? "127.0.0.1:" + std::to_string(port) : get.host);
  if (!get.cookie.empty()) req.set(http::field::cookie, get.cookie);
  for (const auto& [name, value] : get.headers) req.insert(name, value);
  req.body() = get.body;
  // Derives Content-Length from the body, so it has to come after the body is set.
  req.prepare_payload();
  // The outcome of the write is not looked at; whether an answer can be read decides the result.
  co_await http::async_write(stream, req, use_tuple);
  beast::flat_buffer buffer;
  http::response<http::string_body> res;
  auto [rec, n] = co_await http::async_read(stream, buffer, res, use_tuple);
  if (rec) co_return HttpAnswer{};
  // For a repeated header the lookup gives the first one, so set_cookie holds just the first
  // Set-Cookie of the response.
  co_return HttpAnswer{res.result_int(), res.body(), std::string(res[http::field::set_cookie]),
                       std::string(res["Content-Security-Policy"])};
}

// A page's socket, driven synchronously from the test thread.
class Page {
 public:
  explicit Page(std::uint16_t port) : port_(port) {}

  // The handshake's HTTP status: 101 when the socket is open.
  unsigned open(const std::string& target, const std::string& origin = "") {
    auto status = within(ioc_, handshake(target, origin));
    // 0 stands for a failed connection as well as for a handshake that did not finish in time.
    return status.value_or(0);
  }
  void send(const std::string& text, bool binary = false) {
    auto sent = within(ioc_, write(text, binary));
    EXPECT_TRUE(sent.value_or(false)) << "could not send " << text;
  }
  // The next message, or nullopt when the socket ends or nothing comes in time.
  std::optional<std::string> next(std::chrono::milliseconds limit = 10s) {
    // Two optionals are nested here: the outer is empty when time ran out, the inner when the read
    // failed. Both are folded into one nullopt.
    auto message = within(ioc_, read(), limit);
    if (!message) return std::nullopt;
    return *message;
  }
  // Reads until a message equal to `expected` arrives; returns what came before it.
  std::vector<std::string> until(const std::string& expected) {
    std::vector<std::string> before;
    // The bound stops the loop when messages keep coming but the expected one is not among them.
    for (int i = 0; i < 20; ++i) {
      auto m = next();
      if (!m) break;
      if (*m == expected) return before;
      before.push_back(*m);
    }
    ADD_FAILURE() << "never received " << expected;
    return before;
  }

 private:
  // The strings are taken by value so that they live in the coroutine's frame across its
  // suspensions.
  net::awaitable<unsigned> handshake(std::string target, std::string origin) {
    auto [cec] = co_await beast::get_lowest_layer(ws_).async_connect(
        tcp::endpoint(net::ip::make_address("127.0.0.1"), port_), use_tuple);
    if (cec) co_return 0u;
    // The decorator adds the header to the upgrade request. An empty origin sends none, as a
    // client that is not a browser would.
    if (!origin.empty()) {
      ws_.set_option(websocket::stream_base::decorator(
          [origin](websocket::request_type& req) { req.set(http::field::origin, origin); }));
    }
    // Receives the server's response even when the upgrade is refused, which is how a 403 can be
    // reported to the test.
    websocket::response_type res;
    auto [hec] = co_await ws_.async_handshake(res, "127.0.0.1:" + std::to_string(port_), target, use_tuple);
    co_return hec ? res.result_int() : 101u;
  }
  net::awaitable<bool> write(std::string text, bool binary) {
    // Chooses between text and binary frames for the message that follows.
    ws_.binary(binary);
    auto [ec, n] = co_await ws_.async_write(net::buffer(text), use_tuple);
    co_return !ec;
  }
  net::awaitable<std::optional<std::string>> read() {
    auto [ec, n] = co_await ws_.async_read(buffer_, use_tuple);
    if (ec) co_return std::nullopt;
    std::string text = beast::buffers_to_string(buffer_.data());
    // The buffer is a member and reads append to it, so without this the next message would come
    // back joined to this one.
    buffer_.consume(buffer_.size());
    co_return text;
  }

  std::uint16_t port_;
  // Must be declared before the stream, which is constructed from it and has to be destroyed
  // first.
  net::io_context ioc_;
  websocket::stream<beast::tcp_stream> ws_{ioc_};
  beast::flat_buffer buffer_;
};

// The body is itself JSON escaped inside a string, so a transport that re-encoded the value or
// unwrapped it would no longer match this text.
const char* const REFUSAL =
    R"({"message":"There was a problem with your request","status":"400","body":"{\"status\":\"400\",\"data\":{\"rejectReason\":\"Saldo tidak cukup\"}}"})";

// The app's loop runs on a thread of its own while the test thread plays the pages. Anything tied
// to the app's main thread goes through on_main, and what the callbacks record is guarded by
// mutex_.
class LoopbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Builder builder;
    // The result of command says whether the name was known; false ends in the "not found" answer.
    builder.invoke_handler([this](Invocation&& invocation) { return command(invocation); });
    // The site behind the framed scheme: it says what it was asked, and sets cookies, one of them
    // named as the transport's own.
    builder.register_async_uri_scheme("ipo", [this](App&, SchemeRequest request, SchemeResponder responder) {
      {
        // The lock covers just the recording and is released before the response is sent.
        std::lock_guard lock(mutex_);
        framed_.push_back(request);
      }
      // 201 is unlike the 200 of the asset handler, so a test can tell that the site itself
      // answered. The cookie with the transport's name is listed first on purpose: the client
      // reports the first one that gets through.
      responder.respond(SchemeResponse{.status = 201,
                                       .mime = "text/html",
                                       .headers = {{"content-type", "text/html"},
                                                   {"set-cookie", "kovraplus_loopback=site; Path=/"},
                                                   {"set-cookie", "site=2; Path=/"}},
                                       .body = "site page " + request.method + " " + request.uri});
    });
    Context context;
    context.serve_asset = [this](const SchemeRequest& request) {
      {
        std::lock_guard lock(mutex_);
        asset_uris_.push_back(request.uri);
      }
      // The framed policy holds a decoy: "frame-src:" appears as a source inside default-src. Code
      // that searched for the bare text would change the wrong directive.
      const char* policy = request.uri.ends_with("/framed.html") ? "default-src 'self' frame-src:; connect-src ws:; frame-src 'self' ipo:"
                                                                   : "default-src 'self'";
      return SchemeResponse{.status = 200,
                            .mime = "text/html",
                            .headers = {{"Content-Security-Policy", policy}},
                            .body = "page of " + request.uri};
    };
    auto backend = std::make_unique<headless::HeadlessBackend>();
    // The plain pointer is taken before ownership moves into the app.
    backend_ = backend.get();
    auto app = builder.build(std::move(context), std::move(backend));
    ASSERT_TRUE(app) << app.error().message;
    app_.emplace(*app);

    // Carries the outcome of the start to the test thread: the URL, or a text beginning with
    // "error: " that the assertion on the URL then prints.
    std::promise<std::string> started;
    auto ready = started.get_future();
    // The thread that calls run becomes the app's main thread, leaving the test thread free to
    // block on sockets.
    main_ = std::thread([this, &started] {
      run(*app_, [this, &started](App& app, const RunEvent& event) {
        // Other events are ignored. The promise may be set just once, so the start hangs on Ready
        // alone.
        if (event.kind != RunEventKind::Ready) return;
        (void)app.create_window({.label = "main"});
        auto transport = LoopbackTransport::start(app);
        if (!transport) {
          started.set_value("error: " + transport.error().message);
          app.exit();
          return;
        }
        // Stored before the promise is set. Waiting on the future therefore guarantees that the
        // test thread sees the finished pointer when it reads the port and token below.
        transport_ = std::move(*transport);
        started.set_value(transport_->url());
      });
    });
    ASSERT_EQ(ready.wait_for(10s), std::future_status::ready);
    url_ = ready.get();
    ASSERT_TRUE(url_.starts_with("http://127.0.0.1:")) << url_;
    port_ = transport_->port();
    token_ = transport_->token();
    EXPECT_EQ(url_, "http://127.0.0.1:" + std::to_string(port_) + "/?token=" + token_);
    // The forged tokens in the tests are also 64 characters long, so they are refused for their
    // content and not for their length.
    EXPECT_EQ(token_.size(), 64u);
  }

  // The order matters. The transport is released on the main thread while the loop still runs,
  // then the loop is ended and joined, and the answering threads come last. If SetUp failed before
  // starting the thread, there is nothing to stop.
  void TearDown() override {
    if (main_.joinable()) {
      on_main([this] { transport_.reset(); });
      app_->exit();
      main_.join();
    }
    // A std::thread destroyed while still joinable terminates the process, so each one is joined,
    // even when its answer no longer has a page to go to.
    for (auto& t : answerers_) t.join();
  }

  // Runs fn on the main thread and waits for it.
  void on_main(std::function<void()> fn) {
    // Blocking until the task is done is what lets the lambda capture fn and the promise by
    // reference.
    std::promise<void> done;
    app_->post_to_main([&] {
      fn();
      done.set_value();
    });
    done.get_future().wait();
  }

  // Returns true when it took the command, even if the answer is a refusal or comes later, and
  // false for a name it does not know.
  bool command(Invocation& invocation) {
    const std::string& name = invocation.command;
    if (name == "echo") {
      // A null pointer here means that the payload was JSON and not bytes. Bytes are answered with
      // their count, so four of them give {"bytes":4}.
      if (auto* bytes = invocation.payload.bytes()) {
        invocation.resolver.resolve("{\"bytes\":" + std::to_string(bytes->size()) + "}");
      } else {
        invocation.resolver.resolve(json::write(*invocation.payload.json()));
      }
    } else if (name == "refuse_record") {
      // This text is already JSON and is passed on as it stands, whereas reject_text takes plain
      // text that reaches the page as a quoted string.
      invocation.resolver.reject(REFUSAL);
    } else if (name == "refuse_text") {
      invocation.resolver.reject_text("No window found");
    } else if (name == "window_label") {
      // An invocation may come without a window, which is answered with null.
      invocation.resolver.resolve(invocation.window ? "[" + json_string(invocation.window->label()) + "," +
                                                          json_string(invocation.window->url()) + "]"
                                                    : "null");
    } else if (name == "later") {
      // Answered from another thread, after the caller's next call.
      answerers_.emplace_back([resolver = std::move(invocation.resolver)]() mutable {
        // Long enough for the answer to the page's next call to go out first.
        std::this_thread::sleep_for(200ms);
        resolver.resolve("\"late\"");
      });
    } else {
      return false;
    }
    return true;
  }

  // Without a label the page counts as "main", as the window_label call in the invoke test shows.
  std::string page_target(const std::string& label = "") const {
    return std::string(loopback::SOCKET_PATH) + "?token=" + token_ + (label.empty() ? "" : "&label=" + label);
  }

  // Port 0 means the page's own port. Each call makes a new connection and keeps no cookies, so a
  // request carries exactly what the test put into it.
  HttpAnswer get(Get request, std::uint16_t port = 0) {
    net::io_context ioc;
    return within(ioc, http_get(port == 0 ? port_ : port, std::move(request))).value_or(HttpAnswer{});
  }

  headless::HeadlessBackend* backend_ = nullptr;
  std::optional<App> app_;
  // Created and released on the app's main thread. The test thread reads its port and token once
  // SetUp has seen it start.
  std::unique_ptr<LoopbackTransport> transport_;
  std::thread main_;
  std::vector<std::thread> answerers_;
  std::string url_, token_;
  std::uint16_t port_ = 0;
  // Guards asset_uris_ and framed_, which the asset and scheme handlers fill while the test thread
  // may read them.
  std::mutex mutex_;
  std::vector<std::string> asset_uris_;
  std::vector<SchemeRequest> framed_;
};

TEST_F(LoopbackTest, ContentNeedsTheTokenOnceThenItsCookie) {
  const std::string here = "127.0.0.1:" + std::to_string(port_);
  auto first = get({.target = "/?token=" + token_ + "&label=sub-1"});
  EXPECT_EQ(first.status, 200u);
  EXPECT_EQ(first.body, "page of app://localhost/") << "the query, token included, stays with the transport";
  EXPECT_EQ(first.csp, "default-src 'self'") << "the asset server's headers pass through";
  EXPECT_EQ(first.set_cookie,
            std::string(loopback::TOKEN_COOKIE) + "=" + token_ + "; Path=/; HttpOnly; SameSite=Strict");

  // The token's cookie stands second, after an unrelated one, so the whole header has to be
  // searched.
  auto asset = get({.target = "/assets/index-1.js", .cookie = "theme=dark; kovraplus_loopback=" + token_});
  EXPECT_EQ(asset.status, 200u);
  EXPECT_EQ(asset.body, "page of app://localhost/assets/index-1.js");
  // The cookie is handed out in answer to the token in the query, not again to a request that
  // already brings it.
  EXPECT_TRUE(asset.set_cookie.empty());

  struct Refused {
    const char* what;
    Get request;
    unsigned status;
  };
  // Each case spoils one thing. The prefix has 63 of the 64 characters, so a comparison that
  // stopped at the shorter length would let it in. The POST carries a good token and gets 405, not
  // 403.
  const std::vector<Refused> refused{
      {"no token", {.target = "/"}, 403},
      {"another token", {.target = "/?token=" + std::string(64, 'a')}, 403},
      {"a token's prefix", {.target = "/?token=" + token_.substr(0, 63)}, 403},
      {"another cookie",
       {.target = "/assets/index-1.js", .cookie = "kovraplus_loopback=" + std::string(64, 'b')},
       403},
      {"a cookie of another name", {.target = "/assets/index-1.js", .cookie = "other=" + token_}, 403},
      {"a name that resolves here",
       {.target = "/?token=" + token_, .host = "rebound.example:" + std::to_string(port_)},
       403},
      {"not a GET", {.target = "/?token=" + token_, .method = http::verb::post}, 405},
  };
  for (const auto& r : refused) EXPECT_EQ(get(r.request).status, r.status) << r.what;

  std::lock_guard lock(mutex_);
  // Two accepted requests give two entries; one more would mean that a refused request had been
  // served.
  EXPECT_EQ(asset_uris_, (std::vector<std::string>{"app://localhost/", "app://localhost/assets/index-1.js"}))
      << "refused requests never reach the asset server";
}

// A frame of the page reaches the "ipo" scheme on a port of its own, with a token of its own that
// the page's token fetches and that opens nothing of the page; our cookies and the page's address
// never reach the site.
TEST_F(LoopbackTest, TheFramedSchemeHasAPortAndATokenOfItsOwn) {
  const std::uint16_t frames = transport_->scheme_port();
  ASSERT_NE(frames, 0);
  ASSERT_NE(frames, port_);
  const std::string page_cookie = std::string(loopback::TOKEN_COOKIE) + "=" + token_;
  const std::string frames_origin = "http://127.0.0.1:" + std::to_string(frames);

  EXPECT_EQ(get({.target = std::string(loopback::SCHEMES_PATH)}).status, 403u) << "only for the page";
  auto origins = get({.target = std::string(loopback::SCHEMES_PATH), .cookie = page_cookie});
  ASSERT_EQ(origins.status, 200u);
  // The answer maps a scheme's name to the origin at which its frames are reached.
  EXPECT_EQ(origins.body, R"({"ipo":")" + frames_origin + R"("})");
  const std::string head = std::string(loopback::SCHEME_TOKEN_COOKIE) + "=";
  ASSERT_TRUE(origins.set_cookie.starts_with(head)) << origins.set_cookie;
  // Cuts out the 64 characters after the name. Rebuilding the full cookie from them in the next
  // check also catches a longer token or a missing attribute.
  const std::string frames_token = origins.set_cookie.substr(head.size(), 64);
  EXPECT_EQ(origins.set_cookie, head + frames_token + "; Path=/; HttpOnly; SameSite=Strict");
  EXPECT_NE(frames_token, token_);
  const std::string frames_cookie = head + frames_token;

  // In the policy returned, connect-src gains 'self' and the real frame-src gains the new origin,
  // while the decoy inside default-src is left as it was.
  auto policy = get({.target = "/framed.html", .cookie = page_cookie});
  EXPECT_EQ(policy.csp, "default-src 'self' frame-src:; connect-src ws: 'self'; frame-src 'self' ipo: " + frames_origin)
      << "the frame-src directive admits the port, and the page may ask the transport for it";

  // Every cookie the browser holds for 127.0.0.1 comes along, the page's too.
  auto page = get({.target = "/e-ipo/offering?code=AB%20C",
                   .cookie = "site=1; " + page_cookie + "; " + frames_cookie,
                   .headers = {{"Referer", "http://127.0.0.1:" + std::to_string(port_) + "/stock?token=" + token_},
                               {"Accept-Language", "id"}}},
                  frames);
  EXPECT_EQ(page.status, 201u);
  EXPECT_EQ(page.body, "site page GET ipo://proxy/e-ipo/offering?code=AB%20C");
  // The site sent two cookies, the first with the transport's name. Seeing site=2 as the first one
  // here shows that the other was removed on the way.
  EXPECT_EQ(page.set_cookie, "site=2; Path=/") << "the site cannot replace our cookies";
  auto order = get({.target = "/e-ipo/order", .cookie = frames_cookie, .method = http::verb::post, .body = "lot=5"},
                   frames);
  EXPECT_EQ(order.body, "site page POST ipo://proxy/e-ipo/order");

  struct Refused {
    const char* what;
    Get request;
    std::uint16_t port;
  };
  // The two ports are tried with each other's tokens and cookies, under the right cookie name as
  // well as the wrong one, so neither secret may work on the other side.
  const std::vector<Refused> refused{
      {"no token", {.target = "/"}, frames},
      {"the page's token", {.target = "/", .cookie = head + token_}, frames},
      {"the page's cookie", {.target = "/", .cookie = page_cookie}, frames},
      {"a name that resolves here", {.target = "/", .cookie = frames_cookie, .host = "rebound.example:" + std::to_string(frames)}, frames},
      {"the frames' token on the page's port", {.target = "/?token=" + frames_token}, port_},
      {"the frames' cookie on the page's port", {.target = "/", .cookie = std::string(loopback::TOKEN_COOKIE) + "=" + frames_token}, port_},
  };
  for (const auto& r : refused) EXPECT_EQ(get(r.request, r.port).status, 403u) << r.what;
  Page socket(port_);
  EXPECT_EQ(socket.open(std::string(loopback::SOCKET_PATH) + "?token=" + frames_token), 403u)
      << "the frames' token opens no socket";

  std::lock_guard lock(mutex_);
  // The two served requests are the GET and the POST above. The assertion is fatal because the
  // entries are indexed next.
  ASSERT_EQ(framed_.size(), 2u) << "refused requests never reach the site";
  const SchemeRequest& first = framed_[0];
  EXPECT_EQ(first.page_uri, "app://localhost/") << "asked from our own page";
  // Of the three cookies sent, site=1 alone is left, and Referer is gone. The comparison is exact,
  // so a Host header that slipped through would fail it too.
  Headers expected{{"Cookie", "site=1"}, {"Accept-Language", "id"}};
  EXPECT_EQ(first.headers, expected) << "no cookie of ours, nor the page's address";
  EXPECT_EQ(framed_[1].method, "POST");
  EXPECT_EQ(framed_[1].body, "lot=5");
}

TEST_F(LoopbackTest, ThePageSocketNeedsTheTokenAndOurOrigin) {
  const std::string own = "http://127.0.0.1:" + std::to_string(port_);
  struct Case {
    const char* what;
    std::string target, origin;
    unsigned status;
  };
  // The first four each break one condition and the last two must connect. A missing Origin is
  // accepted as long as the token is right.
  const std::vector<Case> cases{
      {"no token", std::string(loopback::SOCKET_PATH), own, 403},
      {"another token", std::string(loopback::SOCKET_PATH) + "?token=" + std::string(64, 'c'), own, 403},
      {"another origin", page_target(), "http://evil.example", 403},
      {"another path", "/socket?token=" + token_, own, 403},
      {"our origin", page_target(), own, 101},
      {"no origin (not a browser)", page_target("sub-1"), "", 101},
  };
  for (const auto& c : cases) {
    // A new page for each case, since a stream serves for one handshake; it is destroyed at the
    // end of the pass.
    Page page(port_);
    EXPECT_EQ(page.open(c.target, c.origin), c.status) << c.what;
  }
}

// The web view's helpers and the programs the page starts must not inherit the page's sockets.
TEST_F(LoopbackTest, ItsSocketsAreNotInheritedByStartedPrograms) {
  auto listening = test::sockets_on(port_, true);
  EXPECT_EQ(listening.open, 1u);
  EXPECT_EQ(listening.inheritable, 0u) << "the listening socket";
  Page page(port_);
  ASSERT_EQ(page.open(page_target()), 101u);
  auto with_page = test::sockets_on(port_, true);
  // The listening socket and the connection accepted from it. The client's own end, though it
  // lives in this same process, is not counted.
  EXPECT_EQ(with_page.open, 2u);
  EXPECT_EQ(with_page.inheritable, 0u) << "a page's connection";
}

TEST_F(LoopbackTest, InvokeAnswersComeBackByIdExactlyAsTheCommandGaveThem) {
  Page page(port_);
  ASSERT_EQ(page.open(page_target()), 101u);

  struct Case {
    std::string message, reply;
  };
  // The replies are compared as whole strings, so key order and number forms count as well. A
  // negative id is returned as it came, and an echo without a payload answers null.
  const std::vector<Case> cases{
      {R"({"id":1,"cmd":"echo","payload":{"stockCode":"BBCA","n":[1,2.5,"x"]}})",
       R"({"id":1,"ok":true,"value":{"stockCode":"BBCA","n":[1,2.5,"x"]}})"},
      {R"({"id":2,"cmd":"refuse_record","payload":{}})",
       std::string(R"({"id":2,"ok":false,"value":)") + REFUSAL + "}"},
      {R"({"id":3,"cmd":"refuse_text","payload":{}})", R"({"id":3,"ok":false,"value":"No window found"})"},
      {R"({"id":4,"cmd":"get_nothing","payload":{}})",
       R"({"id":4,"ok":false,"value":"Command get_nothing not found"})"},
      {R"({"id":5,"cmd":"echo","bytes":[137,80,78,71]})", R"({"id":5,"ok":true,"value":{"bytes":4}})"},
      {R"({"id":-6,"cmd":"echo"})", R"({"id":-6,"ok":true,"value":null})"},
      {R"({"id":7,"cmd":"window_label","payload":{}})",
       R"({"id":7,"ok":true,"value":["main","app://localhost/index.html"]})"},
  };
  for (const auto& c : cases) {
    page.send(c.message);
    // Reading the reply before sending the next call keeps the order certain, as answers may
    // overtake one another.
    EXPECT_EQ(page.next(), c.reply) << c.message;
  }

  // An answer from another thread, overtaken by a later call.
  page.send(R"({"id":8,"cmd":"later","payload":{}})");
  page.send(R"({"id":9,"cmd":"echo","payload":1})");
  // Call 8 sleeps for 200 ms in its own thread, so 9 is answered first. The page can match answers
  // by id but not by order.
  EXPECT_EQ(page.next(), R"({"id":9,"ok":true,"value":1})");
  EXPECT_EQ(page.next(), R"({"id":8,"ok":true,"value":"late"})");

  // A page whose label has no native window calls with a window of its own, on our origin.
  Page sub(port_);
  ASSERT_EQ(sub.open(page_target("sub-1")), 101u);
  sub.send(R"({"id":1,"cmd":"window_label","payload":{}})");
  // The address differs from that of "main" above, which has a native window and reports
  // index.html.
  EXPECT_EQ(sub.next(), R"({"id":1,"ok":true,"value":["sub-1","app://localhost/"]})");
}

TEST_F(LoopbackTest, EventsReachEveryPageAndTheNativeWindowsEmitToOnlyItsLabel) {
  Page a(port_), b(port_);
  ASSERT_EQ(a.open(page_target()), 101u);
  ASSERT_EQ(b.open(page_target("sub-1")), 101u);
  // The second page's socket is registered once its first call is answered.
  b.send(R"({"id":1,"cmd":"echo","payload":0})");
  ASSERT_EQ(b.next(), R"({"id":1,"ok":true,"value":0})");

  a.send(
      R"({"id":1,"cmd":"plugin:event|emit","payload":{"event":"RefreshPosition","payload":{"from":"main"}}})");
  const std::string events = R"({"events":[["RefreshPosition",{"from":"main"}]]})";
  // The sender gets the answer to its call first and the event after it, so exactly one message
  // precedes the event.
  auto before = a.until(events);
  EXPECT_EQ(before, std::vector<std::string>{R"({"id":1,"ok":true,"value":null})"})
      << "the sender hears it too";
  EXPECT_EQ(b.next(), events);

  b.send(
      R"({"id":2,"cmd":"plugin:event|emit_to","payload":{"label":"sub-1","event":"chart_stock_changed","payload":"TLKM"}})");
  // Here too the answer to the call comes before the event it caused.
  EXPECT_EQ(b.until(R"({"events":[["chart_stock_changed","TLKM"]]})"),
            std::vector<std::string>{R"({"id":2,"ok":true,"value":null})"});
  // Nothing of it reached the first page: its next message is the answer to its next call.
  a.send(R"({"id":2,"cmd":"echo","payload":2})");
  EXPECT_EQ(a.next(), R"({"id":2,"ok":true,"value":2})");

  // A native event, from any thread, reaches every page.
  std::thread([app = *app_]() mutable { app.emit("SystemHealth", R"({"cpu_usage":12.5})"); }).join();
  EXPECT_EQ(a.next(), R"({"events":[["SystemHealth",{"cpu_usage":12.5}]]})");
  EXPECT_EQ(b.next(), R"({"events":[["SystemHealth",{"cpu_usage":12.5}]]})");

  // And the native window of the same label heard both events meant for it.
  std::vector<std::string> evals;
  // Copied on the main thread, where the window lives, so the test compares a copy that no longer
  // changes.
  on_main([&] { evals = dynamic_cast<headless::HeadlessWindow&>(*app_->get_window("main")).evals; });
  EXPECT_EQ(
      evals,
      (std::vector<std::string>{
          R"(location.origin==="app://localhost"&&window.__KOVRAPLUS__&&window.__KOVRAPLUS__.deliver([["RefreshPosition",{"from":"main"}]]);)",
          R"(location.origin==="app://localhost"&&window.__KOVRAPLUS__&&window.__KOVRAPLUS__.deliver([["SystemHealth",{"cpu_usage":12.5}]]);)"}));
}

// The page's script itself runs in the real window's test (tests/e2e/window); here, where it is
// asked and what comes back when no page can run it.
TEST_F(LoopbackTest, AScriptToEvaluateGoesToTheNativeWindowOfTheLabel) {
  Page main(port_), sub(port_);
  ASSERT_EQ(main.open(page_target()), 101u);
  ASSERT_EQ(sub.open(page_target("sub-1")), 101u);
  // The message carries "evaluate" in place of "cmd" and is answered by id in the same form.
  main.send(R"({"id":1,"evaluate":"document.title"})");
  // The "main" window exists but is headless, so the refusal differs from the one for "sub-1"
  // below, which has no native window at all.
  EXPECT_EQ(main.next(), R"({"id":1,"ok":false,"value":"the window has no page of its own to run a script in"})");
  sub.send(R"({"id":2,"evaluate":"document.title"})");
  EXPECT_EQ(sub.next(), R"({"id":2,"ok":false,"value":"no window labeled 'sub-1'"})");
  std::vector<std::string> evals;
  on_main([&] { evals = dynamic_cast<headless::HeadlessWindow&>(*app_->get_window("main")).evals; });
  EXPECT_EQ(evals, std::vector<std::string>{}) << "nothing ran as a fire-and-forget script";
}

TEST_F(LoopbackTest, APageThatBreaksTheProtocolIsCutOff) {
  // In turn: no JSON, no id, an id that is a string, nothing to do, a byte above 255, an array in
  // place of an object, a script that is not a string, and a script together with a command. Each
  // gets its own page, because the socket is closed after the first bad message.
  for (const char* message : {"not json", R"({"cmd":"echo"})", R"({"id":"1","cmd":"echo"})", R"({"id":1})",
                              R"({"id":1,"cmd":"echo","bytes":[256]})", R"([1,"echo"])",
                              R"({"id":1,"evaluate":["1"]})", R"({"id":1,"evaluate":"1","cmd":"echo"})"}) {
    Page page(port_);
    ASSERT_EQ(page.open(page_target()), 101u);
    page.send(message);
    EXPECT_EQ(page.next(), std::nullopt) << message;
  }
  Page binary(port_);
  ASSERT_EQ(binary.open(page_target()), 101u);
  // The same text in a text frame would be answered, so the frame type alone is what ends the
  // connection here.
  binary.send(R"({"id":1,"cmd":"echo"})", true);
  EXPECT_EQ(binary.next(), std::nullopt) << "binary frames";

  Page after(port_);
  ASSERT_EQ(after.open(page_target()), 101u);
  after.send(R"({"id":1,"cmd":"echo","payload":"ok"})");
  EXPECT_EQ(after.next(), R"({"id":1,"ok":true,"value":"ok"})") << "others are still served";
}

TEST_F(LoopbackTest, StoppingClosesThePagesAndThePort) {
  Page page(port_);
  ASSERT_EQ(page.open(page_target()), 101u);
  // Leaves a call open whose thread answers after 200 ms, by which time the transport has been
  // released.
  page.send(R"({"id":1,"cmd":"later","payload":{}})");
  on_main([this] { transport_.reset(); });
  EXPECT_EQ(page.next(), std::nullopt);
  // Later answers and events go nowhere.
  app_->emit("SystemHealth", "{}");
  // An empty round trip through the main thread, giving work that the emit queued there its turn
  // before the test goes on.
  on_main([] {});
  Page late(port_);
  // 0 and not 403: the connection itself fails, so there is no HTTP answer.
  EXPECT_EQ(late.open(page_target()), 0u) << "nothing listens any more";
}

// The match is on the whole argument, and the first entry is skipped as the program name. A list
// with no entries at all must be handled too.
TEST(LoopbackFlag, OnlyTheExactFlagAfterTheProgramNameTurnsItOn) {
  using loopback::requested;
  EXPECT_TRUE(requested({"kovraplus", "--loopback-transport"}));
  EXPECT_TRUE(requested({"kovraplus", "--other", "--loopback-transport"}));
  EXPECT_FALSE(requested({"kovraplus"}));
  EXPECT_FALSE(requested({"--loopback-transport"})) << "the program name is not a flag";
  EXPECT_FALSE(requested({"kovraplus", "--loopback-transport=1"}));
  EXPECT_FALSE(requested({}));
}

}  // namespace
}  // namespace kovraplus::framework
