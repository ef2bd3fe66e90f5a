// Streaming parser of the operations a NATS server sends (INFO, MSG, HMSG, PING, PONG, +OK, -ERR).
// Bytes arrive in arbitrary pieces: an operation may be split at any byte and a piece may hold
// several. Every read is bounded: a control line longer than `max_control_line` and a payload
// larger than `max_payload` are refused before they are buffered, so the buffer never holds more
// than one control line plus one payload. Any violation is a protocol error; the parser must then
// be reset (the connection is dropped).
//
// Pure code: no I/O and no Asio, so it builds alone for fuzzing. Threads: one parser per
// connection, used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"
#include "stream/nats/types.h"

namespace kovraplus::stream::nats {

enum class OpKind { Info, Msg, HMsg, Ping, Pong, Ok, Err };

// One parsed operation. The views point into the parser's buffer or the fed bytes and are valid
// only during the sink call.
struct OpView {
  OpKind kind = OpKind::Ping;
  std::string_view subject;  // MSG, HMSG
  std::uint64_t sid = 0;     // MSG, HMSG
  std::string_view reply;    // MSG, HMSG; empty when absent
  std::string_view headers;  // HMSG: the raw header block, "NATS/1.0..." up to its blank line
  std::string_view payload;  // MSG, HMSG
  std::string_view text;     // INFO: the JSON object; -ERR: the message without its quotes
};

class OpSink {
 public:
  // An error stops the parse; feed() returns it.
  virtual Result<> on_op(const OpView& op) = 0;

 protected:
  ~OpSink() = default;
};

struct ParserLimits {
  std::size_t max_control_line = 4096;
  std::size_t max_payload = 1024 * 1024;  // until the server's INFO says otherwise
};

class Parser {
 public:
  explicit Parser(ParserLimits limits = {});

  // Parses every complete operation in the buffered bytes plus `bytes`, calling the sink for
  // each in order, and keeps an incomplete tail for the next call.
  Result<> feed(std::string_view bytes, OpSink& sink);

  void set_max_payload(std::size_t max_payload) { limits_.max_payload = max_payload; }
  const ParserLimits& limits() const { return limits_; }
  std::size_t buffered() const { return buffer_.size(); }
  void reset() { buffer_.clear(); }

 private:
  enum class Step { Parsed, NeedMore };
  Result<Step> parse_one(std::string_view data, std::size_t& pos, OpSink& sink);

  ParserLimits limits_;
  std::string buffer_;
};

// Reads an HMSG header block: "NATS/1.0" with an optional status, then "Name: value" lines,
// then a blank line that ends the block exactly. Values lose surrounding white space.
Result<Headers> parse_headers(std::string_view block);

}  // namespace kovraplus::stream::nats
