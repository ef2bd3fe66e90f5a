/*
 * Turns a response body into UTF-8 text without reporting failure: malformed input becomes
 * replacement characters, and marked UTF-16 that iconv cannot open becomes an empty string.
 * decode_body_text goes by a byte order mark first, then by the content type's charset, and
 * otherwise takes the body as UTF-8. UTF-8 is checked by utf8_sequence, other charsets go through
 * iconv.
 */
#include "api/text_decode.h"

#include <iconv.h>

#include <cerrno>

#include "common/text.h"

namespace kovraplus::api {

namespace {

constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";

std::string_view trim_ows(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// At s[i]: the length of a well-formed UTF-8 sequence (ok), or else the length of its longest
// well-formed start, at least 1, which is replaced as one fault.
struct Sequence {
  std::size_t length;
  bool ok;
};

// lo and hi narrow the second byte alone; later ones may be 0x80 to 0xBF. The narrowed ranges shut
// out overlong forms (E0, F0), surrogates (ED) and values above U+10FFFF (F4). For E2 82 41 the
// third byte fails at k = 2, giving {2, false}: one replacement for two bytes, and the 41 is read
// afresh as "A".
Sequence utf8_sequence(std::string_view s, std::size_t i) {
  auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return {1, true};
  std::size_t n;
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return {1, false};
  }
  for (std::size_t k = 1; k < n; ++k) {
    // A sequence cut off by the end of the text counts as one fault, however many of its bytes are
    // there.
    if (i + k >= s.size()) return {k, false};
    auto d = static_cast<unsigned char>(s[i + k]);
    if (d < (k == 1 ? lo : 0x80) || d > (k == 1 ? hi : 0xBF)) return {k, false};
  }
  return {n, true};
}

// A charset name as the web knows it, in the spelling iconv takes; the Latin-1 labels mean
// windows-1252 on the web.
std::string iconv_name(std::string_view label) {
  // The comparison is case-sensitive and relies on charset_of having lowered the label.
  for (std::string_view latin : {"iso-8859-1", "iso8859-1", "latin1", "l1", "us-ascii", "ascii", "cp1252",
                                 "windows-1252", "iso_8859-1", "ansi_x3.4-1968"}) {
    if (label == latin) return "WINDOWS-1252";
  }
  if (label == "utf-16") return "UTF-16LE";
  return std::string(label);
}

// Through iconv; nothing when the charset is unknown to it.
std::optional<std::string> convert(std::string_view body, const std::string& from) {
  iconv_t cd = ::iconv_open("UTF-8", from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out;
  char* in = const_cast<char*>(body.data());
  std::size_t in_left = body.size();
  char buf[4096];
  // iconv moves in and in_left forward itself, so each pass resumes where the last one stopped.
  // 10000 ASCII letters in windows-1252 take three passes of 4096, 4096 and 1808 bytes.
  while (in_left > 0) {
    char* o = buf;
    std::size_t o_left = sizeof buf;
    std::size_t rc = ::iconv(cd, &in, &in_left, &o, &o_left);
    // Appended before the result is checked, because iconv may have written good text before it
    // stopped at an error.
    out.append(buf, sizeof buf - o_left);
    if (rc != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) continue;
    // A malformed byte, or an incomplete sequence at the end.
    out += REPLACEMENT;
    if (errno == EINVAL) break;
    // Steps over the bad byte; without this the next pass would stop at it again and the loop
    // would not end.
    ++in;
    --in_left;
  }
  ::iconv_close(cd);
  return out;
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    auto seq = utf8_sequence(bytes, i);
    if (seq.ok) {
      out.append(bytes.substr(i, seq.length));
    } else {
      out += REPLACEMENT;
    }
    // The length is at least 1 even for a fault, so the loop moves on.
    i += seq.length;
  }
  return out;
}

std::optional<std::string> charset_of(std::string_view content_type) {
  auto semicolon = content_type.find(';');
  while (semicolon != std::string_view::npos) {
    content_type.remove_prefix(semicolon + 1);
    // The position is relative to the text just shortened, and it is updated before any continue,
    // so the loop condition sees the next parameter.
    semicolon = content_type.find(';');
    auto param = trim_ows(content_type.substr(0, semicolon));
    auto eq = param.find('=');
    if (eq == std::string_view::npos) continue;
    std::string name;
    for (char c : trim_ows(param.substr(0, eq))) name += text::ascii_lower(c);
    if (name != "charset") continue;
    auto value = trim_ows(param.substr(eq + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    std::string out;
    for (char c : value) out += text::ascii_lower(c);
    // The first charset parameter wins: text/html; Charset="UTF-8" gives utf-8. An empty value
    // comes back as an empty string, which decode_body_text treats like no charset.
    return out;
  }
  return std::nullopt;
}

std::string decode_body_text(std::string_view body, std::optional<std::string_view> content_type) {
  // A byte order mark outranks the content type and is cut off, so it does not appear in the text.
  if (body.starts_with("\xEF\xBB\xBF")) return utf8_lossy(body.substr(3));
  if (body.starts_with("\xFF\xFE")) return convert(body.substr(2), "UTF-16LE").value_or(std::string());
  if (body.starts_with("\xFE\xFF")) return convert(body.substr(2), "UTF-16BE").value_or(std::string());
  std::optional<std::string> charset = content_type ? charset_of(*content_type) : std::nullopt;
  if (charset && *charset != "utf-8" && *charset != "utf8" && !charset->empty()) {
    // A charset iconv does not know falls through to the UTF-8 reading below.
    if (auto text = convert(body, iconv_name(*charset))) return *text;
  }
  return utf8_lossy(body);
}

}  // namespace kovraplus::api
