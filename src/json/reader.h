// Reader state shared by the decoding templates: the first failure, where it happened, and its text.
// The wording of every reader error lives in reader_errors.cpp; nothing else composes error texts.
#pragma once

#include "json/text_view.h"

#include <boost/json/value.hpp>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kovraplus::json::detail {

// Which end of the offending value a text position points at: past its last character (a scalar that
// was read, an object or array that was read to its end) or at its first character (a value of the
// wrong kind that was not entered, an array element beyond a record's members).
enum class Anchor : unsigned char { end, open };

struct PathStep {
  std::string key;  // empty with is_key false: an array index
  std::size_t index = 0;
  bool is_key = false;
};

// Whether a key repeated in the object at `path` (steps from the top value) keeps its last value
// rather than failing the text: only in an object read as a text map, and only when the value it
// replaces (`earlier`, its text) reads as the map's values do.
using RepeatFn = bool (*)(std::span<const PathStep> path, std::string_view key, std::string_view earlier);

// Appends the characters of a string's JSON form between its quotes, unescaped. The form is one the
// parser accepted; a lone surrogate half, which it refuses, would stand as U+FFFD.
void append_unescaped(std::string& out, std::string_view escaped);

// A long string that the parsed tree holds as an empty placeholder while its characters stay in the
// text: a record then copies them once, from the text, rather than from a copy in the tree. One that
// holds escapes stands there escaped; it is unescaped, once, only when its characters are read.
struct TextString {
  const boost::json::value* at = nullptr;
  std::string_view text;
  bool escaped = false;
  mutable std::string chars;  // of an escaped one, once read (never empty then: each escape is a character)
  friend bool operator<(const TextString& a, const TextString& b) { return std::less<>{}(a.at, b.at); }
};

// Collects the first decoding failure. Decoders return false after calling one of the failure
// functions; each enclosing level then adds its step with unwind(), so the success path costs nothing.
class Reader {
 public:
  Reader() = default;
  // `strings` sorted by their nodes; they outlive the reader.
  explicit Reader(std::span<const TextString> strings) : strings_(strings) {}
  // A reader for one attempt whose failure is not reported: it sees the same text.
  Reader attempt() const {
    Reader r(strings_);
    r.marked_repeats_ = marked_repeats_;
    return r;
  }
  // The tree holds the repeated keys under marked names (decode with the repeats marked).
  void set_marked_repeats(bool marked) { marked_repeats_ = marked; }
  bool marked_repeats() const { return marked_repeats_; }

  // The characters of a string value of the tree; valid while the reader's text and tree are.
  std::string_view text(const boost::json::value& v) const {
    if (const TextString* kept = kept_string(v)) {
      if (!kept->escaped) return kept->text;
      if (kept->chars.empty()) append_unescaped(kept->chars, kept->text);
      return kept->chars;
    }
    const boost::json::string& s = v.get_string();
    return {s.data(), s.size()};
  }
  // `out` = the characters of a string value; a long escaped one unescaped straight into it.
  void assign_text(const boost::json::value& v, std::string& out) const {
    if (const TextString* kept = kept_string(v); kept && kept->escaped && kept->chars.empty()) {
      out.clear();
      append_unescaped(out, kept->text);
      return;
    }
    out.assign(text(v));
  }
  // A string value of the tree to be written again: a long escaped one as it stands in the text.
  TextView text_view(const boost::json::value& v) const {
    if (const TextString* kept = kept_string(v); kept && kept->escaped) return TextView{kept->text, true};
    return TextView{text(v), false};
  }
  // `to` = `from`, in `to`'s storage, with the long strings in place.
  void copy(const boost::json::value& from, boost::json::value& to) const;

  bool invalid_type(const boost::json::value& found, std::string_view expected);
  bool invalid_value(const boost::json::value& found, std::string_view expected);
  bool missing_field(std::string_view name);
  bool invalid_length(std::size_t found, std::string_view expected);
  bool trailing_characters();
  bool unknown_variant(std::string_view found, std::span<const std::string_view> expected);
  bool no_untagged_match(std::string_view enum_name);
  bool duplicate(std::string_view name);

  void unwind(std::string_view key) { steps_.push_back(PathStep{std::string(key), 0, true}); }
  void unwind(std::size_t index) { steps_.push_back(PathStep{{}, index, false}); }

  const std::string& message() const { return message_; }
  Anchor anchor() const { return anchor_; }
  // Steps from the top value down to the offending one.
  std::vector<PathStep> path() const { return {steps_.rbegin(), steps_.rend()}; }

 private:
  bool fail(std::string message, Anchor anchor);

  const TextString* kept_string(const boost::json::value& v) const {
    if (strings_.empty() || !v.get_string().empty()) return nullptr;
    auto it = std::lower_bound(strings_.begin(), strings_.end(), TextString{&v, {}});
    return it != strings_.end() && it->at == &v ? &*it : nullptr;
  }

  void put_back(const boost::json::value& from, boost::json::value& to) const;

  std::span<const TextString> strings_;
  std::string message_;
  Anchor anchor_ = Anchor::end;
  std::vector<PathStep> steps_;  // innermost first
  bool marked_repeats_ = false;
};

// A key given twice in one object, kept in the tree under a marked name when the text is read with
// the repeats marked (decode of a record with KOVRAPLUS_JSON_DECLARED_REPEATS): the record that
// declares the key refuses it, one that skips the key skips the repeat too. The mark cannot stand
// in a key a reader matches: it starts with two control characters.
inline constexpr std::string_view REPEAT_MARK = std::string_view("\0\x01repeat", 8);
// The key a marked name repeats; empty for an unmarked key.
inline std::string_view repeated_key(std::string_view key) {
  if (!key.starts_with(REPEAT_MARK)) return {};
  const std::size_t end = key.find('\0', REPEAT_MARK.size());
  return end == std::string_view::npos ? std::string_view() : key.substr(end + 1);
}
// A copy of the value without the marked repeats of its objects (what an untyped member keeps).
void drop_repeats(boost::json::value& value);

// Expected-kind texts for the messages above.
std::string expected_struct(std::string_view name);
std::string expected_struct_elements(std::string_view name, std::size_t count);
std::string expected_enum(std::string_view name);
std::string expected_tagged(std::string_view name);
std::string_view expected_integer(bool is_signed, std::size_t bytes);
std::string_view expected_float(std::size_t bytes);
extern const std::string_view EXPECTED_STRING;
extern const std::string_view EXPECTED_BOOL;
extern const std::string_view EXPECTED_SEQUENCE;
extern const std::string_view EXPECTED_MAP;
extern const std::string_view EXPECTED_VARIANT_ID;

}  // namespace kovraplus::json::detail
