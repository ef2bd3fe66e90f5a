/*
 * Feeds NATS protocol text to Parser, whole and cut at many places, and checks that the cuts
 * change neither the operations reported nor the error given. Operations reach a sink through
 * on_op as views; Collect copies them so that a finished run can be compared with a fixed list. An
 * error ends a run, whether it comes from the parser or the sink, and each split is tried on a new
 * Parser so that nothing carries over. parse_headers, which reads the header block of a message,
 * is checked on its own.
 */
#include "stream/nats/parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kovraplus::stream::nats {
namespace {

// Owns its text, because the views of an OpView need not outlive the on_op call: the byte-by-byte
// test feeds from a loop variable.
struct OwnedOp {
  OpKind kind;
  std::string subject;
  std::uint64_t sid;
  std::string reply;
  std::string headers;
  std::string payload;
  std::string text;
  friend bool operator==(const OwnedOp&, const OwnedOp&) = default;
};

struct Collect final : OpSink {
  std::vector<OwnedOp> ops;
  Result<> on_op(const OpView& op) override {
    ops.push_back(OwnedOp{op.kind, std::string(op.subject), op.sid, std::string(op.reply),
                          std::string(op.headers), std::string(op.payload), std::string(op.text)});
    return {};
  }
};

// Feeds the pieces in order; the error of the first failing piece, if any.
Result<> feed_pieces(Parser& p, Collect& sink, const std::vector<std::string_view>& pieces) {
  for (auto piece : pieces) {
    auto r = p.feed(piece, sink);
    if (!r) return r;
  }
  return {};
}

// Each declared size must match its text. For quotes.x the header block has 10 + 6 + 6 + 2 = 24
// bytes and "body" brings the total to 28; the last HMSG has 12 and 12, hence an empty payload.
const std::string MULTI =
    "INFO {\"server_id\":\"x\",\"max_payload\":1048576}\r\n"
    "MSG prices.abc 7 5\r\nhello\r\n"
    "MSG prices.abc 7 _INBOX.r1 3\r\nabc\r\n"
    "PING\r\n"
    "HMSG quotes.x 9 24 28\r\nNATS/1.0\r\nA: b\r\nC: d\r\n\r\nbody\r\n"
    "PONG\r\n"
    "+OK\r\n"
    "MSG empty 1 0\r\n\r\n"
    "-ERR 'Unknown Protocol Operation'\r\n"
    "msg lower.case 2 2\r\n\r\n\r\n"
    "HMSG r 3 reply.to 12 12\r\nNATS/1.0\r\n\r\n\r\n";

std::vector<OwnedOp> expected_multi() {
  // Fields an operation lacks stay empty or 0. The error text comes without its quotes, and a
  // header block keeps its closing blank line.
  return {
      {OpKind::Info, "", 0, "", "", "", "{\"server_id\":\"x\",\"max_payload\":1048576}"},
      {OpKind::Msg, "prices.abc", 7, "", "", "hello", ""},
      {OpKind::Msg, "prices.abc", 7, "_INBOX.r1", "", "abc", ""},
      {OpKind::Ping, "", 0, "", "", "", ""},
      {OpKind::HMsg, "quotes.x", 9, "", "NATS/1.0\r\nA: b\r\nC: d\r\n\r\n", "body", ""},
      {OpKind::Pong, "", 0, "", "", "", ""},
      {OpKind::Ok, "", 0, "", "", "", ""},
      {OpKind::Msg, "empty", 1, "", "", "", ""},
      {OpKind::Err, "", 0, "", "", "", "Unknown Protocol Operation"},
      // The payload itself may hold CRLF: only the byte count decides where it ends.
      {OpKind::Msg, "lower.case", 2, "", "", "\r\n", ""},
      {OpKind::HMsg, "r", 3, "reply.to", "NATS/1.0\r\n\r\n", "", ""},
  };
}

TEST(NatsParser, ParsesEveryOperationKindInOneBuffer) {
  Parser p;
  Collect sink;
  ASSERT_TRUE(p.feed(MULTI, sink));
  EXPECT_EQ(sink.ops, expected_multi());
  EXPECT_EQ(p.buffered(), 0u);
}

TEST(NatsParser, SameOperationsWhateverByteTheBufferIsSplitAt) {
  for (std::size_t i = 0; i <= MULTI.size(); ++i) {
    Parser p;
    Collect sink;
    std::string_view all(MULTI);
    ASSERT_TRUE(feed_pieces(p, sink, {all.substr(0, i), all.substr(i)})) << "split at " << i;
    ASSERT_EQ(sink.ops, expected_multi()) << "split at " << i;
  }
  // Two cuts can put a middle piece inside one operation; j starts at i, which makes that piece
  // empty. The steps of 7 and 5 keep the number of pairs down.
  for (std::size_t i = 0; i < MULTI.size(); i += 7) {
    for (std::size_t j = i; j < MULTI.size(); j += 5) {
      Parser p;
      Collect sink;
      std::string_view all(MULTI);
      ASSERT_TRUE(feed_pieces(p, sink, {all.substr(0, i), all.substr(i, j - i), all.substr(j)}));
      ASSERT_EQ(sink.ops, expected_multi()) << "splits at " << i << " and " << j;
    }
  }
}

TEST(NatsParser, ByteByByteFeedingKeepsOnlyTheUnfinishedOperation) {
  Parser p;
  Collect sink;
  for (char c : MULTI) {
    ASSERT_TRUE(p.feed(std::string_view(&c, 1), sink));
    // The longest operation in MULTI, the quotes.x one, takes 53 bytes with its final CRLF.
    // Finished operations left in the buffer would soon push it past 80.
    ASSERT_LE(p.buffered(), 80u);
  }
  EXPECT_EQ(sink.ops, expected_multi());
  EXPECT_EQ(p.buffered(), 0u);
}

struct BadCase {
  const char* name;
  std::string input;
  const char* error;
};

TEST(NatsParser, RefusesMalformedInputWhereverItIsSplit) {
  // The sizes place the fault: with 7 for "hello" the payload is "hello" and its CRLF, so "PI" is
  // found where the closing CRLF must be. "HMSG a 1 30 20" fails because the header part cannot
  // exceed the total.
  const std::vector<BadCase> cases = {
      {"byte count too small", "MSG a 1 3\r\nhello\r\n", "not ended by CRLF"},
      {"byte count too large", "MSG a 1 7\r\nhello\r\nPING\r\n", "not ended by CRLF"},
      {"line without CR", "PING\n", "CRLF"},
      {"payload without CRLF", "MSG a 1 5\r\nhelloPING\r\n", "not ended by CRLF"},
      {"unknown operation", "HELLO world\r\n", "unknown protocol operation"},
      {"empty line", "\r\n", "unknown protocol operation"},
      {"sid not a number", "MSG a x1 5\r\nhello\r\n", "invalid subscription id"},
      {"size not a number", "MSG a 1 5x\r\nhello\r\n", "invalid byte count"},
      {"size overflows", "MSG a 1 99999999999999999999999\r\n", "invalid byte count"},
      {"negative size", "MSG a 1 -5\r\n", "invalid byte count"},
      {"too few fields", "MSG a 5\r\nhello\r\n", "wrong number of fields"},
      {"too many fields", "MSG a 1 b c 5\r\nhello\r\n", "wrong number of fields"},
      {"far too many fields", "MSG a 1 b c d e f g 5\r\n", "too many fields"},
      {"header larger than message", "HMSG a 1 30 20\r\n", "header size larger"},
      {"header block without version", "HMSG a 1 12 12\r\nNATX/1.0\r\n\r\n\r\n", "header block"},
      {"header block not ended", "HMSG a 1 12 12\r\nNATS/1.0\r\nxx\r\n", "header block"},
      {"payload past the maximum", "MSG a 1 1048577\r\n", "maximum payload"},
      {"text after PING", "PING now\r\n", "unexpected text"},
      {"INFO without content", "INFO \r\n", "INFO without content"},
      {"over-long line", "INFO {" + std::string(5000, 'x') + "}\r\n", "control line too long"},
      {"over-long line without newline", std::string(4096, 'M'), "control line too long"},
  };
  for (const auto& c : cases) {
    // Short inputs are cut at every position; long ones in steps of a fortieth, 125 bytes for the
    // 5009-byte INFO line, to limit the runs.
    for (std::size_t i = 0; i <= c.input.size(); i += std::max<std::size_t>(1, c.input.size() / 40)) {
      Parser p;
      Collect sink;
      std::string_view all(c.input);
      auto r = feed_pieces(p, sink, {all.substr(0, i), all.substr(i)});
      ASSERT_FALSE(r) << c.name << " split at " << i;
      EXPECT_NE(r.error().message.find(c.error), std::string::npos)
          << c.name << ": " << r.error().message;
      EXPECT_EQ(p.buffered(), 0u) << c.name;
    }
  }
}

TEST(NatsParser, BoundsHoldBeforeTheBytesArrive) {
  // A declared payload over the limit fails on its control line, before any payload is buffered.
  Parser p(ParserLimits{.max_control_line = 4096, .max_payload = 100});
  Collect sink;
  auto r = p.feed("MSG a 1 101\r\n", sink);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message.find("maximum payload"), std::string::npos);

  // Exactly at the limit is fine; the server's INFO may raise it.
  Parser q(ParserLimits{.max_control_line = 4096, .max_payload = 5});
  ASSERT_TRUE(q.feed("MSG a 1 5\r\nhello\r\n", sink));
  q.set_max_payload(10);
  ASSERT_TRUE(q.feed("MSG a 1 10\r\n0123456789\r\n", sink));

  // A line may not grow past the limit while it waits for its newline.
  Parser lines(ParserLimits{.max_control_line = 64, .max_payload = 100});
  std::string part(20, 'x');
  ASSERT_TRUE(lines.feed("INFO ", sink));
  ASSERT_TRUE(lines.feed(part, sink));
  ASSERT_TRUE(lines.feed(part, sink));
  // 5 + 20 + 20 = 45 bytes fit in 64; this piece would make 65, and no newline has come.
  EXPECT_FALSE(lines.feed(part, sink));
  EXPECT_EQ(lines.buffered(), 0u);

  // The limit counts the whole line, CRLF included, whether it comes at once or a byte at a time.
  struct LineCase {
    const char* name;
    std::string line;
    bool accepted;
  } line_cases[] = {
      {"exactly the limit is accepted", "-ERR '1234567'\r\n", true},
      {"one byte over the limit is refused", "-ERR '12345678'\r\n", false},
  };
  for (const auto& c : line_cases) {
    // Guards the case strings themselves: 6 + 7 + 1 + 2 = 16, and one digit more gives 17.
    ASSERT_EQ(c.line.size(), c.accepted ? 16u : 17u) << c.name;
    Parser whole(ParserLimits{.max_control_line = 16, .max_payload = 100});
    EXPECT_EQ(static_cast<bool>(whole.feed(c.line, sink)), c.accepted) << c.name << ", at once";
    Parser bytes(ParserLimits{.max_control_line = 16, .max_payload = 100});
    bool ok = true;
    // The && stops feeding at the first refusal, so a later accepted byte cannot hide it.
    for (char b : c.line) ok = ok && bytes.feed(std::string_view(&b, 1), sink);
    EXPECT_EQ(ok, c.accepted) << c.name << ", a byte at a time";
  }
}

TEST(NatsParser, SinkErrorStopsTheParse) {
  struct Refuse final : OpSink {
    int seen = 0;
    Result<> on_op(const OpView&) override {
      if (++seen == 2) return fail("refused");
      return {};
    }
  } sink;
  Parser p;
  auto r = p.feed("PING\r\nPONG\r\nPING\r\n", sink);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "refused");
  // The PING after the refused PONG must not reach the sink.
  EXPECT_EQ(sink.seen, 2);
}

TEST(NatsHeaders, ReadsFieldsInOrderAndRefusesBrokenBlocks) {
  // The space after the colon is optional, trailing spaces are dropped, and a repeated name keeps
  // both values in order.
  auto h = parse_headers("NATS/1.0\r\nA: 1\r\nB:two  \r\nA: 3\r\n\r\n");
  ASSERT_TRUE(h);
  EXPECT_EQ(*h, (Headers{{"A", "1"}, {"B", "two"}, {"A", "3"}}));

  // Text after the version is accepted but gives no field.
  auto status = parse_headers("NATS/1.0 503\r\n\r\n");
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->empty());

  // In turn: wrong version, no colon, empty name, no closing blank line, bytes after it, text
  // joined to the version, a space in the name.
  for (const char* bad : {"NATS/1.1\r\n\r\n", "NATS/1.0\r\nA 1\r\n\r\n", "NATS/1.0\r\n: v\r\n\r\n",
                          "NATS/1.0\r\nA: 1\r\n", "NATS/1.0\r\nA: 1\r\n\r\nextra",
                          "NATS/1.0x\r\n\r\n", "NATS/1.0\r\nA b: 1\r\n\r\n"}) {
    EXPECT_FALSE(parse_headers(bad)) << bad;
  }
}

}  // namespace
}  // namespace kovraplus::stream::nats
