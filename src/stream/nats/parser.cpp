/*
 * Cuts the server's byte stream into protocol operations and passes each complete one to an
 * OpSink. Parser::feed repeats parse_one until the bytes end at or inside an operation, then keeps
 * the unfinished tail in buffer_ for the next call. During that loop the parsed data is a view of
 * the caller's bytes or of buffer_, so a sink must not call feed on the same parser. Header blocks
 * get only a check of their start and end here; parse_headers splits one into names and values.
 */
#include "stream/nats/parser.h"

#include <array>
#include <limits>

namespace kovraplus::stream::nats {
namespace {

constexpr std::string_view CRLF = "\r\n";
// One more than the longest valid line needs: HMSG with a reply has five fields after its name.
constexpr std::size_t MAX_FIELDS = 6;

bool is_space(char c) { return c == ' ' || c == '\t'; }

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Only the first argument is folded, so upper_word must already be in capitals.
bool equals_upper(std::string_view a, std::string_view upper_word) {
  if (a.size() != upper_word.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upper(a[i]) != upper_word[i]) return false;
  }
  return true;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// Splits on runs of spaces and tabs; false when there are more than `out.size()` fields.
bool split_fields(std::string_view s, std::array<std::string_view, MAX_FIELDS>& out,
                  std::size_t& count) {
  count = 0;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && is_space(s[i])) ++i;
    // Trailing blanks end here; without this check they would add an empty field.
    if (i == s.size()) break;
    std::size_t start = i;
    while (i < s.size() && !is_space(s[i])) ++i;
    if (count == out.size()) return false;
    out[count++] = s.substr(start, i - start);
  }
  return true;
}

// Accepts plain decimal digits only, with no sign or blanks, and leaves out untouched on failure.
bool parse_number(std::string_view s, std::uint64_t& out) {
  if (s.empty()) return false;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so v cannot wrap: after 1844674407370955161 a digit 5 still fits
    // the 64-bit maximum, while a 6 is refused.
    if (v > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return false;
    v = v * 10 + digit;
  }
  out = v;
  return true;
}

bool is_token_char(char c) {
  auto u = static_cast<unsigned char>(c);
  return u > 0x20 && u < 0x7F && c != ':';
}

}  // namespace

Parser::Parser(ParserLimits limits) : limits_(limits) {}

Result<> Parser::feed(std::string_view bytes, OpSink& sink) {
  // Parse straight from the caller's bytes when nothing is pending; copy only the tail.
  const bool direct = buffer_.empty();
  if (!direct) buffer_.append(bytes);
  std::string_view data = direct ? bytes : std::string_view(buffer_);
  std::size_t pos = 0;
  for (;;) {
    auto step = parse_one(data, pos, sink);
    if (!step) {
      // Operations before the failing one have already reached the sink. The remaining bytes are
      // dropped, so a later feed starts with nothing pending.
      buffer_.clear();
      return fail(std::move(step).error());
    }
    // NeedMore leaves pos at the start of the unfinished operation, so its control line is kept
    // and parsed again with the next bytes.
    if (*step == Step::NeedMore) break;
  }
  if (direct) {
    buffer_.assign(data.substr(pos));
  } else {
    buffer_.erase(0, pos);
  }
  return {};
}

Result<Parser::Step> Parser::parse_one(std::string_view data, std::size_t& pos, OpSink& sink) {
  if (pos == data.size()) return Step::NeedMore;
  const std::size_t nl = data.find('\n', pos);
  if (nl == std::string_view::npos) {
    // Even a newline arriving next would make the line longer than allowed.
    if (data.size() - pos >= limits_.max_control_line) return fail("control line too long");
    return Step::NeedMore;
  }
  if (nl - pos + 1 > limits_.max_control_line) return fail("control line too long");
  // The nl == pos test comes first because nl - 1 would wrap at the start of the data.
  if (nl == pos || data[nl - 1] != '\r') return fail("control line not ended by CRLF");
  // For "PING\r\n" at pos 0, nl is 5, line is the four letters and body is 6.
  const std::string_view line = data.substr(pos, nl - 1 - pos);
  const std::size_t body = nl + 1;

  std::size_t name_end = 0;
  while (name_end < line.size() && !is_space(line[name_end])) ++name_end;
  const std::string_view name = line.substr(0, name_end);
  const std::string_view rest = line.substr(name_end);

  OpView op;
  if (equals_upper(name, "MSG") || equals_upper(name, "HMSG")) {
    const bool with_headers = name.size() == 4;
    std::array<std::string_view, MAX_FIELDS> f;
    std::size_t n = 0;
    if (!split_fields(rest, f, n)) return fail("too many fields in message line");
    const std::size_t sizes = with_headers ? 2 : 1;
    // The sizes are counted from the end because the reply is optional. "HMSG a 7 r 12 17" has n =
    // 5: sid 7, reply r, 12 header bytes and 17 in total, which leaves 5 for the payload.
    if (n != 2 + sizes && n != 3 + sizes) return fail("wrong number of fields in message line");
    op.kind = with_headers ? OpKind::HMsg : OpKind::Msg;
    op.subject = f[0];
    if (!parse_number(f[1], op.sid)) return fail("invalid subscription id");
    if (n == 3 + sizes) op.reply = f[2];
    std::uint64_t header_size = 0;
    std::uint64_t total_size = 0;
    if (!parse_number(f[n - 1], total_size)) return fail("invalid byte count");
    if (with_headers && !parse_number(f[n - 2], header_size)) return fail("invalid byte count");
    // Checked before waiting for the body, so an oversized count fails at once instead of filling
    // buffer_.
    if (total_size > limits_.max_payload) return fail("message larger than the maximum payload");
    if (header_size > total_size) return fail("header size larger than message size");
    const std::size_t end = body + static_cast<std::size_t>(total_size);
    if (data.size() < end + CRLF.size()) return Step::NeedMore;
    if (data.substr(end, CRLF.size()) != CRLF) return fail("message not ended by CRLF after its byte count");
    const auto hsize = static_cast<std::size_t>(header_size);
    op.headers = data.substr(body, hsize);
    op.payload = data.substr(body + hsize, static_cast<std::size_t>(total_size) - hsize);
    // The shortest block, the version and two CRLFs, is 12 bytes; testing the size first also
    // keeps size() - 4 from wrapping.
    if (with_headers && (op.headers.substr(0, 8) != "NATS/1.0" ||
                         op.headers.size() < 12 ||
                         op.headers.substr(op.headers.size() - 4) != "\r\n\r\n")) {
      return fail("invalid message header block");
    }
    pos = end + CRLF.size();
  } else if (equals_upper(name, "PING") || equals_upper(name, "PONG") ||
             equals_upper(name, "+OK")) {
    if (!trim(rest).empty()) return fail("unexpected text after operation");
    op.kind = equals_upper(name, "+OK") ? OpKind::Ok
              : equals_upper(name, "PING") ? OpKind::Ping
                                           : OpKind::Pong;
    pos = body;
  } else if (equals_upper(name, "-ERR")) {
    op.kind = OpKind::Err;
    std::string_view text = trim(rest);
    // The size test keeps a single quote from counting as both the opening and the closing one.
    if (text.size() >= 2 && text.front() == '\'' && text.back() == '\'') {
      text = text.substr(1, text.size() - 2);
    }
    op.text = text;
    pos = body;
  } else if (equals_upper(name, "INFO")) {
    op.kind = OpKind::Info;
    op.text = trim(rest);
    if (op.text.empty()) return fail("INFO without content");
    pos = body;
  } else {
    return fail("unknown protocol operation");
  }
  // An error from the sink ends feed just as a malformed line does.
  auto r = sink.on_op(op);
  if (!r) return fail(std::move(r).error());
  return Step::Parsed;
}

Result<Headers> parse_headers(std::string_view block) {
  constexpr std::string_view VERSION = "NATS/1.0";
  if (block.substr(0, VERSION.size()) != VERSION) return fail("header block without NATS/1.0");
  std::size_t nl = block.find("\r\n");
  if (nl == std::string_view::npos) return fail("header block not ended by CRLF");
  // The status is checked but not returned: "NATS/1.0 503" followed by a blank line gives empty
  // Headers, while "NATS/1.05" is refused.
  const std::string_view status = block.substr(VERSION.size(), nl - VERSION.size());
  if (!status.empty() && !is_space(status.front())) return fail("invalid header status line");
  Headers headers;
  std::size_t pos = nl + 2;
  for (;;) {
    nl = block.find("\r\n", pos);
    if (nl == std::string_view::npos) return fail("header block not ended by a blank line");
    const std::string_view line = block.substr(pos, nl - pos);
    pos = nl + 2;
    if (line.empty()) break;
    // The first colon splits the line, so a value may contain more of them. Repeated names stay
    // separate entries in their order of arrival.
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return fail("invalid header line");
    const std::string_view key = line.substr(0, colon);
    for (char c : key) {
      // Blanks are refused too, so neither "Key : v" nor an indented continuation line passes.
      if (!is_token_char(c)) return fail("invalid header name");
    }
    const std::string_view value = trim(line.substr(colon + 1));
    for (char c : value) {
      auto u = static_cast<unsigned char>(c);
      // Bytes from 0x80 up pass, so UTF-8 values are accepted.
      if ((u < 0x20 && c != '\t') || u == 0x7F) return fail("invalid header value");
    }
    headers.emplace_back(std::string(key), std::string(value));
  }
  if (pos != block.size()) return fail("data after the header block");
  return headers;
}

}  // namespace kovraplus::stream::nats
