// Parsing JSON text: Boost.JSON's parser with our own handler, which refuses repeated keys (Boost.JSON
// keeps the last one silently), refuses numbers too large for a double, and turns the parser's error
// codes into the reader's texts with a line and column. A record read from text takes its long
// strings from the text itself, not from a copy in the tree; one that holds escapes is unescaped
// only when a record reads its characters.
#include "json/json.h"
#include "json/reader_errors.h"

#include "common/text.h"

#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/monotonic_resource.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/value_stack.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

namespace kovraplus::json {

namespace detail {

namespace {

// Nesting deeper than this is refused rather than risking the stack of the recursive walks.
constexpr std::size_t MAX_DEPTH = 128;

// A string at least this long (as it stands in the text) stays in the text while a record is read
// (decode_into): a report of megabytes is then copied once, into its record, or not at all. Shorter
// ones cost less to copy than to look up.
constexpr std::size_t LONG_STRING = 16 * 1024;

struct LineColumn {
  std::size_t line = 1;
  std::size_t column = 0;
};

// Line (from 1) and column (characters of that line before the position) of a byte position.
LineColumn line_column(std::string_view text, std::size_t pos) {
  LineColumn lc;
  pos = std::min(pos, text.size());
  for (std::size_t i = 0; i < pos; ++i) {
    if (text[i] == '\n') {
      ++lc.line;
      lc.column = 0;
    } else {
      ++lc.column;
    }
  }
  return lc;
}

std::string positioned(std::string message, std::string_view text, std::size_t pos) {
  LineColumn lc = line_column(text, pos);
  return message + at_line_column(lc.line, lc.column);
}

bool is_ws(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// A long string value of the text: its place among the text's string values in reading order, and
// its characters between the quotes as they stand there.
struct LongString {
  std::size_t index;
  std::string_view text;
  bool escaped;
};

// The long string values of a text the parser accepts, found before it parses so that it builds
// them into no tree. The top value is never one (see Builder::keeping). In valid JSON every '"'
// outside a string opens one, and a string followed by ':' is a key.
std::vector<LongString> long_strings(std::string_view text) {
  std::vector<LongString> found;
  if (text.size() < LONG_STRING) return found;
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* p = begin;
  while (p < end && is_ws(*p)) ++p;
  if (p == end || *p == '"') return found;
  std::size_t index = 0;
  while (p < end) {
    const auto* open = static_cast<const char*>(std::memchr(p, '"', static_cast<std::size_t>(end - p)));
    if (open == nullptr) break;
    const char* close = open + 1;
    for (;;) {
      close = static_cast<const char*>(std::memchr(close, '"', static_cast<std::size_t>(end - close)));
      if (close == nullptr) return found;  // unterminated: the parser refuses the text
      std::size_t slashes = 0;
      while (close - slashes > open + 1 && close[-1 - static_cast<std::ptrdiff_t>(slashes)] == '\\') ++slashes;
      if (slashes % 2 == 0) break;
      ++close;
    }
    const std::string_view chars(open + 1, static_cast<std::size_t>(close - open - 1));
    p = close + 1;
    const char* after = p;
    while (after < end && is_ws(*after)) ++after;
    if (after < end && *after == ':') continue;
    if (chars.size() >= LONG_STRING) {
      const bool escaped = std::memchr(chars.data(), '\\', chars.size()) != nullptr;
      found.push_back(LongString{index, chars, escaped});
    }
    ++index;
  }
  return found;
}

// ---------------------------------------------------------------------------------------------------
// Building the value

class Builder {
 public:
  static constexpr std::size_t max_array_size = static_cast<std::size_t>(-1);
  static constexpr std::size_t max_object_size = static_cast<std::size_t>(-1);
  static constexpr std::size_t max_string_size = static_cast<std::size_t>(-1);
  static constexpr std::size_t max_key_size = static_cast<std::size_t>(-1);

  // Each of the `longs` (long_strings of the text, which outlive the builder) goes into the tree as an
  // empty placeholder, its characters never gathered, and is noted in kept().
  // With `mark_repeats`, a key given twice in one object stays in the tree under a marked name
  // (reader.h) instead of the later value replacing the earlier one.
  Builder(boost::json::storage_ptr sp, std::span<const LongString> longs, bool mark_repeats = false)
      : longs_(longs), mark_repeats_(mark_repeats) {
    stack_.reset(std::move(sp));
  }

  boost::json::value release() { return stack_.release(); }
  std::size_t keys() const { return keys_; }
  // Innermost open container: '[' or '{', or 0 at the top.
  char innermost() const { return open_.empty() ? 0 : open_.back(); }
  bool after_key() const { return after_key_; }
  bool value_done() const { return value_done_; }

  bool on_document_begin(boost::json::error_code&) { return true; }
  bool on_document_end(boost::json::error_code&) { return true; }
  bool on_array_begin(boost::json::error_code&) { return open('['); }
  bool on_array_end(std::size_t n, boost::json::error_code&) {
    stack_.push_array(n);
    return close();
  }
  bool on_object_begin(boost::json::error_code&) {
    if (mark_repeats_) object_keys_.emplace_back();
    return open('{');
  }
  bool on_object_end(std::size_t n, boost::json::error_code&) {
    if (mark_repeats_) object_keys_.pop_back();
    stack_.push_object(n);
    keys_ += n;
    return close();
  }
  bool on_string_part(boost::json::string_view s, std::size_t, boost::json::error_code&) {
    if (!keeping()) stack_.push_chars(s);
    return true;
  }
  bool on_string(boost::json::string_view s, std::size_t n, boost::json::error_code&) {
    if (keeping()) {
      const LongString& kept = longs_[next_long_++];
      // Escapes only shorten a text: any other length is not this string.
      misplaced_ = misplaced_ || n > kept.text.size() || (!kept.escaped && n != kept.text.size());
      stack_.push_string({});
      kept_.push_back(kept);
    } else {
      stack_.push_string(s);
    }
    ++strings_;
    return scalar();
  }
  bool on_key_part(boost::json::string_view s, std::size_t, boost::json::error_code&) {
    if (mark_repeats_)
      key_.append(s.data(), s.size());
    else
      stack_.push_chars(s);
    return true;
  }
  bool on_key(boost::json::string_view s, std::size_t, boost::json::error_code&) {
    if (mark_repeats_) {
      key_.append(s.data(), s.size());
      std::vector<std::string>& seen = object_keys_.back();
      if (std::ranges::find(seen, key_) != seen.end()) {
        std::string marked(REPEAT_MARK);
        marked += std::to_string(repeats_++);
        marked += '\0';
        marked += key_;
        stack_.push_key(marked);
      } else {
        stack_.push_key(key_);
        seen.push_back(key_);
      }
      key_.clear();
    } else {
      stack_.push_key(s);
    }
    after_key_ = true;
    value_done_ = false;
    return true;
  }
  bool on_number_part(boost::json::string_view, boost::json::error_code&) { return true; }
  bool on_int64(std::int64_t i, boost::json::string_view, boost::json::error_code&) {
    stack_.push_int64(i);
    return scalar();
  }
  bool on_uint64(std::uint64_t u, boost::json::string_view, boost::json::error_code&) {
    stack_.push_uint64(u);
    return scalar();
  }
  bool on_double(double d, boost::json::string_view, boost::json::error_code& ec) {
    if (!std::isfinite(d)) {
      out_of_range_ = true;
      ec = boost::json::error::exception;
      return false;
    }
    stack_.push_double(d);
    return scalar();
  }
  bool on_bool(bool b, boost::json::error_code&) {
    stack_.push_bool(b);
    return scalar();
  }
  bool on_null(boost::json::error_code&) {
    stack_.push_null();
    return scalar();
  }
  bool on_comment_part(boost::json::string_view, boost::json::error_code&) { return true; }
  bool on_comment(boost::json::string_view, boost::json::error_code&) { return true; }

  bool out_of_range() const { return out_of_range_; }
  std::size_t strings() const { return strings_; }
  const std::vector<LongString>& kept() const { return kept_; }
  // Whether a kept string was not the one the parser read (the text was not scanned as it parsed).
  bool misplaced() const { return misplaced_; }

 private:
  // Whether the string being read is the next long one. Never the top value: the reader finds a
  // kept string by its node, and only nodes inside the tree stay where the parser put them.
  bool keeping() const {
    return next_long_ < longs_.size() && longs_[next_long_].index == strings_ && !open_.empty();
  }

  bool open(char c) {
    open_.push_back(c);
    after_key_ = false;
    value_done_ = false;
    return true;
  }
  bool close() {
    open_.pop_back();
    return scalar();
  }
  bool scalar() {
    after_key_ = false;
    value_done_ = true;
    return true;
  }

  boost::json::value_stack stack_;
  std::span<const LongString> longs_;
  std::size_t next_long_ = 0;
  std::vector<LongString> kept_;
  std::size_t strings_ = 0;
  std::size_t keys_ = 0;
  std::string open_;
  bool after_key_ = false;
  bool value_done_ = false;
  bool out_of_range_ = false;
  bool misplaced_ = false;
  bool mark_repeats_ = false;
  std::string key_;                                   // the key read so far, with the repeats marked
  std::vector<std::vector<std::string>> object_keys_;  // the keys of each open object
  std::size_t repeats_ = 0;                           // keeps the marked names apart
};

std::size_t count_members(const boost::json::value& v) {
  std::size_t n = 0;
  if (const boost::json::object* obj = v.if_object()) {
    n += obj->size();
    for (const auto& m : *obj) n += count_members(m.value());
  } else if (const boost::json::array* arr = v.if_array()) {
    for (const boost::json::value& e : *arr) n += count_members(e);
  }
  return n;
}

// The tree's nodes of the kept strings. The tree holds the strings of the text in their reading order
// (arrays and objects keep their order; a text with a repeated key is refused before it is read).
class Locator {
 public:
  Locator(const std::vector<LongString>& kept, std::vector<TextString>& out) : kept_(kept), out_(out) {}

  // False when the tree's strings are not the text's (the kept ones cannot be placed).
  bool locate(const boost::json::value& tree, std::size_t strings) {
    walk(tree);
    std::sort(out_.begin(), out_.end());
    return next_ == kept_.size() && seen_ == strings;
  }

 private:
  void walk(const boost::json::value& v) {
    if (v.is_string()) {
      if (next_ < kept_.size() && kept_[next_].index == seen_) {
        out_.push_back(TextString{&v, kept_[next_].text, kept_[next_].escaped});
        ++next_;
      }
      ++seen_;
    } else if (const boost::json::array* items = v.if_array()) {
      for (const boost::json::value& item : *items) walk(item);
    } else if (const boost::json::object* members = v.if_object()) {
      for (const auto& member : *members) walk(member.value());
    }
  }

  const std::vector<LongString>& kept_;
  std::vector<TextString>& out_;
  std::size_t next_ = 0;
  std::size_t seen_ = 0;
};

// ---------------------------------------------------------------------------------------------------
// Positions in text that Boost.JSON has already accepted. Its parser reports no positions of values,
// so when a failure needs a line and column the text is walked again to the offending value.

class Scanner {
 public:
  explicit Scanner(std::string_view text) : s_(text) {}

  std::size_t pos() const { return i_; }
  bool at(char c) const { return i_ < s_.size() && s_[i_] == c; }
  void ws() {
    while (i_ < s_.size() && is_ws(s_[i_])) ++i_;
  }
  void eat() { ++i_; }

  // At a key's opening quote: moves past its closing quote and returns the key's text.
  std::string key() {
    std::size_t start = i_;
    skip_string();
    std::string_view raw = s_.substr(start, i_ - start);
    if (raw.find('\\') == std::string_view::npos) return std::string(raw.substr(1, raw.size() - 2));
    boost::json::error_code ec;
    boost::json::value v = boost::json::parse(raw, ec);
    return ec || !v.is_string() ? std::string() : std::string(v.get_string());
  }

  void skip_value() {
    if (i_ >= s_.size()) return;
    char c = s_[i_];
    if (c == '"') {
      skip_string();
    } else if (c == '{' || c == '[') {
      char close = c == '{' ? '}' : ']';
      eat();
      ws();
      while (i_ < s_.size() && !at(close)) {
        if (c == '{') {
          skip_string();
          ws();
          eat();  // ':'
          ws();
        }
        skip_value();
        ws();
        if (at(',')) {
          eat();
          ws();
        }
      }
      eat();
    } else {
      while (i_ < s_.size() && !is_ws(s_[i_]) && s_[i_] != ',' && s_[i_] != ']' && s_[i_] != '}') ++i_;
    }
  }

  // Moves to the value at `step` inside the object or array here; false when it is not there. A
  // key given more than once (in a map, which keeps the last value) moves to its last value.
  bool enter(const PathStep& step) {
    if (step.is_key ? !at('{') : !at('[')) return false;
    eat();
    ws();
    std::optional<std::size_t> last;
    for (std::size_t index = 0; i_ < s_.size() && !at('}') && !at(']'); ++index) {
      bool match = !step.is_key && index == step.index;
      if (step.is_key) {
        match = key() == step.key;
        ws();
        eat();  // ':'
        ws();
        if (match) last = i_;
        match = false;
      }
      if (match) return true;
      skip_value();
      ws();
      if (at(',')) {
        eat();
        ws();
      }
    }
    if (last) i_ = *last;
    return last.has_value();
  }

  // The first key given twice in one object, in reading order, that `tolerated` does not let pass
  // (none: every repeat is refused): its text and the position just past its second occurrence.
  std::optional<std::pair<std::string, std::size_t>> find_duplicate(RepeatFn tolerated = nullptr) {
    std::vector<PathStep> path;
    return find_duplicate_at(path, tolerated);
  }

 private:
  std::optional<std::pair<std::string, std::size_t>> find_duplicate_at(std::vector<PathStep>& path,
                                                                       RepeatFn tolerated) {
    ws();
    if (at('"') || !(at('{') || at('['))) {
      skip_value();
      return std::nullopt;
    }
    bool object = at('{');
    eat();
    ws();
    std::unordered_map<std::string, std::pair<std::size_t, std::size_t>> seen;  // each key's latest value
    for (std::size_t index = 0; i_ < s_.size() && !at('}') && !at(']'); ++index) {
      std::pair<std::size_t, std::size_t>* span = nullptr;
      if (object) {
        std::string k = key();
        auto [entry, first] = seen.try_emplace(k);
        if (!first) {
          const auto [from, to] = entry->second;
          if (!(tolerated && tolerated(path, k, s_.substr(from, to - from)))) return std::pair{std::move(k), i_};
        }
        span = &entry->second;
        ws();
        eat();  // ':'
        ws();
        path.push_back(PathStep{std::move(k), 0, true});
      } else {
        path.push_back(PathStep{{}, index, false});
      }
      const std::size_t from = i_;
      auto dup = find_duplicate_at(path, tolerated);
      path.pop_back();
      if (dup) return dup;
      if (span) *span = {from, i_};
      ws();
      if (at(',')) eat();
      ws();
    }
    eat();
    return std::nullopt;
  }

  void skip_string() {
    ++i_;
    while (i_ < s_.size() && s_[i_] != '"') i_ += s_[i_] == '\\' ? 2 : 1;
    ++i_;
  }

  std::string_view s_;
  std::size_t i_ = 0;
};

// ---------------------------------------------------------------------------------------------------
// Syntax faults

struct StringState {
  bool inside = false;
  std::size_t escape = std::string_view::npos;  // position of the last backslash in the open string
};

StringState string_state(std::string_view text, std::size_t end) {
  StringState st;
  for (std::size_t i = 0; i < end && i < text.size(); ++i) {
    char c = text[i];
    if (!st.inside) {
      if (c == '"') st = StringState{true, std::string_view::npos};
    } else if (c == '\\') {
      st.escape = i;
      ++i;
    } else if (c == '"') {
      st.inside = false;
    }
  }
  return st;
}

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

Syntax string_fault(std::string_view text, std::size_t off, const StringState& st) {
  unsigned char c = off < text.size() ? static_cast<unsigned char>(text[off]) : 0;
  if (off < text.size() && c < 0x20) return Syntax::control_character;
  if (st.escape != std::string_view::npos && off - st.escape <= 12) {
    std::string_view esc = text.substr(st.escape);
    if (esc.size() >= 6 && esc[1] == 'u' && is_hex(esc[2]) && is_hex(esc[3]) && is_hex(esc[4]) &&
        is_hex(esc[5])) {
      unsigned long unit = std::strtoul(std::string(esc.substr(2, 4)).c_str(), nullptr, 16);
      if (unit >= 0xD800 && unit <= 0xDFFF) return Syntax::lone_surrogate;
    }
    return Syntax::invalid_escape;
  }
  return c >= 0x80 ? Syntax::invalid_unicode : Syntax::invalid_escape;
}

bool is_number_char(char c) {
  return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

Syntax syntax_fault(std::string_view text, std::size_t off, boost::json::error_code ec, const Builder& b) {
  if (b.out_of_range()) return Syntax::number_out_of_range;
  if (ec == boost::json::error::too_deep) return Syntax::recursion_limit;
  if (ec == boost::json::error::extra_data) return Syntax::trailing_characters;

  StringState st = string_state(text, off);
  bool eof = off >= text.size();
  if (st.inside) return eof ? Syntax::eof_string : string_fault(text, off, st);

  std::size_t p = off;
  while (p > 0 && is_ws(text[p - 1])) --p;
  char prev = p > 0 ? text[p - 1] : 0;
  char c = eof ? 0 : text[off];

  if (eof) {
    if (prev == '[') return Syntax::eof_list;
    if (prev == '{') return Syntax::eof_object;
    if (prev == ',' || prev == ':' || (!b.value_done() && !b.after_key())) return Syntax::eof_value;
    if (b.after_key()) return Syntax::eof_object;
    return b.innermost() == '['   ? Syntax::eof_list
           : b.innermost() == '{' ? Syntax::eof_object
                                  : Syntax::eof_value;
  }
  if (prev == ',' && (c == ']' || c == '}')) return Syntax::trailing_comma;
  if (b.innermost() == '{' && (prev == '{' || prev == ',')) return Syntax::key_must_be_string;
  if (b.after_key()) return Syntax::expected_colon;
  if (!b.value_done() && prev != 0 && prev != '[' && prev != ',' && prev != ':') {
    // inside a number or a literal that started before `off`
    return is_number_char(prev) && p == off ? Syntax::invalid_number : Syntax::expected_ident;
  }
  if (!b.value_done()) {
    if (c == '-' || (c >= '0' && c <= '9')) return Syntax::invalid_number;
    if (c == 't' || c == 'f' || c == 'n') return Syntax::expected_ident;
    return Syntax::expected_value;
  }
  if (b.innermost() == '[') return Syntax::expected_list_comma;
  if (b.innermost() == '{') return Syntax::expected_object_comma;
  return Syntax::trailing_characters;
}

// With `kept`, the long strings of the text stay in it (Builder), and `kept` tells the reader where.
// With `tolerated`, a repeated key that it lets pass keeps its last value (as Boost.JSON keeps it).
Result<boost::json::value> parse_text(std::string_view text, Duplicates duplicates, boost::json::storage_ptr sp,
                                      std::vector<TextString>* kept = nullptr, RepeatFn tolerated = nullptr,
                                      bool mark_repeats = false) {
  boost::json::parse_options options;
  options.max_depth = MAX_DEPTH;
  const std::vector<LongString> longs = kept ? long_strings(text) : std::vector<LongString>();
  boost::json::basic_parser<Builder> parser(options, sp, longs, mark_repeats);
  boost::json::error_code ec;
  std::size_t off = parser.write_some(false, text.data(), text.size(), ec);
  if (!ec) {
    // The parser stops after the first complete value; only white space may follow it.
    while (off < text.size() && is_ws(text[off])) ++off;
    if (off < text.size()) ec = boost::json::error::extra_data;
  }
  if (ec) {
    Syntax fault = syntax_fault(text, off, ec, parser.handler());
    // Most faults point at the offending character, as a one-based column; a number out of range
    // points past the number.
    std::size_t pos = fault == Syntax::number_out_of_range ? off : std::min(text.size(), off + 1);
    return fail(positioned(std::string(syntax_message(fault)), text, pos));
  }
  boost::json::value value = parser.handler().release();
  if (duplicates == Duplicates::refuse && count_members(value) != parser.handler().keys()) {
    Scanner scan(text);
    if (auto dup = scan.find_duplicate(tolerated))
      return fail(positioned(duplicate_field(dup->first), text, dup->second));
    // A tolerated repeat left a value out of the tree, so its strings are no longer the text's in
    // reading order: the kept ones could be placed on the wrong nodes.
    if (kept) return parse_text(text, duplicates, std::move(sp), nullptr, tolerated, mark_repeats);
  }
  if (kept && !parser.handler().kept().empty()) {
    if (parser.handler().misplaced() ||
        !Locator(parser.handler().kept(), *kept).locate(value, parser.handler().strings())) {
      kept->clear();
      return parse_text(text, duplicates, std::move(sp), nullptr, tolerated, mark_repeats);
    }
  }
  return value;
}

}  // namespace

Result<> decode_into(std::string_view text, ReadFn read, void* out, RepeatFn tolerated, bool mark_repeats,
                     ThenFn then, void* context) {
  // The parsed tree lives only for this call, in one arena; decoders copy what they keep, the long
  // strings straight from the text.
  unsigned char initial[4096];
  boost::json::monotonic_resource arena(initial, sizeof initial);
  std::vector<TextString> kept;
  Result<boost::json::value> parsed =
      parse_text(text, Duplicates::refuse, boost::json::storage_ptr(&arena), &kept, tolerated, mark_repeats);
  if (!parsed) return fail(std::move(parsed).error());
  Reader r(kept);
  r.set_marked_repeats(mark_repeats);
  if (read(*parsed, out, r)) {
    if (then) then(out, context);
    return {};
  }

  Scanner scan(text);
  scan.ws();
  std::size_t start = scan.pos();
  for (const PathStep& step : r.path()) {
    if (!scan.enter(step)) break;
    start = scan.pos();
  }
  scan.skip_value();
  std::size_t pos = r.anchor() == Anchor::open ? std::min(text.size(), start + 1) : scan.pos();
  return fail(positioned(r.message(), text, pos));
}

namespace {

// The code unit of four hex digits, or none (past 0xFFFF) when they are not.
char32_t hex_unit(std::string_view digits) {
  if (digits.size() < 4) return 0x110000;
  char32_t unit = 0;
  for (char c : digits.substr(0, 4)) {
    const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0) return 0x110000;
    unit = unit * 16 + static_cast<char32_t>(d);
  }
  return unit;
}

}  // namespace

void append_unescaped(std::string& out, std::string_view escaped) {
  out.reserve(out.size() + escaped.size());
  std::size_t i = 0;
  while (i < escaped.size()) {
    const std::size_t slash = escaped.find('\\', i);
    if (slash == std::string_view::npos || slash + 1 == escaped.size()) {
      out.append(escaped, i);
      return;
    }
    out.append(escaped, i, slash - i);
    const char c = escaped[slash + 1];
    i = slash + 2;
    switch (c) {
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'u': {
        char32_t unit = hex_unit(escaped.substr(i));
        if (unit > 0xFFFF) {
          out.append(escaped, slash, 2);  // not an escape the parser takes: kept as it stands
          break;
        }
        i += 4;
        if (unit >= 0xD800 && unit < 0xDC00 && escaped.substr(i, 2) == "\\u") {
          const char32_t low = hex_unit(escaped.substr(i + 2));
          if (low >= 0xDC00 && low < 0xE000) {
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            i += 6;
          }
        }
        text::append_utf8(out, unit >= 0xD800 && unit < 0xE000 ? char32_t{0xFFFD} : unit);
        break;
      }
      default:
        out += c;  // '"', '\\' and '/' stand for themselves
    }
  }
}

void Reader::copy(const boost::json::value& from, boost::json::value& to) const {
  to = from;
  if (!strings_.empty()) put_back(from, to);
}

void Reader::put_back(const boost::json::value& from, boost::json::value& to) const {
  if (from.is_string()) {
    if (std::string_view chars = text(from); chars.size() != to.get_string().size()) to.emplace_string().assign(chars);
  } else if (const boost::json::array* items = from.if_array()) {
    boost::json::array& copies = to.get_array();
    for (std::size_t i = 0; i < items->size(); ++i) put_back((*items)[i], copies[i]);
  } else if (const boost::json::object* members = from.if_object()) {
    // A copied object keeps its members' order.
    auto copied = to.get_object().begin();
    for (const auto& member : *members) put_back(member.value(), (copied++)->value());
  }
}


Result<> from_value_into(const boost::json::value& value, ReadFn read, void* out) {
  Reader r;
  if (read(value, out, r)) return {};
  return fail(r.message() + at_path(r.path()));
}

}  // namespace detail

std::string text_views::TextView::chars() const {
  if (!escaped) return std::string(text);
  std::string out;
  detail::append_unescaped(out, text);
  return out;
}

Result<boost::json::value> parse(std::string_view text, Duplicates duplicates, boost::json::storage_ptr storage) {
  return detail::parse_text(text, duplicates, std::move(storage));
}

}  // namespace kovraplus::json
