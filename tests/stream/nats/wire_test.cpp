/*
 * Pins the exact bytes of the encoded operations and the limits of what may enter them. The
 * encoders are compared with whole strings, so a wrong count or line ending fails. The subject and
 * header checks, then the URL parser, are each given accepted and refused input.
 */
#include "stream/nats/url.h"
#include "stream/nats/wire.h"

#include <gtest/gtest.h>

namespace kovraplus::stream::nats {
namespace {

TEST(NatsWire, EncodesPublishWithAndWithoutHeaders) {
  EXPECT_EQ(encode_publish("a.b", "", {}, "hello"), "PUB a.b 5\r\nhello\r\n");
  // An empty payload still has its own line ending after the count of 0.
  EXPECT_EQ(encode_publish("a.b", "r.1", {}, ""), "PUB a.b r.1 0\r\n\r\n");
  // A repeated name keeps both values, in order. The second count adds the payload: 24 + 2 = 26.
  Headers h{{"K", "v"}, {"K", "w"}};
  // NATS/1.0\r\n + "K: v\r\n" + "K: w\r\n" + \r\n = 10 + 6 + 6 + 2
  EXPECT_EQ(encode_publish("s", "", h, "xy"),
            "HPUB s 24 26\r\nNATS/1.0\r\nK: v\r\nK: w\r\n\r\nxy\r\n");
  EXPECT_EQ(encode_subscribe("prices.>", 12), "SUB prices.> 12\r\n");
  EXPECT_EQ(encode_unsubscribe(12), "UNSUB 12\r\n");
}

TEST(NatsWire, RefusesTextThatWouldChangeTheOperation) {
  // Spaces separate an operation's fields and a line break ends it, so either inside a subject
  // would be read as protocol.
  for (const char* bad : {"", "a b", "a\tb", "a\r\nPUB x 1", "a\nb", "a\x7f"}) {
    EXPECT_FALSE(check_subject(bad)) << bad;
  }
  // A subject is bounded in bytes, whatever they are.
  EXPECT_TRUE(check_subject(std::string(MAX_SUBJECT_SIZE, 'a')));
  EXPECT_EQ(check_subject(std::string(MAX_SUBJECT_SIZE + 1, 'a')).error().message, "subject longer than 1024 bytes");
  std::string wide;  // fewer characters than the bound, more bytes
  // The loop runs 513 times at two bytes each: 1026 bytes, over the bound of 1024.
  for (std::size_t i = 0; i <= MAX_SUBJECT_SIZE / 2; ++i) wide += "\xC3\xA9";
  EXPECT_FALSE(check_subject(wide)) << "counted in bytes, not characters";
  EXPECT_TRUE(check_subject("kovra+.mi.orderbookv2.compress.abcd.rg"));
  EXPECT_TRUE(check_subject("a.*.>"));

  EXPECT_TRUE(check_headers({{"Sec-WebSocket-Protocol", "Bearer.x"}, {"a", "tab\tok \x80"}}));
  EXPECT_FALSE(check_headers({{"", "v"}}));
  EXPECT_FALSE(check_headers({{"a b", "v"}}));
  EXPECT_FALSE(check_headers({{"a:b", "v"}}));
  EXPECT_FALSE(check_headers({{"a", "line\r\nInjected: yes"}}));
  // The explicit length keeps the NUL; without it the string would end at "nul", a valid value.
  EXPECT_FALSE(check_headers({{"a", std::string("nul\0", 4)}}));
}

TEST(NatsUrl, ReadsWebSocketAddresses) {
  struct Case {
    const char* url;
    bool tls;
    const char* host;
    std::uint16_t port;
    const char* host_header;
    const char* target;
  };
  for (const Case& c : {
           // A port written in the URL stays in host_header, a defaulted one does not; a missing
           // path becomes "/".
           Case{"ws://127.0.0.1:4222", false, "127.0.0.1", 4222, "127.0.0.1:4222", "/"},
           Case{"ws://proxy.example/forward-proxy-portfolio/", false, "proxy.example", 80,
                "proxy.example", "/forward-proxy-portfolio/"},
           Case{"wss://gw.example/ws/portfolio-order/?a=1", true, "gw.example", 443, "gw.example",
                "/ws/portfolio-order/?a=1"},
           Case{"wss://[::1]:8443/x", true, "::1", 8443, "[::1]:8443", "/x"},
       }) {
    auto u = parse_server_url(c.url);
    ASSERT_TRUE(u) << c.url << ": " << u.error().message;
    EXPECT_EQ(u->tls, c.tls) << c.url;
    EXPECT_EQ(u->host, c.host) << c.url;
    EXPECT_EQ(u->port, c.port) << c.url;
    EXPECT_EQ(u->host_header, c.host_header) << c.url;
    EXPECT_EQ(u->target, c.target) << c.url;
  }
  for (const char* bad : {"", "nats://127.0.0.1:4222", "127.0.0.1:4222", "ws://", "ws://:80/",
                          "http://a/", "ws://user:pw@host/", "ws://host:0/", "ws://host:99999/",
                          "ws ://host/"}) {
    auto u = parse_server_url(bad);
    ASSERT_FALSE(u) << bad;
    // Searching back from position 0 can match only at the start, making this a prefix test.
    EXPECT_EQ(u.error().message.rfind("invalid server URL", 0), 0u) << u.error().message;
  }
}

}  // namespace
}  // namespace kovraplus::stream::nats
