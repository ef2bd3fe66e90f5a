// Reconnection, liveness and closing, against nats-server behind a recording relay.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include "libnats_client/libnats_client.h"
#include "support/nats/nats_server.h"
#include "support/nats/ws_relay.h"
#include "support/timing.h"
#include "test_client.h"

namespace kovraplus::stream::nats::test {
namespace {

using kovraplus::test::NatsServer;
using kovraplus::test::NatsServerOptions;
using kovraplus::test::RecordedHandshake;
using kovraplus::test::WsRelay;
using kovraplus::test::scaled;
using Clock = std::chrono::steady_clock;

Headers token_headers(const std::string& token) {
  return {{"Sec-WebSocket-Protocol", "Bearer." + token},
          {"accesstoken", "Bearer " + token},
          {"authorization", "Bearer app-token"}};
}

// The header source of a test: fresh tokens per call, optionally failing the first calls.
struct TokenSource {
  std::atomic<int> calls{0};
  int failures = 0;
};

asio::awaitable<Result<Headers>> next_headers(std::shared_ptr<TokenSource> source) {
  int n = ++source->calls;
  if (n <= source->failures) co_return fail("no token yet");
  co_return token_headers("t" + std::to_string(n));
}

std::function<asio::awaitable<Result<Headers>>()> header_callback(std::shared_ptr<TokenSource> source) {
  return [source] { return next_headers(source); };
}

// The three fields appear in the given order, each with its value.
void expect_token_fields(const RecordedHandshake& h, const std::string& token) {
  std::vector<std::size_t> positions;
  for (const auto& [name, value] : token_headers(token)) {
    auto it = std::find_if(h.fields.begin(), h.fields.end(),
                           [&](const auto& f) { return f.first == name; });
    ASSERT_NE(it, h.fields.end()) << name;
    EXPECT_EQ(it->second, value) << name;
    positions.push_back(static_cast<std::size_t>(it - h.fields.begin()));
  }
  EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
}

TEST(NatsReconnect, HandshakeHeadersOnEveryAttemptWithTheTokenOfThatAttempt) {
  NatsServer server;
  WsRelay relay(server.ws_port());
  relay.refuse_next(2, 401);
  EventLog events;
  auto source = std::make_shared<TokenSource>();
  AttemptLog attempts;
  auto options = fast_options(relay.url("/forward-proxy-portfolio/"), events);
  options.handshake_headers = token_headers("t0");
  options.retry_on_initial_connect = true;
  options.reconnect_header_callback = header_callback(source);
  options.reconnect_delay_callback = attempts.callback();
  Client client = connect_or_die(std::move(options));
  ASSERT_TRUE(events.wait_for(EventKind::Connected));

  auto shakes = relay.handshakes();
  ASSERT_EQ(shakes.size(), 3u);
  expect_token_fields(shakes[0], "t0");
  expect_token_fields(shakes[1], "t1");
  expect_token_fields(shakes[2], "t2");
  for (const auto& h : shakes) EXPECT_EQ(h.target, "/forward-proxy-portfolio/");
  EXPECT_EQ(attempts.attempts(), (std::vector<std::uint64_t>{1, 2}));

  // A token changed after connecting is what the next reconnection presents.
  relay.cut_all();
  ASSERT_TRUE(events.wait_for(EventKind::Connected, 2));
  shakes = relay.handshakes();
  ASSERT_EQ(shakes.size(), 4u);
  expect_token_fields(shakes[3], "t3");
  EXPECT_EQ(attempts.attempts(), (std::vector<std::uint64_t>{1, 2, 1}));
  EXPECT_EQ(source->calls.load(), 3);
}

TEST(NatsReconnect, HeaderCallbackErrorFailsOnlyThatAttempt) {
  NatsServer server;
  WsRelay relay(server.ws_port());
  EventLog events;
  auto source = std::make_shared<TokenSource>();
  source->failures = 2;
  AttemptLog attempts;
  auto options = fast_options(relay.url(), events);
  options.reconnect_header_callback = header_callback(source);
  options.reconnect_delay_callback = attempts.callback();
  Client client = connect_or_die(std::move(options));
  relay.cut_all();
  ASSERT_TRUE(events.wait_for(EventKind::Connected, 2));
  EXPECT_EQ(attempts.attempts(), (std::vector<std::uint64_t>{1, 2, 3}));
  // The failed attempts never reached the network.
  ASSERT_EQ(relay.handshake_count(), 2u);
  expect_token_fields(relay.handshakes()[1], "t3");
}

TEST(NatsReconnect, ServerRestartReconnectsAndReplaysSubscriptions) {
  NatsServer server;
  EventLog events;
  AttemptLog attempts;
  auto options = fast_options(server.ws_url(), events);
  options.max_reconnects = 5;
  options.reconnect_delay_callback = attempts.callback(300ms);
  Client client = connect_or_die(std::move(options));
  Subscription a = subscribe_or_die(client, "r.a");
  Subscription b = subscribe_or_die(client, "r.b.>");
  Subscription gone = subscribe_or_die(client, "r.gone");
  gone.unsubscribe();
  ASSERT_TRUE(run(client.flush()));

  server.restart();
  ASSERT_TRUE(events.wait_for(EventKind::Connected, 2));
  EXPECT_EQ(events.kinds(),
            (std::vector<EventKind>{EventKind::Connected, EventKind::Disconnected, EventKind::Connected}));
  auto numbers = attempts.attempts();
  ASSERT_FALSE(numbers.empty());
  ASSERT_LE(numbers.size(), 5u);
  for (std::size_t i = 0; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], i + 1);

  ASSERT_TRUE(run(client.flush()));
  libnats::Client publisher(server.tcp_url());
  publisher.publish("r.a", "a again");
  publisher.publish("r.b.c", "b again");
  publisher.publish("r.gone", "not replayed");
  publisher.flush();
  auto ma = next_within(a);
  auto mb = next_within(b);
  ASSERT_TRUE(ma && mb);
  EXPECT_EQ(ma->payload, "a again");
  EXPECT_EQ(mb->payload, "b again");
  EXPECT_FALSE(run(gone.next()));
  // Publishing works on the new connection as well.
  ASSERT_TRUE(run(client.publish("r.a", "own")));
  auto own = next_within(a);
  ASSERT_TRUE(own);
  EXPECT_EQ(own->payload, "own");
}

// A subscription the server refuses ends and is never sent again: not at the next connection, where
// it would be refused anew, nor where the server closes the connection over it, which would take
// every other subscription down at each reconnection until the client gave up. One made while the
// server is away goes out with the others as the client connects; the refusal still ends that one.
TEST(NatsReconnect, ASubscriptionTheServerRefusesEndsAndIsNotSentAgain) {
  struct Case {
    const char* name;
    std::string subject;
    bool server_closes;
    bool made_while_away;
  } cases[] = {
      {"a subject the server finds invalid", "bad..subject", false, false},
      {"a SUB line over the server's control-line limit", std::string(600, 'x'), true, false},
      {"an invalid subject sent with the others at connecting", "bad..subject", false, true},
      {"an over-long SUB line sent with the others at connecting", std::string(600, 'x'), true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NatsServer server(NatsServerOptions{.max_control_line = 512});
    EventLog events;
    auto options = fast_options(server.ws_url(), events);
    options.max_reconnects = -1;
    Client client = connect_or_die(std::move(options));
    Subscription kept = subscribe_or_die(client, "kept.a");
    ASSERT_TRUE(run(client.flush()));

    if (c.made_while_away) {
      server.stop();
      ASSERT_TRUE(events.wait_for(EventKind::Disconnected));
    }
    Subscription refused = subscribe_or_die(client, c.subject);
    if (c.made_while_away) server.start();
    const auto start = Clock::now();
    EXPECT_FALSE(next_within(refused, 5s));
    EXPECT_LT(Clock::now() - start, scaled(3s)) << "the refused subscription ended";
    ASSERT_TRUE(events.wait_for(EventKind::ServerError));
    // Connections so far: the first, the one after the server came back, the one after it closed.
    std::size_t connections = 1 + (c.made_while_away ? 1 : 0) + (c.server_closes ? 1 : 0);
    ASSERT_TRUE(events.wait_for(EventKind::Connected, connections));
    ASSERT_TRUE(run(client.flush()));

    server.restart();
    ++connections;
    ASSERT_TRUE(events.wait_for(EventKind::Connected, connections));
    // The server has read everything the new connection sent once this is answered.
    ASSERT_TRUE(run(client.flush()));
    EXPECT_EQ(events.count(EventKind::ServerError), 1u);
    EXPECT_EQ(events.count(EventKind::Connected), connections);
    EXPECT_EQ(events.count(EventKind::Disconnected), connections - 1);
    EXPECT_EQ(events.count(EventKind::ClientError), 0u);
    EXPECT_EQ(client.connection_state(), ConnectionState::Connected);

    libnats::Client publisher(server.tcp_url());
    publisher.publish("kept.a", "still here");
    publisher.flush();
    auto m = next_within(kept);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->payload, "still here");
  }
}

TEST(NatsReconnect, GivesUpAfterExactlyMaxReconnectsAttempts) {
  NatsServer server;
  EventLog events;
  AttemptLog attempts;
  auto source = std::make_shared<TokenSource>();
  auto options = fast_options(server.ws_url(), events);
  options.max_reconnects = 3;
  options.reconnect_delay_callback = attempts.callback(20ms);
  options.reconnect_header_callback = header_callback(source);
  Client client = connect_or_die(std::move(options));
  Subscription sub = subscribe_or_die(client, "m.x");
  ASSERT_TRUE(run(client.flush()));

  server.kill();
  ASSERT_TRUE(events.wait_for(EventKind::ClientError));
  std::this_thread::sleep_for(scaled(300ms));
  EXPECT_EQ(attempts.attempts(), (std::vector<std::uint64_t>{1, 2, 3}));
  EXPECT_EQ(source->calls.load(), 3);
  auto all = events.events();
  ASSERT_EQ(events.kinds(), (std::vector<EventKind>{EventKind::Connected, EventKind::Disconnected,
                                                    EventKind::ClientError}));
  EXPECT_EQ(all.back().client_error, ClientErrorKind::MaxReconnectsReached);
  EXPECT_EQ(client.connection_state(), ConnectionState::Disconnected);
  EXPECT_FALSE(run(sub.next()));
  auto late = run(client.subscribe("m.y"));
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().message, "failed to send subscribe: channel closed");

  // A restarted server does not bring a client back that gave up.
  server.start();
  std::this_thread::sleep_for(scaled(200ms));
  EXPECT_EQ(events.count(EventKind::Connected), 1u);
}

TEST(NatsReconnect, CloseDuringReconnectionStopsTheAttempts) {
  NatsServer server;
  EventLog events;
  AttemptLog attempts;
  auto options = fast_options(server.ws_url(), events);
  options.max_reconnects = -1;
  options.reconnect_delay_callback = attempts.callback(30ms);
  Client client = connect_or_die(std::move(options));
  server.kill();
  ASSERT_TRUE(attempts.wait_for(3));
  const auto start = Clock::now();
  EXPECT_TRUE(run(client.close()));
  EXPECT_LT(Clock::now() - start, scaled(500ms));
  const auto made = attempts.attempts().size();
  std::this_thread::sleep_for(scaled(200ms));
  EXPECT_EQ(attempts.attempts().size(), made);
  EXPECT_TRUE(events.wait_for(EventKind::Closed));
  EXPECT_EQ(events.count(EventKind::ClientError), 0u);
}

TEST(NatsReconnect, DrainWhileReconnectingAnswersAtOnceAndCloses) {
  NatsServer server;
  EventLog events;
  auto options = fast_options(server.ws_url(), events);
  options.max_reconnects = -1;
  options.request_timeout = 10s;
  Client client = connect_or_die(std::move(options));
  Subscription sub = subscribe_or_die(client, "dr.x");
  libnats::Client publisher(server.tcp_url());
  publisher.publish("dr.x", "buffered");
  publisher.flush();
  ASSERT_TRUE(run(client.flush()));
  server.kill();
  ASSERT_TRUE(events.wait_for(EventKind::Disconnected));
  const auto start = Clock::now();
  auto drained = run(client.drain());
  EXPECT_LT(Clock::now() - start, scaled(500ms));
  ASSERT_FALSE(drained);
  EXPECT_EQ(drained.error().message, "drain failed: not connected");
  EXPECT_TRUE(events.wait_for(EventKind::Closed));
  // What was buffered before the loss is still delivered, then the subscription ends.
  auto m = run(sub.next());
  ASSERT_TRUE(m);
  EXPECT_EQ(m->payload, "buffered");
  EXPECT_FALSE(run(sub.next()));
}

TEST(NatsReconnect, BlackHoledTrafficIsNoticedByThePingRule) {
  NatsServer server;
  WsRelay relay(server.ws_port());
  EventLog events;
  auto options = fast_options(relay.url(), events);
  options.ping_interval = 150ms;
  options.max_pings_out = 2;
  options.connect_timeout = 400ms;
  options.max_reconnects = -1;
  Client client = connect_or_die(std::move(options));
  Subscription sub = subscribe_or_die(client, "bh.x");
  ASSERT_TRUE(run(client.flush()));

  relay.set_black_hole(true);
  const auto start = Clock::now();
  ASSERT_TRUE(events.wait_for(EventKind::Disconnected, 1, 3s));
  // Two unanswered pings, then the third tick: about three intervals.
  EXPECT_GE(Clock::now() - start, 300ms);
  EXPECT_LT(Clock::now() - start, scaled(1500ms));

  std::this_thread::sleep_for(scaled(600ms));  // attempts into the black hole time out meanwhile
  EXPECT_EQ(events.count(EventKind::Connected), 1u);
  relay.set_black_hole(false);
  ASSERT_TRUE(events.wait_for(EventKind::Connected, 2, 5s));
  ASSERT_TRUE(run(client.flush()));
  libnats::Client publisher(server.tcp_url());
  publisher.publish("bh.x", "back");
  publisher.flush();
  auto m = next_within(sub);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->payload, "back");
}

TEST(NatsReconnect, CloseBlockingReturnsWithinItsBoundConnectedOrNot) {
  NatsServer server;
  WsRelay relay(server.ws_port());
  struct Case {
    const char* name;
    std::function<void()> before;  // puts the connection in the state to close from
    std::function<void()> after;
  };
  const std::vector<Case> cases = {
      {"connected", [] {}, [] {}},
      {"reconnecting", [&] { relay.refuse_next(1000); relay.cut_all(); }, [&] { relay.refuse_next(0); }},
      {"black-holed", [&] { relay.set_black_hole(true); }, [&] { relay.set_black_hole(false); }},
  };
  for (const auto& c : cases) {
    EventLog events;
    auto options = fast_options(relay.url(), events);
    options.max_reconnects = -1;
    options.close_timeout = 3s;  // longer than the bound: the bound must win
    Client client = connect_or_die(std::move(options));
    ASSERT_TRUE(run(client.publish("cb.x", "queued before closing")));
    c.before();
    std::this_thread::sleep_for(scaled(50ms));
    const auto start = Clock::now();
    client.close_blocking(400ms);
    const auto took = Clock::now() - start;
    EXPECT_LT(took, 400ms + scaled(150ms)) << c.name;
    EXPECT_EQ(client.connection_state(), ConnectionState::Disconnected) << c.name;
    EXPECT_TRUE(events.wait_for(EventKind::Closed, 1, 1s)) << c.name;
    c.after();
  }
}

TEST(NatsReconnect, CloseBlockingBeforeTheFirstConnection) {
  EventLog events;
  kovraplus::test::RefusingPort nobody;
  auto options = fast_options("ws://127.0.0.1:" + std::to_string(nobody.port()) + "/", events);
  options.retry_on_initial_connect = true;
  options.max_reconnects = -1;
  Client client = connect_or_die(std::move(options));
  const auto start = Clock::now();
  client.close_blocking(300ms);
  EXPECT_LT(Clock::now() - start, 300ms + scaled(100ms));
  EXPECT_TRUE(events.wait_for(EventKind::Closed, 1, 1s));
}

TEST(NatsReconnect, SlowConsumerDropsOncePerEpisodeAndTheConnectionSurvives) {
  NatsServer server;
  EventLog events;
  auto options = fast_options(server.ws_url(), events);
  options.subscription_capacity = 16;
  Client client = connect_or_die(std::move(options));
  Subscription slow = subscribe_or_die(client, "sc.x");
  Subscription other = subscribe_or_die(client, "sc.y");
  ASSERT_TRUE(run(client.flush()));
  libnats::Client publisher(server.tcp_url());
  for (int i = 0; i < 500; ++i) publisher.publish("sc.x", std::to_string(i));
  publisher.publish("sc.y", "unaffected");
  publisher.flush();
  ASSERT_TRUE(run(client.flush()));

  ASSERT_TRUE(events.wait_for(EventKind::SlowConsumer));
  EXPECT_EQ(events.count(EventKind::SlowConsumer), 1u);
  auto all = events.events();
  EXPECT_EQ(all.back().sid, slow.sid());
  EXPECT_EQ(slow.dropped(), 484u);
  for (int i = 0; i < 16; ++i) {
    auto m = slow.try_next();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->payload, std::to_string(i));  // the oldest are kept, the excess dropped
  }
  auto o = next_within(other);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->payload, "unaffected");

  publisher.publish("sc.x", "after catching up");
  publisher.flush();
  auto m = next_within(slow);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->payload, "after catching up");
  // A new flood is a new episode.
  for (int i = 0; i < 100; ++i) publisher.publish("sc.x", "again");
  publisher.flush();
  ASSERT_TRUE(events.wait_for(EventKind::SlowConsumer, 2));
  EXPECT_TRUE(run(client.flush()));
  EXPECT_EQ(events.count(EventKind::Disconnected), 0u);
  EXPECT_EQ(client.connection_state(), ConnectionState::Connected);
}

// A handler that takes 1 ms per message, resumed on the reader's thread, moves on to a worker at
// its next wait, and the reader goes on reading meanwhile: the buffer fills up to its capacity and
// no further, and the excess is reported as a slow consumer while the handler is still busy.
struct SlowHandler {
  Subscription* sub = nullptr;
  const EventLog* events = nullptr;
  std::size_t limit = 0;
  std::atomic<std::size_t> handled{0};
  std::atomic<bool> exited{false};
};

// Handles until the slow-consumer report (or `limit` messages), then takes no more.
asio::awaitable<void> handle_slowly(std::shared_ptr<SlowHandler> h) {
  while (h->handled < h->limit && h->events->count(EventKind::SlowConsumer) == 0) {
    auto m = co_await h->sub->next();
    if (!m) break;
    std::this_thread::sleep_for(1ms);
    ++h->handled;
  }
  h->exited = true;
}

TEST(NatsReconnect, SlowHandlerIsReportedAndItsBufferStaysWithinCapacity) {
  NatsServer server;
  EventLog events;
  auto options = fast_options(server.ws_url(), events);
  constexpr std::size_t CAPACITY = 64;
  constexpr std::size_t SENT = 2000;
  options.subscription_capacity = CAPACITY;
  Client client = connect_or_die(std::move(options));
  Subscription sub = subscribe_or_die(client, "slow.x");
  ASSERT_TRUE(run(client.flush()));
  auto handler = std::make_shared<SlowHandler>();
  handler->sub = &sub;
  handler->events = &events;
  handler->limit = SENT;
  kovraplus::runtime::spawn(handle_slowly(handler));

  libnats::Client publisher(server.tcp_url());
  for (std::size_t i = 0; i < SENT; ++i) publisher.publish("slow.x", std::to_string(i));
  publisher.flush();
  bool exited = eventually([&] { return handler->exited.load(); });
  if (!exited) {
    sub.unsubscribe();  // ends its wait, so that it does not outlive the test
    exited = eventually([&] { return handler->exited.load(); });
  }
  ASSERT_TRUE(exited);
  EXPECT_LT(handler->handled, SENT);  // reported while the handler was still busy
  // Answered after every message before it has been read and queued or dropped.
  ASSERT_TRUE(run(client.flush()));
  EXPECT_EQ(events.count(EventKind::SlowConsumer), 1u);

  std::size_t buffered = 0;
  while (buffered <= SENT && sub.try_next()) ++buffered;
  EXPECT_LE(buffered, CAPACITY);
  EXPECT_GT(sub.dropped(), 0u);
  EXPECT_EQ(handler->handled + buffered + sub.dropped(), SENT);  // every message accounted for
  EXPECT_EQ(client.connection_state(), ConnectionState::Connected);
}

TEST(NatsReconnect, LameDuckModeIsReported) {
  NatsServer server;
  EventLog events;
  Client client = connect_or_die(fast_options(server.ws_url(), events));
  server.lame_duck();
  EXPECT_TRUE(events.wait_for(EventKind::LameDuckMode, 1, 10s));
}

TEST(NatsReconnect, DroppingTheLastHandleEndsTheConnectionSilently) {
  NatsServer server;
  WsRelay relay(server.ws_port());
  EventLog events;
  {
    Client client = connect_or_die(fast_options(relay.url(), events));
    Subscription sub = subscribe_or_die(client, "drop.x");
    Client copy = client;
  }
  ASSERT_TRUE(eventually([&] { return relay.open_connections() == 0; }, 3s));
  std::this_thread::sleep_for(scaled(100ms));
  EXPECT_EQ(events.kinds(), std::vector<EventKind>{EventKind::Connected});
  EXPECT_EQ(relay.handshake_count(), 1u);
}

// A listener of someone else's on a port, as another server picking a free port would make.
class PortTaker {
 public:
  explicit PortTaker(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    int on = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    taken_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(fd_, 4) == 0;
  }
  ~PortTaker() { release(); }
  bool taken() const { return taken_; }
  void release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  bool taken_ = false;
};

// Tests that stop and start a server rely on getting its ports back: a restart while another
// socket listens on one waits for it, within a bound, and past the bound fails with the server's
// own account of why.
TEST(NatsServerFixture, ARestartWaitsForATakenPortAndTellsWhyWhenItCannot) {
  NatsServer server(NatsServerOptions{.restart_bound = 3s});
  server.stop();
  {
    PortTaker taker(server.ws_port());
    ASSERT_TRUE(taker.taken());
    std::thread release([&] {
      std::this_thread::sleep_for(300ms);
      taker.release();
    });
    EXPECT_NO_THROW(server.start());
    release.join();
  }
  EventLog events;
  Client client = connect_or_die(fast_options(server.ws_url(), events));
  EXPECT_EQ(client.connection_state(), ConnectionState::Connected);

  server.stop();
  PortTaker taker(server.ws_port());
  ASSERT_TRUE(taker.taken());
  try {
    server.start();
    ADD_FAILURE() << "started on a port another socket listens on";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("address already in use"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace kovraplus::stream::nats::test
