// The program's market-data connection against a real nats-server: URL and handshake headers,
// reconnection and recovery, teardown and the page's connection commands.
#include <algorithm>
#include <thread>

#include "connection_fixture.h"
#include "stream/connection_events.h"

namespace kovraplus::stream::testing {
namespace {

using ::kovraplus::test::scaled;
using Clock = std::chrono::steady_clock;

// The order is part of the expectation, since the lists are compared as vectors. The user token
// goes out twice. In the first field a dot joins it to "Bearer", because a WebSocket subprotocol
// name cannot contain a space.
std::vector<std::pair<std::string, std::string>> token_fields(const std::string& user,
                                                              const std::string& app) {
  return {{"Sec-WebSocket-Protocol", "Bearer." + user},
          {"accesstoken", "Bearer " + user},
          {"authorization", "Bearer " + app}};
}

// The handshake's token fields, in the order they were sent.
std::vector<std::pair<std::string, std::string>> sent_token_fields(
    const kovraplus::test::RecordedHandshake& h) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& f : h.fields) {
    // The names are matched with their exact case, so the comparison pins their spelling as well
    // as their order.
    if (f.first == "Sec-WebSocket-Protocol" || f.first == "accesstoken" || f.first == "authorization")
      out.push_back(f);
  }
  return out;
}

TEST_F(NatsConnectionTest, UrlFollowsTheEnvironmentWithFixedPaths) {
  context::Deployment d = context::built_in_deployment();
  d.market_data_production_base = "wss://gateway.example";
  d.market_data_development_base = "ws://proxy.example:8080";
  // Environment 0 takes the production base, 1 and -1 the development base, and 5 has no URL. The
  // path is fixed for each base and is appended to it.
  EXPECT_EQ(nats_ws_url(d, 0), "wss://gateway.example/ws/portfolio-order/");
  EXPECT_EQ(nats_ws_url(d, 1), "ws://proxy.example:8080/forward-proxy-portfolio/");
  EXPECT_EQ(nats_ws_url(d, -1), "ws://proxy.example:8080/forward-proxy-portfolio/");
  EXPECT_EQ(nats_ws_url(d, 5), "");

  // An environment without a URL: the start fails with the client's error and tells the page.
  api_environment(5);
  auto r = connect();
  ASSERT_FALSE(r);
  EXPECT_FALSE(r.error().message.empty());
  EXPECT_EQ(events.count("failed_reconnect"), 1u);
  EXPECT_FALSE(client());
}

TEST_F(NatsConnectionTest, HandshakeHeadersFromTheSessionTokens) {
  struct Case {
    std::string user, app, error;
  };
  // An empty error means that the headers must be built. The cases show a tab and bytes above 0x7f
  // passing, while a line feed, a carriage return and 0x7f are refused. The message names the
  // header that failed, so a bad application token shows up under authorization.
  const Case cases[] = {
      {"u-1", "a-1", ""},
      {"u-1", "", ""},  // an empty application token is sent as it is
      {"", "a-1", "Failed to get user access token for NATS WS: `user_access_token` not found in session."},
      // The first header built names the fault, although the others would fail too.
      {"u\n1", "a-1", "Invalid Sec-WebSocket-Protocol header: failed to parse header value"},
      {"u\x7f", "a-1", "Invalid Sec-WebSocket-Protocol header: failed to parse header value"},
      {"u\t1 \xc3\xa9", "a-1", ""},
      {"u-1", "a\r1", "Invalid authorization header: failed to parse header value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.user + " / " + c.app);
    // Both tokens are set in every round, so nothing of the previous case remains.
    ASSERT_TRUE(run(store::set_user_access_token(*app, c.user)));
    ASSERT_TRUE(run(store::set_app_access_token(*app, c.app)));
    auto headers = run(nats_ws_auth_headers(*app));
    if (c.error.empty()) {
      ASSERT_TRUE(headers) << headers.error().message;
      EXPECT_EQ(*headers, token_fields(c.user, c.app));
    } else {
      ASSERT_FALSE(headers);
      EXPECT_EQ(headers.error().message, c.error);
    }
  }

  // A failed start leaves the state alone and tells the page.
  ASSERT_TRUE(run(store::set_user_access_token(*app, "")));
  auto r = connect();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message,
            "Failed to get user access token for NATS WS: `user_access_token` not found in session.");
  EXPECT_EQ(events.count("failed_reconnect"), 1u);
  EXPECT_FALSE(client());
  // The headers are made before a connection is opened, so the relay has seen nothing.
  EXPECT_EQ(relay.handshake_count(), 0u);
}

TEST_F(NatsConnectionTest, EveryAttemptPresentsTheTokensCurrentAtThatMoment) {
  // The first handshake is answered with 401, so the connect has to succeed through a second
  // attempt, and both are recorded.
  relay.refuse_next(1, 401);
  ASSERT_TRUE(connect());
  settle();
  // The open connection keeps running with the old token. The new one is read at the next
  // handshake, so it must be stored before the cut.
  set_user_token("user-token-2");
  relay.cut_all();
  ASSERT_TRUE(events.wait_for("connection_status", "true", 1));
  // The first two handshakes were the refused and the accepted one at the start, so the third
  // belongs to the reconnection after the cut.
  ASSERT_TRUE(relay.wait_for_handshakes(3, 10s));
  // The client has to be up again before the next cut. A cut in the middle of a handshake would
  // add an attempt and upset the count of four.
  ASSERT_TRUE(eventually([&] { return client()->connection_state() == nats::ConnectionState::Connected; }));
  set_user_token("user-token-3");
  ASSERT_TRUE(run(store::set_app_access_token(*app, "app-token-2")));
  relay.cut_all();
  ASSERT_TRUE(relay.wait_for_handshakes(4, 10s));

  auto shakes = relay.handshakes();
  // One refused, one accepted, and one after each of the two cuts.
  ASSERT_EQ(shakes.size(), 4u);
  EXPECT_EQ(sent_token_fields(shakes[0]), token_fields("user-token-1", "app-token-1"));  // refused
  EXPECT_EQ(sent_token_fields(shakes[1]), token_fields("user-token-1", "app-token-1"));
  EXPECT_EQ(sent_token_fields(shakes[2]), token_fields("user-token-2", "app-token-1"));
  EXPECT_EQ(sent_token_fields(shakes[3]), token_fields("user-token-3", "app-token-2"));
  for (const auto& h : shakes) EXPECT_EQ(h.target, "/ws/portfolio-order/");
}

TEST_F(NatsConnectionTest, ServerRestartWithinTheWindowReconnectsAndMessagesFlowAgain) {
  // Straight to the server: it takes the program's path as it is.
  point_at(server.ws_url());
  // The window is the five attempts' waits: wide enough for a restart on a loaded machine.
  set_nats_timings(*app, {.reconnect_delay = scaled(1s), .close_timeout = CLOSE_TIMEOUT});
  ASSERT_TRUE(connect());
  // The key is the subject with the plus sign gone and the dots turned into dashes, followed by
  // the name if there is one. Without a name, "kovra+.mi.tradingsession" becomes
  // "kovra-mi-tradingsession".
  std::string trades = subscribe("kovra+.mi.livetrade.interval", "running-trade");
  std::string session = subscribe("kovra+.mi.tradingsession");
  EXPECT_EQ(trades, "kovra-mi-livetrade-interval-running-trade");
  EXPECT_EQ(session, "kovra-mi-tradingsession");
  settle();
  ASSERT_TRUE(events.wait_for("connection_status", "true"));
  {
    // Publishes over the server's TCP port, apart from the program's WebSocket connection. It
    // lives in its own block so that it is gone before the restart.
    libnats::Client publisher(server.tcp_url());
    publisher.publish("kovra+.mi.livetrade.interval", "before");
    publisher.flush();
  }
  ASSERT_TRUE(events.wait_for(trades, json_text("before")));
  // From here the record holds nothing but the restart, which is why front() and back() can be
  // checked below.
  events.clear();

  server.restart();
  ASSERT_TRUE(events.wait_for("connection_status", "true"));
  settle();
  // Down, numbered attempts from 1, then up again.
  auto flags = events.payloads("connection_status");
  ASSERT_FALSE(flags.empty());
  EXPECT_EQ(flags.front(), "false");
  EXPECT_EQ(flags.back(), "true");
  auto attempts = events.payloads("reconnect_nats_callback");
  ASSERT_FALSE(attempts.empty());
  // The number of attempts depends on how fast the server returns. At most five may be made,
  // numbered from 1 without gaps.
  ASSERT_LE(attempts.size(), 5u);
  for (std::size_t i = 0; i < attempts.size(); ++i) EXPECT_EQ(attempts[i], std::to_string(i + 1));
  auto all = events.all();
  // Both searches run from the end, so a smaller distance means a later event. For "false", "1",
  // "2", "true" the last "true" is at distance 0 and the last attempt at 1, and 0 < 1 holds.
  auto last_attempt = std::find_if(all.rbegin(), all.rend(),
                                   [](const Heard& h) { return h.name == "reconnect_nats_callback"; });
  auto last_up = std::find_if(all.rbegin(), all.rend(), [](const Heard& h) {
    return h.name == "connection_status" && h.payload == "true";
  });
  EXPECT_LT(last_up - all.rbegin(), last_attempt - all.rbegin());  // up after the last attempt
  EXPECT_EQ(events.count("max_reconnects_reached"), 0u);
  EXPECT_EQ(status_of_page(), "Connected");

  libnats::Client publisher(server.tcp_url());
  // No subscribe was made since the restart, so hearing these messages shows that the client
  // restored both subscriptions itself.
  publisher.publish("kovra+.mi.livetrade.interval", "after");
  publisher.publish("kovra+.mi.tradingsession", "open");
  publisher.flush();
  EXPECT_TRUE(events.wait_for(trades, json_text("after")));
  EXPECT_TRUE(events.wait_for(session, json_text("open")));
  EXPECT_EQ(status(), NatsStatus::Active);
}

TEST_F(NatsConnectionTest, GivesUpAfterFiveAttemptsAndNatsConnectRecoversWithTheCounts) {
  point_at(server.ws_url());
  ASSERT_TRUE(connect());
  std::string shared = subscribe("kovra+.mi.orderbookv2.compress.abcd.rg");
  // The same subject without a name gives the same key, so the three calls raise one count to 3
  // instead of making three entries.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(subscribe("kovra+.mi.orderbookv2.compress.abcd.rg"), shared);
  std::string single = subscribe("kovra+.mi.livetrade.interval", "listener_live_trade");
  settle();
  EXPECT_EQ(counts(shared), std::make_pair(std::uint64_t{3}, std::uint64_t{3}));
  // Drops the events of the start, so that the counts below belong to the loss of the server.
  events.clear();

  server.kill();
  ASSERT_TRUE(events.wait_for("max_reconnects_reached", "null"));
  // The status can change after the event has been heard, hence the polling.
  ASSERT_TRUE(eventually([&] { return status() == NatsStatus::MaxReconnectsReached; }));
  // The lost connection and the final give-up error both send "false", so two are awaited before
  // the record is judged.
  ASSERT_TRUE(events.wait_for("connection_status", "false", 2));
  // Ten delays are twice the waits of all five attempts, long enough for a sixth attempt to show
  // itself.
  std::this_thread::sleep_for(scaled(10 * RECONNECT_DELAY));
  EXPECT_EQ(events.payloads("reconnect_nats_callback"), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
  EXPECT_EQ(events.count("max_reconnects_reached"), 1u);
  EXPECT_EQ(events.payloads("connection_status").back(), "false");
  EXPECT_EQ(status_of_page(), "Disconnected");

  // The server returns first. The client has given up by now, so nothing happens until the page
  // asks to connect.
  server.start();
  auto answer = invoke("nats_connect");
  ASSERT_TRUE(answer.ok) << answer.json;
  EXPECT_EQ(answer.json, "null");
  EXPECT_EQ(status(), NatsStatus::Active);
  // The recovery takes the stored count over as it is. Counting it as new subscribes would give 6,
  // and forgetting it would give 1.
  EXPECT_EQ(counts(shared), std::make_pair(std::uint64_t{3}, std::uint64_t{3}));
  EXPECT_EQ(counts(single), std::make_pair(std::uint64_t{1}, std::uint64_t{1}));
  settle();
  EXPECT_EQ(status_of_page(), "Connected");

  libnats::Client publisher(server.tcp_url());
  publisher.publish("kovra+.mi.orderbookv2.compress.abcd.rg", "book");
  publisher.publish("kovra+.mi.livetrade.interval", "trade");
  publisher.flush();
  EXPECT_TRUE(events.wait_for(shared, json_text("book")));
  EXPECT_TRUE(events.wait_for(single, json_text("trade")));
  EXPECT_EQ(events.count(shared), 1u);  // one forwarding task for the key, not one per count

  // As many unsubscribes as subscribes end the shared stream, not fewer.
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(run(unsubscribe_listener(shared, state())));
  // Three subscribes less two unsubscribes leave one in both tables, so the stream is still
  // running.
  EXPECT_EQ(counts(shared), std::make_pair(std::uint64_t{1}, std::uint64_t{1}));
  ASSERT_TRUE(run(unsubscribe_listener(shared, state())));
  EXPECT_EQ(counts(shared), std::make_pair(std::uint64_t{0}, std::uint64_t{0}));
  ASSERT_TRUE(run(unsubscribe_listener(shared, state())));  // once more: no effect
  // The server must have handled the unsubscribe before the next publish, or "gone" could still be
  // delivered.
  ASSERT_TRUE(run(client()->flush()));
  publisher.publish("kovra+.mi.orderbookv2.compress.abcd.rg", "gone");
  // Serves as a marker: it is published after "gone" on the same connection, so once it is heard
  // the count can be checked without a fixed sleep.
  publisher.publish("kovra+.mi.livetrade.interval", "still");
  publisher.flush();
  EXPECT_TRUE(events.wait_for(single, json_text("still")));
  // Still the single "book" from before, since the record was not cleared in between.
  EXPECT_EQ(events.count(shared), 1u);
}

TEST_F(NatsConnectionTest, TokensGoneDuringReconnectionShutDownCleanly) {
  // Longer than the usual 50 ms, to leave time for emptying the session before the first attempt
  // builds its headers.
  set_nats_timings(*app, {.reconnect_delay = 200ms, .close_timeout = CLOSE_TIMEOUT});
  LogCapture nats_lines("kovraplus::nats");
  point_at(server.ws_url());
  ASSERT_TRUE(connect());
  subscribe("kovra+.mi.tradingsession");
  settle();

  server.kill();
  // This event is sent when the delay is asked for, before the attempt itself, so the wait is just
  // beginning.
  ASSERT_TRUE(events.wait_for("reconnect_nats_callback", "1"));
  // Logout empties the user tokens while the client waits for its first attempt.
  ASSERT_TRUE(run(store::clear_session_cache(*app)));
  // The test does not close anything here. The failing header callback starts the shutdown, which
  // runs on its own, so the result is polled.
  ASSERT_TRUE(eventually([&] { return status() == NatsStatus::Closed && !client(); }));
  ASSERT_TRUE(eventually([&] { return live_keys() == 0; }));
  const auto attempts = events.count("reconnect_nats_callback");
  // With the server back, a client that was still trying would connect or count on. The second of
  // waiting covers five delays of 200 ms.
  server.start();
  std::this_thread::sleep_for(scaled(1s));
  EXPECT_EQ(events.count("reconnect_nats_callback"), attempts);
  // The client was shut down and did not run out of attempts, so the page must not hear the
  // give-up event.
  EXPECT_EQ(events.count("max_reconnects_reached"), 0u);
  EXPECT_TRUE(
      nats_lines.has("Failed to create custom header: Failed to get user access token for NATS WS: "
                     "`user_access_token` not found in session."));
  EXPECT_TRUE(nats_lines.has("Missing tokens after logout — triggering clean NATS shutdown"));
  EXPECT_EQ(status_of_page(), "Disconnected");
}

TEST_F(NatsConnectionTest, HeaderFailureOtherThanMissingTokensFailsOnlyThatAttempt) {
  point_at(server.ws_url());
  ASSERT_TRUE(connect());
  settle();
  server.kill();
  ASSERT_TRUE(events.wait_for("reconnect_nats_callback", "1"));
  // The token is present but cannot be put into a header because of the line feed. That must not
  // be treated as a logout.
  set_user_token("bad\ntoken");
  ASSERT_TRUE(events.wait_for("max_reconnects_reached", "null"));
  // All five attempts are used up, so a header that cannot be built costs one attempt and leaves
  // the next one to come.
  EXPECT_EQ(events.count("reconnect_nats_callback"), 5u);
  ASSERT_TRUE(eventually([&] { return status() == NatsStatus::MaxReconnectsReached; }));
  EXPECT_TRUE(client());  // nothing was shut down
}

TEST_F(NatsConnectionTest, DisconnectDuringReconnectionStopsTheAttempts) {
  // The longer delay makes sure that the disconnect falls into the wait before the first attempt.
  set_nats_timings(*app, {.reconnect_delay = 200ms, .close_timeout = CLOSE_TIMEOUT});
  point_at(server.ws_url());
  ASSERT_TRUE(connect());
  settle();
  server.kill();
  ASSERT_TRUE(events.wait_for("reconnect_nats_callback", "1"));
  const auto start = Clock::now();
  run(disconnect_nats(*app));
  // One close time-out plus a scaled one as slack: 2 seconds on a machine with scale 1.
  EXPECT_LT(Clock::now() - start, CLOSE_TIMEOUT + scaled(CLOSE_TIMEOUT));
  const auto attempts = events.count("reconnect_nats_callback");
  // Gives a client that had not stopped something to connect to, which would show in the count or
  // in the status.
  server.start();
  std::this_thread::sleep_for(scaled(1s));
  EXPECT_EQ(events.count("reconnect_nats_callback"), attempts);
  EXPECT_FALSE(client());
  EXPECT_EQ(status(), NatsStatus::Closed);
}

TEST_F(NatsConnectionTest, FullCloseForgetsTheSubscriptionsOfTheSession) {
  point_at(server.ws_url());
  ASSERT_TRUE(connect());
  std::string key = subscribe("kovra+.mi.tradingsession");
  settle();
  // Empties both tables, unlike reset_after_max_reconnects, which keeps the stored subscriptions
  // for a recovery.
  run(disconnect_nats(*app));
  EXPECT_EQ(live_keys(), 0u);
  EXPECT_EQ(status(), NatsStatus::Closed);

  // The next user connects from nothing: nothing of the previous session is replayed.
  ASSERT_TRUE(connect());
  settle();
  // A connect replays what is stored. With nothing stored, the new session starts without a
  // subscription.
  EXPECT_EQ(live_keys(), 0u);
  EXPECT_EQ(status(), NatsStatus::Active);
  libnats::Client publisher(server.tcp_url());
  // The recorder still listens to the old key, so a replayed subscription would be noticed.
  publisher.publish("kovra+.mi.tradingsession", "old subject");
  publisher.flush();
  // No event marks the absence of a message, so a fixed wait has to do.
  std::this_thread::sleep_for(scaled(300ms));
  EXPECT_EQ(events.count(key), 0u);
}

// Held by an application only: gone once nothing holds the application any more.
struct ApplicationAlive {};

// A program quitting while its stream ends, again and again: connected, subscribed and hearing
// messages, the connection is closed and the runtime stopped at once, as the program's exit does.
// The connection's last events start work of their own while the runtime stops; none of it may
// outlive the stop and keep the application (its windows, on another program's exit) alive.
TEST_F(NatsConnectionTest, QuittingWhileTheStreamEndsLeavesNothingHoldingTheApplication) {
  // The outcome depends on how the threads interleave, so one quiet round would say little. Held
  // rounds are counted and not asserted at once, so the failure tells how often it happened.
  constexpr int ROUNDS = 12;
  int held_on = 0;
  libnats::Client publisher(server.tcp_url());
  for (int round = 0; round < ROUNDS; ++round) {
    // Declared outside the inner block, because it is read after the application objects of the
    // round are gone.
    std::weak_ptr<ApplicationAlive> alive;
    {
      auto marker = std::make_shared<ApplicationAlive>();
      alive = marker;
      store::Session session;
      session.apim_token = "app-token-1";
      session.user_access_token = "user-token-1";
      // Each round builds its own application, since the fixture's would stay alive until the end
      // of the test and hide what is being measured.
      kovraplus::test::HeadlessApp quitting({.invoke_handler = command::invoke_handler,
                                             .configure =
                                                 [&marker](framework::Builder& builder) {
                                                   builder.manage(std::make_shared<NatsState>());
                                                   // Moving the marker leaves the test without a
                                                   // reference of its own. From here the application
                                                   // alone keeps it alive.
                                                   builder.manage(std::move(marker));
                                                 },
                                             .session = std::move(session)});
      framework::App quitting_app = quitting.app();
      context::Deployment d = context::built_in_deployment();
      d.market_data_production_base = server.ws_url();
      d.market_data_development_base = server.ws_url();
      context::install_deployment(quitting_app, d);
      set_nats_timings(quitting_app, {.reconnect_delay = RECONNECT_DELAY, .close_timeout = CLOSE_TIMEOUT});
      NatsState& quitting_state = quitting_app.state<NatsState>();
      ASSERT_TRUE(run(connect_nats(quitting_app)));
      auto key = run(subscribe_listener(quitting_app, "kovra.portfolio.U1", quitting_state, echo_handler(),
                                        std::nullopt));
      ASSERT_TRUE(key);
      // Nobody waits for these messages, so some may still be on their way when the close begins.
      for (int i = 0; i < 20; ++i) publisher.publish("kovra.portfolio.U1", "{\"a\":" + std::to_string(i) + "}");
      publisher.flush();
      // The stop follows the close directly. A pause between them would let the last events finish
      // and hide the case under test. The next round's run() calls need the runtime to work again
      // after the stop.
      close_nats_blocking(quitting_state);
      runtime::shutdown();
    }
    // The block has ended and its application handles are destroyed, so a living marker means that
    // leftover work still holds one.
    if (!alive.expired()) ++held_on;
  }
  EXPECT_EQ(held_on, 0) << "of " << ROUNDS << " quits, work the stream started held the application past the stop";
}

TEST_F(NatsConnectionTest, ResetBeforeRecoveryKeepsTheStoredSubscriptions) {
  point_at(server.ws_url());
  ASSERT_TRUE(connect());
  std::string a = subscribe("a.b", "x");
  EXPECT_EQ(a, "a-b-x");
  // Same subject and same name, so the count of "a-b-x" rises to 2.
  subscribe("a.b", "x");
  settle();
  run(reset_after_max_reconnects(state()));
  // The listeners are gone while the stored count of 2 stays, which is what the next connect
  // restores from.
  EXPECT_EQ(counts(a), std::make_pair(std::uint64_t{0}, std::uint64_t{2}));
  EXPECT_FALSE(client());
  EXPECT_EQ(status(), NatsStatus::MaxReconnectsReached);
  // Without a client a subscribe fails and leaves the tables alone.
  auto none = run(subscribe_listener(*app, "c.d", state(), echo_handler(), std::nullopt));
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message, "Not connected");
  // The failed subscribe must not leave a stored entry behind, or a later connect would bring to
  // life a stream nobody got.
  EXPECT_EQ(counts("c-d"), std::make_pair(std::uint64_t{0}, std::uint64_t{0}));
}

// The four blocks run in order on one fixture, each leaving no client for the next. With a close
// time-out of 1000 ms the bound is 3 x 1000 + 500 = 3500 ms at scale 1.
TEST_F(NatsConnectionTest, BlockingCloseReturnsWithinItsBoundConnectedOrNot) {
  // The client's drain and close each take at most the close time-out, and cutting a connection
  // that does not answer one more.
  const auto bound = 3 * CLOSE_TIMEOUT + scaled(500ms);
  {
    LogCapture lines("kovraplus::nats_states");
    const auto start = Clock::now();
    close_nats_blocking(state());  // never connected
    // Nothing to drain or close: it must not wait out a close time-out (a loaded machine can
    // still take a few hundred ms to get here and back).
    EXPECT_LT(Clock::now() - start, CLOSE_TIMEOUT);
    // No client was held, so there is neither a success nor a failure to log. The status is set to
    // Closed all the same.
    EXPECT_TRUE(lines.lines().empty());
    EXPECT_EQ(status(), NatsStatus::Closed);
  }
  {
    LogCapture lines("kovraplus::nats_states");
    ASSERT_TRUE(connect());
    subscribe("kovra+.mi.tradingsession");
    settle();
    const auto start = Clock::now();
    close_nats_blocking(state());
    EXPECT_LT(Clock::now() - start, bound);
    // The close drains first and then closes, and reports the two steps separately.
    EXPECT_TRUE(lines.has("Success Draining nats connection"));
    EXPECT_TRUE(lines.has("Success Closing nats connection"));
    EXPECT_FALSE(client());
    EXPECT_EQ(live_keys(), 0u);
  }
  {
    // Connected, but the far side stopped answering.
    LogCapture lines("kovraplus::nats_states");
    ASSERT_TRUE(connect());
    settle();
    // The connection stays open but gets no answers, so the close has to rely on its time-outs.
    relay.set_black_hole(true);
    const auto start = Clock::now();
    close_nats_blocking(state());
    EXPECT_LT(Clock::now() - start, bound);
    EXPECT_FALSE(client());
    // The next block connects through the same relay and needs it to pass data again.
    relay.set_black_hole(false);
  }
  {
    // Reconnecting to a server that is gone.
    LogCapture lines("kovraplus::nats_states");
    ASSERT_TRUE(connect());
    settle();
    server.kill();
    // Makes sure that the client has noticed the loss and is between attempts when the close
    // starts.
    ASSERT_TRUE(events.wait_for("reconnect_nats_callback", "1"));
    const auto start = Clock::now();
    close_nats_blocking(state());
    EXPECT_LT(Clock::now() - start, bound);
    EXPECT_FALSE(client());
    auto all = lines.lines();
    // Only the start of the line is compared, since the text of the error follows it.
    EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](const std::string& l) {
      return l.starts_with("Failed Draining nats connection ");
    }));
    EXPECT_FALSE(lines.has("Success Closing nats connection"));
  }
}

TEST_F(NatsConnectionTest, PageCommandsConnectDisconnectAndReportTheState) {
  // The answer is compared as text, so the order of its two fields counts as well.
  EXPECT_EQ(invoke("check_nats_state").json, R"({"is_connected":false,"label":"Disconnected"})");

  // A server that is not there yet: the start still succeeds; the client is pending. Its five
  // attempts' waits are wide enough for the server's start on a loaded machine.
  set_nats_timings(*app, {.reconnect_delay = scaled(1s), .close_timeout = CLOSE_TIMEOUT});
  server.stop();
  auto connected = invoke("nats_connect");
  ASSERT_TRUE(connected.ok) << connected.json;
  EXPECT_EQ(connected.json, "null");
  // A client exists but has not connected yet, which the page sees as "Pending" and not as
  // "Disconnected".
  EXPECT_EQ(invoke("check_nats_state").json, R"({"is_connected":false,"label":"Pending"})");
  server.start();
  ASSERT_TRUE(eventually([&] { return status_of_page() == "Connected"; }, 15s));
  EXPECT_EQ(invoke("check_nats_state").json, R"({"is_connected":true,"label":"Connected"})");

  // The second round has nothing left to disconnect and must answer the same, so the page may
  // repeat the command.
  for (int i = 0; i < 2; ++i) {
    auto answer = invoke("nats_disconnect");
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.json, "null");
    EXPECT_EQ(invoke("check_nats_state").json, R"({"is_connected":false,"label":"Disconnected"})");
  }

  // A failed start answers with its text.
  ASSERT_TRUE(run(store::set_user_access_token(*app, "")));
  // The error comes back as a JSON string, so its quotes belong to the expected text.
  auto failed = invoke("nats_connect");
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.json,
            R"("Failed to get user access token for NATS WS: `user_access_token` not found in session.")");
  // The earlier start, made while the server was away, counted as a success and sent no such
  // event. This one is the first.
  EXPECT_EQ(events.count("failed_reconnect"), 1u);
}

TEST_F(NatsConnectionTest, EventCallbackMapsEachKindToTheConnectionFlag) {
  struct Case {
    nats::Event event;
    std::string flag;
  };
  // A slow consumer gives "true" because the connection still stands. The errors give "false", as
  // do draining and the lame duck mode, although the connection may not be gone at that moment.
  const Case cases[] = {
      {{.kind = nats::EventKind::Connected}, "true"},
      {{.kind = nats::EventKind::SlowConsumer, .sid = 7}, "true"},
      {{.kind = nats::EventKind::Disconnected}, "false"},
      {{.kind = nats::EventKind::LameDuckMode}, "false"},
      {{.kind = nats::EventKind::Draining}, "false"},
      {{.kind = nats::EventKind::Closed}, "false"},
      {{.kind = nats::EventKind::ServerError, .text = "'Authorization Violation'"}, "false"},
      {{.kind = nats::EventKind::ClientError, .text = "stale"}, "false"},
  };
  for (const auto& c : cases) {
    events.clear();
    // The callback is called by hand without a connection, so the mapping is tested apart from the
    // client. The events are awaited, since they need not have been sent when it returns.
    nats_event_callback(*app, c.event);
    ASSERT_TRUE(events.wait_for("connection_status", c.flag));
    EXPECT_EQ(events.count("connection_status"), 1u);
    EXPECT_EQ(events.count("max_reconnects_reached"), 0u);
  }
  // None of the eight events above changes the status. That is left to the give-up error below.
  EXPECT_EQ(status(), NatsStatus::Active);

  events.clear();
  // Also a client error, but of the kind that means giving up. It sends the additional event and
  // changes the status.
  nats_event_callback(*app, nats::Event{.kind = nats::EventKind::ClientError,
                                        .text = "maximum reconnection attempts reached",
                                        .client_error = nats::ClientErrorKind::MaxReconnectsReached});
  ASSERT_TRUE(events.wait_for("connection_status", "false"));
  // The page hears that the attempts are over before it hears the flag.
  EXPECT_EQ(events.all().front().name, "max_reconnects_reached");
  ASSERT_TRUE(eventually([&] { return status() == NatsStatus::MaxReconnectsReached; }));

  // The delay does not depend on the attempt; the number reaches the page as it is.
  events.clear();
  EXPECT_EQ(reconnect_delay_callback(*app, 1), RECONNECT_DELAY);
  EXPECT_EQ(reconnect_delay_callback(*app, 5), RECONNECT_DELAY);
  // Read without waiting, so the event must have been sent by the time the callback returns its
  // delay.
  EXPECT_EQ(events.payloads("reconnect_nats_callback"), (std::vector<std::string>{"1", "5"}));
  // Empty timings restore the defaults, whose reconnect delay is 2500 ms.
  set_nats_timings(*app, {});
  EXPECT_EQ(reconnect_delay_callback(*app, 2), std::chrono::milliseconds(2500));
}

}  // namespace
}  // namespace kovraplus::stream::testing
