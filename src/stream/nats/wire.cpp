/*
 * Builds the protocol text for publishing, subscribing and unsubscribing, and checks subjects and
 * headers. The encoders join their arguments as they are, so check_subject() and check_headers()
 * have to pass first; otherwise a space would shift the fields of a line and a CRLF would start
 * another operation.
 */
#include "stream/nats/wire.h"

namespace kovraplus::stream::nats {
namespace {

bool is_tchar(char c) {
  // RFC 9110 tchar.
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

std::string header_block(const Headers& headers) {
  std::string block = "NATS/1.0\r\n";
  for (const auto& [name, value] : headers) {
    block.append(name).append(": ").append(value).append("\r\n");
  }
  block.append("\r\n");
  return block;
}

}  // namespace

Result<> check_subject(std::string_view subject) {
  if (subject.empty()) return fail("empty subject");
  if (subject.size() > MAX_SUBJECT_SIZE) {
    return fail("subject longer than " + std::to_string(MAX_SUBJECT_SIZE) + " bytes");
  }
  for (char c : subject) {
    // Where char is signed, bytes from 0x80 up would be negative and fail the test below;
    // unsigned, they pass, so UTF-8 subjects are accepted.
    auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7F) return fail("invalid subject");
  }
  return {};
}

Result<> check_headers(const Headers& headers) {
  for (const auto& [name, value] : headers) {
    if (name.empty()) return fail("empty header name");
    for (char c : name) {
      if (!is_tchar(c)) return fail("invalid header name");
    }
    for (char c : value) {
      auto u = static_cast<unsigned char>(c);
      if ((u < 0x20 && c != '\t') || u == 0x7F) return fail("invalid header value");
    }
  }
  return {};
}

std::string encode_publish(std::string_view subject, std::string_view reply,
                           const Headers& headers, std::string_view payload) {
  std::string out;
  std::string block;
  if (!headers.empty()) block = header_block(headers);
  out.reserve(subject.size() + reply.size() + block.size() + payload.size() + 40);
  out.append(headers.empty() ? "PUB " : "HPUB ").append(subject).append(" ");
  if (!reply.empty()) out.append(reply).append(" ");
  // HPUB carries two sizes, the header block and then the total. With the single header "A: b" the
  // block is 10 + 6 + 2 = 18 bytes, blank line included, so a 5-byte payload gives "18 23".
  if (!headers.empty()) out.append(std::to_string(block.size())).append(" ");
  out.append(std::to_string(block.size() + payload.size())).append("\r\n");
  out.append(block).append(payload).append("\r\n");
  return out;
}

std::string encode_subscribe(std::string_view subject, std::uint64_t sid) {
  std::string out = "SUB ";
  out.append(subject).append(" ").append(std::to_string(sid)).append("\r\n");
  return out;
}

std::string encode_unsubscribe(std::uint64_t sid) {
  return "UNSUB " + std::to_string(sid) + "\r\n";
}

}  // namespace kovraplus::stream::nats
