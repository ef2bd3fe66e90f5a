// What a broken or hostile server can send: every fault ends in a clean disconnect and a
// reconnection, never a crash or an unbounded buffer.
#include <gtest/gtest.h>

#include <random>

#include "support/nats/scripted_ws_server.h"
#include "test_client.h"

namespace kovraplus::stream::nats::test {
namespace {

using kovraplus::test::nats_greeting;
using kovraplus::test::ScriptedPeer;
using kovraplus::test::ScriptedWsServer;

// Sid 1 is what a client gives its first subscription here, and the 2 counts the bytes of "ok"
// without the closing CRLF.
const std::string GOOD_MESSAGE = "MSG m.x 1 2\r\nok\r\n";

// Sends `bytes` cut into frames at pseudo-random points (several operations per frame, single
// operations across frames).
void send_in_pieces(ScriptedPeer& peer, const std::string& bytes, unsigned seed) {
  // A fixed seed makes the cuts repeat from run to run, so a failing split can be reproduced.
  std::mt19937 rng(seed);
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t n = std::uniform_int_distribution<std::size_t>(1, 9)(rng);
    peer.send(std::string_view(bytes).substr(pos, n));
    pos += n;
  }
}

bool wait_for_sub(ScriptedPeer& peer) {
  return peer.received().find("SUB m.x 1\r\n") != std::string::npos ||
         peer.read_until("SUB m.x 1\r\n", std::chrono::seconds(5));
}

// The second and later connections behave, and deliver one good message.
void behave(ScriptedPeer& peer) {
  if (!nats_greeting(peer) || !wait_for_sub(peer)) return;
  peer.send(GOOD_MESSAGE);
  // The wait is for text the client does not send, so the script stays here for as long as the
  // connection is needed, ten seconds at most.
  peer.read_until("never sent", std::chrono::seconds(10));
}

struct Case {
  const char* name;
  std::function<void(ScriptedPeer&)> first;  // the first connection's script
  bool connects_first;                       // whether the first connection gets accepted
  // Read only when connects_first is true; the two closing scripts set it to false because they
  // end the connection without sending a message.
  bool sends_first = true;                   // whether it delivers "first" before its fault
};

void after_greeting_send(ScriptedPeer& peer, const std::string& bytes, bool split) {
  if (!nats_greeting(peer) || !wait_for_sub(peer)) return;
  // A good message first: it must still arrive.
  const std::string all = "MSG m.x 1 5\r\nfirst\r\n" + bytes;
  // When split, the fault reaches the client over several frames; otherwise it shares one frame
  // with the good message, which must be delivered before the error takes effect.
  if (split) {
    send_in_pieces(peer, all, 7);
  } else {
    peer.send(all);
  }
  peer.read_until("never sent", std::chrono::seconds(10));
}

TEST(NatsMalformedInput, EveryFaultDisconnectsCleanlyAndTheClientReconnects) {
  auto bad = [](std::string bytes, bool split = false) {
    return [bytes, split](ScriptedPeer& p) { after_greeting_send(p, bytes, split); };
  };
  std::string garbage;
  // Holds each byte value once, in order. LF (10) follows 9 and not 13, so the first line has no
  // CR.
  for (int i = 0; i < 256; ++i) garbage.push_back(static_cast<char>(i));
  // The counts decide where each fault shows. With 9 for "hello", the payload takes in "hello",
  // CRLF and "PI", and "NG" stands where the closing CRLF must be. The broken header blocks have
  // correct sizes (12 + 2 = 14, 17 + 2 = 19), so it is their content that fails.
  const std::vector<Case> cases = {
      {"byte count too small", bad("MSG m.x 1 3\r\nhello\r\n"), true},
      {"byte count too large", bad("MSG m.x 1 9\r\nhello\r\nPING\r\n"), true},
      {"payload without CRLF", bad("MSG m.x 1 5\r\nhelloXX", true), true},
      {"line without CR", bad("PING\n"), true},
      {"unknown operation", bad("BOGUS op\r\n", true), true},
      {"over-long control line", bad("INFO " + std::string(5000, 'x')), true},
      {"payload past max_payload", bad("MSG m.x 1 1048577\r\n"), true},
      {"header block broken", bad("HMSG m.x 1 12 14\r\nNATX/1.0\r\n\r\nok\r\n"), true},
      {"header field broken", bad("HMSG m.x 1 17 19\r\nNATS/1.0\r\nA b\r\n\r\nok\r\n"), true},
      {"binary garbage", bad(garbage, true), true},
      {"INFO that is not JSON", bad("INFO {not json\r\n"), true},
      {"abrupt TCP close",
       [](ScriptedPeer& p) {
         if (nats_greeting(p) && wait_for_sub(p)) p.drop();
       },
       true, false},
      {"WebSocket close",
       [](ScriptedPeer& p) {
         if (nats_greeting(p) && wait_for_sub(p)) p.close();
       },
       true, false},
      {"message before INFO",
       [](ScriptedPeer& p) {
         p.send(GOOD_MESSAGE);
         p.read_until("never sent", std::chrono::seconds(10));
       },
       false},
      {"INFO in pieces then garbage instead of PONG",
       [](ScriptedPeer& p) {
         // INFO has to be put together from pieces before the client's PING can follow; the answer
         // then has text after PONG, so connecting fails.
         send_in_pieces(p, "INFO {\"max_payload\":100}\r\n", 3);
         if (p.read_until("PING\r\n", std::chrono::seconds(5))) p.send("PONG PONG\r\n");
         p.read_until("never sent", std::chrono::seconds(10));
       },
       false},
      {"silence after INFO",
       [](ScriptedPeer& p) {
         // Nothing answers the client after this, so connect_timeout has to end the attempt.
         p.send("INFO {}\r\n");
         p.read_until("never sent", std::chrono::seconds(10));
       },
       false},
  };

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedWsServer server([&c](ScriptedPeer& peer) {
      if (peer.index() == 0) {
        c.first(peer);
      } else {
        behave(peer);
      }
    });
    EventLog events;
    auto options = fast_options(server.url(), events);
    // Three cases fail before a connection is established, and the client must go on to a second
    // attempt there too.
    options.retry_on_initial_connect = true;
    options.connect_timeout = 500ms;
    Client client = connect_or_die(std::move(options));
    Subscription sub = subscribe_or_die(client, "m.x");

    if (c.connects_first && c.sends_first) {
      auto first = next_within(sub);
      ASSERT_TRUE(first);
      EXPECT_EQ(first->payload, "first");
    }
    // Read from the same Subscription: behave sends "ok" only after a new SUB m.x 1, so its
    // arrival shows that the subscription was replayed.
    auto good = next_within(sub);
    ASSERT_TRUE(good);
    EXPECT_EQ(good->payload, "ok");
    EXPECT_EQ(server.connections(), 2u);
    EXPECT_EQ(client.connection_state(), ConnectionState::Connected);
    // An attempt that fails while connecting gives no Disconnected event, so those cases show one
    // Connected alone.
    std::vector<EventKind> expected =
        c.connects_first
            ? std::vector<EventKind>{EventKind::Connected, EventKind::Disconnected, EventKind::Connected}
            : std::vector<EventKind>{EventKind::Connected};
    EXPECT_EQ(events.kinds(), expected);
    client.close_blocking(1s);
  }
}

TEST(NatsMalformedInput, OperationsSplitAcrossFramesAreReassembled) {
  std::string stream;
  for (int i = 0; i < 50; ++i) {
    stream += "MSG m.x 1 " + std::to_string(std::to_string(i).size()) + "\r\n" + std::to_string(i) + "\r\n";
    if (i % 10 == 0) stream += "PING\r\n";
    // The header block has 10 + 6 + 5 + 2 = 23 bytes, and 3 for "hdr" make 26. "L:w" has no space
    // after the colon and must still yield "w".
    if (i % 7 == 0) stream += "HMSG m.x 1 r.x 23 26\r\nNATS/1.0\r\nK: v\r\nL:w\r\n\r\nhdr\r\n";
  }
  ScriptedWsServer server([&](ScriptedPeer& peer) {
    if (!nats_greeting(peer) || !wait_for_sub(peer)) return;
    send_in_pieces(peer, stream, 11);
    peer.read_until("never sent", std::chrono::seconds(10));
  });
  EventLog events;
  Client client = connect_or_die(fast_options(server.url(), events));
  Subscription sub = subscribe_or_die(client, "m.x");
  for (int i = 0; i < 50; ++i) {
    auto m = next_within(sub);
    ASSERT_TRUE(m) << i;
    EXPECT_EQ(m->payload, std::to_string(i));
    if (i % 7 == 0) {
      auto h = next_within(sub);
      ASSERT_TRUE(h) << i;
      EXPECT_EQ(h->payload, "hdr");
      EXPECT_EQ(h->reply, "r.x");
      EXPECT_EQ(h->headers, (Headers{{"K", "v"}, {"L", "w"}}));
    }
  }
  EXPECT_EQ(events.kinds(), std::vector<EventKind>{EventKind::Connected});
  client.close_blocking(1s);
}

}  // namespace
}  // namespace kovraplus::stream::nats::test
