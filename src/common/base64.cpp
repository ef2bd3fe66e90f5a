/*
 * Writes bytes as base64 and reads them back through one tolerant decoder. The encoder turns each
 * three bytes into four characters and pads a shorter tail. The strict and URL readers do no
 * decoding themselves: they refuse text outside their form, then hand it to the lenient decoder.
 * The strict one also encodes the result again and compares.
 */
#include "common/base64.h"

namespace kovraplus {

namespace {

constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Inverse of ALPHABET that also takes the URL characters, so one decoder serves both forms. -1
// marks a character outside both.
int sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+' || c == '-') return 62;
  if (c == '/' || c == '_') return 63;
  return -1;
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t v = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
    out += ALPHABET[v >> 18];
    out += ALPHABET[(v >> 12) & 63];
    out += ALPHABET[(v >> 6) & 63];
    out += ALPHABET[v & 63];
  }
  std::size_t rest = bytes.size() - i;
  if (rest == 1) {
    // One byte left gives 8 bits, spread over two characters with four zero bits below: "M" (77)
    // gives 19 and 16, so "TQ==".
    std::uint32_t v = at(i) << 16;
    out += ALPHABET[v >> 18];
    out += ALPHABET[(v >> 12) & 63];
    out += "==";
  } else if (rest == 2) {
    std::uint32_t v = (at(i) << 16) | (at(i + 1) << 8);
    out += ALPHABET[v >> 18];
    out += ALPHABET[(v >> 12) & 63];
    out += ALPHABET[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

std::optional<std::string> base64_decode_lenient(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3 + 3);
  std::uint32_t group = 0;
  int count = 0;
  std::size_t i = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') continue;
    if (c == '=') break;
    int v = sextet(c);
    if (v < 0) return std::nullopt;
    group = (group << 6) | static_cast<std::uint32_t>(v);
    if (++count == 4) {
      out += static_cast<char>(group >> 16);
      out += static_cast<char>((group >> 8) & 0xFF);
      out += static_cast<char>(group & 0xFF);
      group = 0;
      count = 0;
    }
  }
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c != '=' && c != '\r' && c != '\n') return std::nullopt;
  }
  // A single leftover character holds 6 bits, too few for a byte.
  if (count == 1) return std::nullopt;
  // Two characters hold 12 bits, of which the low 4 are dropped; three hold 18, of which the low 2
  // are dropped.
  if (count == 2) {
    out += static_cast<char>(group >> 4);
  } else if (count == 3) {
    out += static_cast<char>(group >> 10);
    out += static_cast<char>((group >> 2) & 0xFF);
  }
  return out;
}

std::optional<std::string> base64_decode_strict(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    bool in_alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
    // Padding may stand only in the last two places, and "=" in the first of them needs another
    // after it.
    bool padding = c == '=' && i + 2 >= text.size() && (i + 1 == text.size() || text[i + 1] == '=');
    if (!in_alphabet && !padding) return std::nullopt;
  }
  // The lenient decoder drops unused bits, so "TR==" also reads as "M"; encoding that gives
  // "TQ==", and the mismatch refuses the text.
  auto out = base64_decode_lenient(text);
  // Canonical: encoding the bytes again gives the same text (no stray bits in the last group).
  if (!out || base64_encode(*out) != text) return std::nullopt;
  return out;
}

std::string base64url_encode(std::string_view bytes) {
  std::string text = base64_encode(bytes);
  while (!text.empty() && text.back() == '=') text.pop_back();
  for (char& c : text) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  return text;
}

std::optional<std::string> base64url_decode(std::string_view text) {
  // The lenient decoder would accept these characters, so they are refused before it runs.
  if (text.find_first_of("+/\r\n") != std::string_view::npos) return std::nullopt;
  return base64_decode_lenient(text);
}

}  // namespace kovraplus
