// Reader state shared by the decoding templates: the first failure, where it happened, and its text.
// The wording of every reader error lives in reader_errors.cpp; nothing else composes error texts.
#pragma once

#include <boost/json/value.hpp>

#include <cstddef>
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

// Collects the first decoding failure. Decoders return false after calling one of the failure
// functions; each enclosing level then adds its step with unwind(), so the success path costs nothing.
class Reader {
 public:
  bool invalid_type(const boost::json::value& found, std::string_view expected);
  bool invalid_value(const boost::json::value& found, std::string_view expected);
  bool missing_field(std::string_view name);
  bool invalid_length(std::size_t found, std::string_view expected);
  bool trailing_characters();
  bool unknown_variant(std::string_view found, std::span<const std::string_view> expected);
  bool no_untagged_match(std::string_view enum_name);

  void unwind(std::string_view key) { steps_.push_back(PathStep{std::string(key), 0, true}); }
  void unwind(std::size_t index) { steps_.push_back(PathStep{{}, index, false}); }

  const std::string& message() const { return message_; }
  Anchor anchor() const { return anchor_; }
  // Steps from the top value down to the offending one.
  std::vector<PathStep> path() const { return {steps_.rbegin(), steps_.rend()}; }

 private:
  bool fail(std::string message, Anchor anchor);

  std::string message_;
  Anchor anchor_ = Anchor::end;
  std::vector<PathStep> steps_;  // innermost first
};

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
