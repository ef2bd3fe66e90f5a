// The client against a real nats-server, with libnats over TCP as the other party.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "stream/nats/wire.h"
#include "support/descriptors.h"
#include "support/nats/libnats_client.h"
#include "support/nats/nats_server.h"
#include "test_client.h"
#include "support/timing.h"

namespace kovraplus::stream::nats::test {
namespace {

using kovraplus::test::LibnatsClient;
using kovraplus::test::NatsServer;
using kovraplus::test::NatsServerOptions;

// The subscriber speaks WebSocket and the publisher plain TCP, so the server relays between two
// connections with no order between them. Each step that must happen first is therefore closed
// with a flush.
TEST(NatsClient, DeliversMessagesWithReplyAndHeadersInOrder) {
  NatsServer server;
  EventLog events;
  auto options = fast_options(server.ws_url() + "/forward-proxy-portfolio/", events);
  // The server takes a handshake that carries a subprotocol and credentials of its own.
  options.handshake_headers = {{"Sec-WebSocket-Protocol", "Bearer.user-token"},
                               {"accesstoken", "Bearer user-token"},
                               {"authorization", "Bearer app-token"}};
  // The event log is declared before the client, so it is destroyed after it and is still there
  // while the client shuts down. The other tests keep the same order.
  Client client = connect_or_die(std::move(options));
  EXPECT_EQ(client.connection_state(), ConnectionState::Connected);
  EXPECT_EQ(events.kinds(), std::vector<EventKind>{EventKind::Connected});
  // The wildcard stands for exactly one token: prices.a, prices.b and prices.c match, other.a does
  // not.
  Subscription sub = subscribe_or_die(client, "prices.*");
  // A flush is a round trip to the server, so the subscription is registered there before the
  // publisher sends. Without it the first message could be routed before anyone listens.
  ASSERT_TRUE(run(client.flush()));

  LibnatsClient publisher(server.tcp_url());
  publisher.publish("prices.a", "first");
  // Kind is sent twice on purpose: headers are compared below as an ordered list, so a map that
  // merged duplicates or sorted the names would fail.
  publisher.publish("prices.b", "second", {{"Kind", "quote"}, {"Kind", "late"}, {"X-Id", "7"}},
                    "_INBOX.answer");
  // Sent between two matching messages, so a stray delivery would turn up as the third message and
  // fail its subject check.
  publisher.publish("other.a", "not for us");
  // 70000 bytes is also above 65535, so a WebSocket frame that holds the message whole needs the
  // 64-bit length form.
  publisher.publish("prices.c", std::string(70000, 'z'));
  publisher.flush();

  auto m1 = next_within(sub);
  ASSERT_TRUE(m1);
  EXPECT_EQ(m1->subject, "prices.a");
  EXPECT_EQ(m1->payload, "first");
  EXPECT_TRUE(m1->reply.empty());
  EXPECT_TRUE(m1->headers.empty());
  auto m2 = next_within(sub);
  ASSERT_TRUE(m2);
  EXPECT_EQ(m2->subject, "prices.b");
  EXPECT_EQ(m2->payload, "second");
  EXPECT_EQ(m2->reply, "_INBOX.answer");
  EXPECT_EQ(m2->headers, (Headers{{"Kind", "quote"}, {"Kind", "late"}, {"X-Id", "7"}}));
  // Larger than one read of the socket: reassembled from several reads.
  auto m3 = next_within(sub);
  ASSERT_TRUE(m3);
  EXPECT_EQ(m3->subject, "prices.c");
  EXPECT_EQ(m3->payload, std::string(70000, 'z'));
  // Absence can be shown only by waiting, so this spends the full 100 ms when the test passes.
  EXPECT_FALSE(next_within(sub, 100ms));
}

// The web view's helpers and the programs the page starts must not inherit the market-data socket.
TEST(NatsClient, ItsSocketIsNotInheritedByStartedPrograms) {
  NatsServer server;
  EventLog events;
  Client client = connect_or_die(fast_options(server.ws_url() + "/forward-proxy-portfolio/", events));
  auto sockets = kovraplus::test::sockets_on(server.ws_port(), false);
  // Exactly one socket must be found, otherwise the zero below could pass simply because the
  // search saw nothing.
  EXPECT_EQ(sockets.open, 1u);
  EXPECT_EQ(sockets.inheritable, 0u);
}

// Two publishes on one subject should reach the plain listener twice, the echoing client twice and
// the no-echo client once.
TEST(NatsClient, PublishesReachOthersAndNoEchoKeepsOwnMessagesAway) {
  NatsServer server;
  LibnatsClient listener(server.tcp_url());
  // Atomic because the callback may run on a different thread from the one polling the count
  // below.
  std::atomic<int> heard{0};
  std::mutex mutex;
  std::vector<std::string> payloads;
  listener.subscribe("echo.x", [&](std::string_view, std::string_view payload) {
    std::lock_guard lock(mutex);
    payloads.emplace_back(payload);
    ++heard;
  });
  // Registers the listener at the server before either client publishes, so it cannot miss the
  // first message.
  listener.flush();

  EventLog quiet_events;
  auto quiet_options = fast_options(server.ws_url(), quiet_events);
  // Echo is a property of the whole connection, sent to the server when connecting, so it has to
  // be set before the options are moved into the client.
  quiet_options.no_echo = true;
  Client quiet = connect_or_die(std::move(quiet_options));
  EventLog loud_events;
  Client loud = connect_or_die(fast_options(server.ws_url(), loud_events));
  Subscription quiet_sub = subscribe_or_die(quiet, "echo.x");
  Subscription loud_sub = subscribe_or_die(loud, "echo.x");
  ASSERT_TRUE(run(quiet.flush()));
  ASSERT_TRUE(run(loud.flush()));

  Headers headers{{"Trace", "1"}};
  ASSERT_TRUE(run(quiet.publish("echo.x", "from quiet", headers)));
  // Makes the server handle this message before the other connection publishes. That fixes the
  // order seen by the echoing client: "from quiet", then "from loud".
  ASSERT_TRUE(run(quiet.flush()));
  ASSERT_TRUE(run(loud.publish("echo.x", "from loud")));
  ASSERT_TRUE(run(loud.flush()));

  ASSERT_TRUE(eventually([&] { return heard.load() == 2; }));
  // Each client hears the other; only the echoing one hears itself.
  auto q = next_within(quiet_sub);
  ASSERT_TRUE(q);
  EXPECT_EQ(q->payload, "from loud");
  // The client's own message was published first, so this also catches an echo that arrives late,
  // behind the other client's message.
  EXPECT_FALSE(next_within(quiet_sub, 200ms));
  auto l1 = next_within(loud_sub);
  auto l2 = next_within(loud_sub);
  ASSERT_TRUE(l1 && l2);
  EXPECT_EQ(l1->payload, "from quiet");
  EXPECT_EQ(l1->headers, headers);
  EXPECT_EQ(l2->payload, "from loud");
}

// A wait given up (its time bound won) leaves no waiter behind: the next wait gets the message,
// once.
TEST(NatsClient, WaitsGivenUpLeaveTheSubscriptionReceiving) {
  NatsServer server;
  EventLog events;
  Client client = connect_or_die(fast_options(server.ws_url(), events));
  Subscription sub = subscribe_or_die(client, "w.x");
  ASSERT_TRUE(run(client.flush()));
  // Three waits expire one after another. A waiter left over from any of them could swallow the
  // message published below, and the real wait would then time out.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(next_within(sub, 20ms));
  LibnatsClient publisher(server.tcp_url());
  publisher.publish("w.x", "after");
  publisher.flush();
  auto m = next_within(sub);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->payload, "after");
  EXPECT_FALSE(next_within(sub, 50ms));
}

// Both subscriptions share a subject, so the server sends one copy for each subscription id.
// Ending one must go by id, since going by subject would silence the other as well.
TEST(NatsClient, UnsubscribeEndsOneSubscriptionOnly) {
  NatsServer server;
  EventLog events;
  Client client = connect_or_die(fast_options(server.ws_url(), events));
  Subscription gone = subscribe_or_die(client, "u.x");
  Subscription kept = subscribe_or_die(client, "u.x");
  EXPECT_NE(gone.sid(), kept.sid());
  {
    Subscription dropped = subscribe_or_die(client, "u.x");
  }  // destroying it unsubscribes too
  gone.unsubscribe();
  // Sends the unsubscribes ahead of the publish, which travels on another connection and could
  // otherwise overtake them.
  ASSERT_TRUE(run(client.flush()));

  LibnatsClient publisher(server.tcp_url());
  publisher.publish("u.x", "after");
  publisher.flush();
  auto m = next_within(kept);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->payload, "after");
  // Awaited without a time bound: a subscription that failed to end would hang here instead of
  // looking like a timeout.
  EXPECT_FALSE(run(gone.next()));  // ended at once, not waiting
  // A copy meant for one of the ended subscriptions but handed to this one would show up here as a
  // second message.
  EXPECT_FALSE(next_within(kept, 100ms));
}

TEST(NatsClient, DrainDeliversWhatIsBufferedThenEndsAndCloses) {
  NatsServer server;
  EventLog events;
  Client client = connect_or_die(fast_options(server.ws_url(), events));
  Subscription sub = subscribe_or_die(client, "d.x");
  ASSERT_TRUE(run(client.flush()));
  LibnatsClient publisher(server.tcp_url());
  for (int i = 0; i < 200; ++i) publisher.publish("d.x", std::to_string(i));
  publisher.flush();
  // The server answers our PING after what it routed to us before it.
  ASSERT_TRUE(run(client.flush()));

  // Nothing has been read from the subscription yet, so the messages read below must come from
  // what the client holds after the connection is gone.
  auto drained = run(client.drain());
  ASSERT_TRUE(drained) << drained.error().message;
  for (int i = 0; i < 200; ++i) {
    auto m = next_within(sub, 1s);
    ASSERT_TRUE(m) << i;
    // Comparing with the index checks order, loss and duplicates together: if message 57 were
    // missing, the loop would stop at i = 57 with payload "58".
    ASSERT_EQ(m->payload, std::to_string(i));
  }
  // With the buffer empty the drained subscription reports its end instead of waiting for more.
  EXPECT_FALSE(run(sub.next()));
  EXPECT_EQ(client.connection_state(), ConnectionState::Disconnected);
  EXPECT_EQ(events.count(EventKind::Draining), 1u);
  // Waited for, not counted at once, because the event may be logged after drain has returned.
  EXPECT_TRUE(events.wait_for(EventKind::Closed));

  auto after = run(client.subscribe("d.y"));
  ASSERT_FALSE(after);
  EXPECT_EQ(after.error().message, "failed to send subscribe: channel closed");
  EXPECT_FALSE(run(client.publish("d.y", "x")));
  EXPECT_TRUE(run(client.close())) << "closing a closed client succeeds";
}

TEST(NatsClient, UnusableOptionsFailAtOnce) {
  EventLog events;
  struct Case {
    const char* name;
    ClientOptions options;
    const char* error;
  };
  auto with_url = [&](std::string url) { return fast_options(std::move(url), events); };
  auto bad_header = with_url("ws://127.0.0.1:1/");
  // A CRLF inside the value would end the header line and begin another one in the HTTP handshake.
  bad_header.handshake_headers = {{"authorization", "Bearer a\r\nX: y"}};
  auto bad_ca = with_url("wss://127.0.0.1:1/");
  // The PEM markers are well formed but the body is not, so the text has to be parsed, not just
  // searched for its markers.
  bad_ca.extra_ca_pem = "-----BEGIN CERTIFICATE-----\nnot a certificate\n-----END CERTIFICATE-----\n";
  std::vector<Case> cases;
  cases.push_back({"empty URL", with_url(""), "invalid server URL"});
  cases.push_back({"not a URL", with_url("::::"), "invalid server URL"});
  cases.push_back({"wrong scheme", with_url("nats://127.0.0.1:4222"), "invalid server URL"});
  cases.push_back({"header with CRLF", std::move(bad_header), "invalid handshake header"});
  cases.push_back({"broken CA", std::move(bad_ca), "invalid CA certificate"});
  for (auto& c : cases) {
    // With retry on, a failed connection attempt would be tried again rather than returned. An
    // error here therefore shows that the options were refused before any attempt.
    c.options.retry_on_initial_connect = true;
    const auto start = std::chrono::steady_clock::now();
    auto r = run(connect(std::move(c.options)));
    ASSERT_FALSE(r) << c.name;
    // Matched as a substring, so the message may carry further detail around the fixed part.
    EXPECT_NE(r.error().message.find(c.error), std::string::npos) << c.name << ": " << r.error().message;
    EXPECT_LT(std::chrono::steady_clock::now() - start, ::kovraplus::test::scaled(1s)) << c.name;
  }
  // One log serves all the cases, so this covers each of them: refused options produce no
  // connection events.
  EXPECT_TRUE(events.events().empty());
}

TEST(NatsClient, WithoutRetryTheFirstFailedAttemptIsTheAnswer) {
  EventLog events;
  kovraplus::test::RefusingPort nobody;
  auto options = fast_options("ws://127.0.0.1:" + std::to_string(nobody.port()) + "/", events);
  AttemptLog attempts;
  // The callback is asked for the delay before another attempt, so an empty log at the end shows
  // that no retry was scheduled.
  options.reconnect_delay_callback = attempts.callback();
  auto r = run(connect(std::move(options)));
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message.find("cannot connect"), std::string::npos) << r.error().message;
  EXPECT_TRUE(attempts.attempts().empty());
}

TEST(NatsClient, WithRetryConnectReturnsAtOnceAndConnectsWhenTheServerComes) {
  NatsServer server;
  // Starting and then stopping the server yields an address that refuses connections now and is
  // served again after the later start.
  server.stop();
  EventLog events;
  AttemptLog attempts;
  auto options = fast_options(server.ws_url(), events);
  options.retry_on_initial_connect = true;
  options.max_reconnects = -1;
  options.reconnect_delay_callback = attempts.callback(50ms);
  Client client = connect_or_die(std::move(options));
  EXPECT_EQ(client.connection_state(), ConnectionState::Pending);
  Subscription sub = subscribe_or_die(client, "late.x");  // registered before any connection
  // Several failed attempts show that the retry loop keeps going, and the count of zero after it
  // that none of them was reported as connected.
  ASSERT_TRUE(attempts.wait_for(3));
  EXPECT_EQ(events.count(EventKind::Connected), 0u);

  server.start();
  ASSERT_TRUE(events.wait_for(EventKind::Connected));
  EXPECT_EQ(client.connection_state(), ConnectionState::Connected);
  // The subscription was made while the client was pending, so it reaches the server only after
  // connecting. This round trip confirms it is there before the publisher sends.
  ASSERT_TRUE(run(client.flush()));
  LibnatsClient publisher(server.tcp_url());
  publisher.publish("late.x", "now");
  publisher.flush();
  auto m = next_within(sub);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->payload, "now");
  auto numbers = attempts.attempts();
  // Attempts are numbered from 1 without gaps: the first three entries are 1, 2, 3.
  for (std::size_t i = 0; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], i + 1);
}

TEST(NatsClient, TlsServerIsVerifiedAgainstTheGivenRoots) {
  NatsServer server(NatsServerOptions{.tls = true});
  EventLog events;
  {
    // No extra root is given, so the test server's own certificate authority is unknown and the
    // handshake must fail.
    auto untrusted = run(connect(fast_options(server.ws_url(), events)));
    ASSERT_FALSE(untrusted);
    EXPECT_NE(untrusted.error().message.find("TLS handshake failed"), std::string::npos)
        << untrusted.error().message;
  }
  {
    // Trusted issuer, but the certificate does not name the host we asked for.
    NatsServer other(NatsServerOptions{.tls = true, .tls_names = {"127.0.0.1"}});
    auto wrong_name = fast_options(other.ws_url(), events);
    // Supplying the right root removes the trust failure of the case above, which leaves the host
    // name as the reason to refuse.
    wrong_name.extra_ca_pem = other.ca_pem();
    auto r = run(connect(std::move(wrong_name)));
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().message.find("TLS handshake failed"), std::string::npos) << r.error().message;
  }
  auto options = fast_options(server.ws_url(), events);
  options.extra_ca_pem = server.ca_pem();
  Client client = connect_or_die(std::move(options));
  Subscription sub = subscribe_or_die(client, "tls.x");
  ASSERT_TRUE(run(client.flush()));
  // Exercises sending over TLS as well. The subject differs from the subscribed one, so this
  // message cannot be taken for the one expected below.
  ASSERT_TRUE(run(client.publish("tls.y", "ignored")));
  LibnatsClient publisher(server.tcp_url());
  publisher.publish("tls.x", "secret");
  publisher.flush();
  auto m = next_within(sub);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->payload, "secret");
  EXPECT_TRUE(run(client.close()));

  // An IP address is checked against the certificate's IP names.
  auto by_ip = fast_options("wss://127.0.0.1:" + std::to_string(server.ws_port()), events);
  by_ip.extra_ca_pem = server.ca_pem();
  EXPECT_TRUE(run(connect(std::move(by_ip))));
}

TEST(NatsClient, PublishRefusesOversizeAndMalformedInput) {
  NatsServer server(NatsServerOptions{.max_payload = 1024});
  EventLog events;
  Client client = connect_or_die(fast_options(server.ws_url(), events));
  // The options set no size limit, so the client has to take it from the server. 1025 bytes is one
  // over and is refused, while the 1024 sent next is exactly at the limit and passes.
  auto big = run(client.publish("p.x", std::string(1025, 'x')));
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().message, "maximum payload exceeded");
  EXPECT_TRUE(run(client.publish("p.x", std::string(1024, 'x'))));
  // The protocol is line based: this subject would end the first command early and start a second
  // PUB.
  EXPECT_FALSE(run(client.publish("p.x\r\nPUB q 1", "x")));
  // Spaces separate the fields of a command, so a reply subject containing one would be read as
  // two fields.
  EXPECT_FALSE(run(client.publish("p.x", "x", {}, "bad reply")));
  // The line break in the value would add a header named c to the message.
  Headers injected{{"a", "b\r\nc: d"}};
  EXPECT_FALSE(run(client.publish("p.x", "x", injected)));
  EXPECT_FALSE(run(client.subscribe("bad subject")));
  // Nothing of the above broke the connection.
  EXPECT_TRUE(run(client.flush()));
  EXPECT_EQ(events.count(EventKind::Disconnected), 0u);
  // No server error means the bad input was refused in the client and did not reach the server.
  EXPECT_EQ(events.count(EventKind::ServerError), 0u);
}

TEST(NatsClient, ServerErrorsAreReportedAndTheConnectionStays) {
  NatsServer server;
  EventLog events;
  Client client = connect_or_die(fast_options(server.ws_url(), events));
  // The empty token between the dots passes the client's own check, so subscribing succeeds and
  // the server's refusal arrives later, as an event.
  Subscription bad = subscribe_or_die(client, "a..b");
  // Must be an assertion that stops the test: the search below dereferences its result, which is
  // valid only once such an event is in the log.
  ASSERT_TRUE(events.wait_for(EventKind::ServerError));
  auto all = events.events();
  auto it = std::find_if(all.begin(), all.end(), [](const Event& e) { return e.kind == EventKind::ServerError; });
  EXPECT_NE(it->text.find("Invalid Subject"), std::string::npos) << it->text;
  EXPECT_TRUE(run(client.flush()));
  EXPECT_EQ(client.connection_state(), ConnectionState::Connected);
}

TEST(NatsClient, NewInboxesAreUniqueUnderThePrefix) {
  NatsServer server;
  EventLog events;
  auto options = fast_options(server.ws_url(), events);
  options.inbox_prefix = "_MYBOX";
  Client client = connect_or_die(std::move(options));
  auto a = client.new_inbox();
  auto b = client.new_inbox();
  // Searching backwards from position 0 can match only at the start, so this tests for the prefix,
  // including the dot after it.
  EXPECT_EQ(a.rfind("_MYBOX.", 0), 0u);
  EXPECT_NE(a, b);
  // An inbox is used as a subject for replies, so the generated part must also be made of
  // characters a subject allows.
  EXPECT_TRUE(check_subject(a));
}

}  // namespace
}  // namespace kovraplus::stream::nats::test
