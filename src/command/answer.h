// What a command body ends with: a JSON value for the page's promise to resolve with, or an error
// value for it to reject with. Light: bodies include it freely.
//
// A body may return an Answer, or anything the dispatcher turns into one:
//   void / Unit                 -> null
//   bool, integers, double      -> that number or boolean
//   std::string                 -> a JSON string
//   std::vector<std::uint8_t>   -> a list of numbers 0..255
//   std::vector<std::string>    -> a list of strings
//   Result<T, E>                -> T as above, or the error value of E
// Records are written with json_answer() of command/answer_json.h. Other types join through an
// overload `Answer to_answer(T)` (and `Answer error_answer(const E&)` for error types) in their own
// namespace, found by argument-dependent lookup.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "common/result.h"

namespace kovraplus::command {

struct Answer {
  bool ok = true;
  std::string json = "null";  // compact JSON text of the value or of the error value

  static Answer null() { return {}; }
  static Answer value_json(std::string json) { return {true, std::move(json)}; }
  static Answer error_json(std::string json) { return {false, std::move(json)}; }
  // An error value that is a JSON string holding text.
  static Answer error(std::string_view text);
};

Answer to_answer(Unit);
Answer to_answer(bool value);
Answer to_answer(std::int64_t value);
Answer to_answer(std::uint64_t value);
Answer to_answer(double value);
Answer to_answer(std::string_view text);
Answer to_answer(const std::vector<std::uint8_t>& bytes);
Answer to_answer(const std::vector<std::string>& texts);
inline Answer to_answer(Answer answer) {
  return answer;
}
inline Answer to_answer(const std::string& text) {
  return to_answer(std::string_view(text));
}
inline Answer to_answer(const char* text) {
  return to_answer(std::string_view(text));
}
template <class I>
requires std::is_integral_v<I> &&(!std::is_same_v<I, bool>)&&(!std::is_same_v<I, char>)Answer
    to_answer(I value) {
  if constexpr (std::is_signed_v<I>) {
    return to_answer(static_cast<std::int64_t>(value));
  } else {
    return to_answer(static_cast<std::uint64_t>(value));
  }
}

// The error value of a plain error: its text as a JSON string.
Answer error_answer(const Error& error);
inline Answer error_answer(const std::string& text) {
  return Answer::error(text);
}

template <class T, class E>
Answer to_answer(Result<T, E> result) {
  if (!result) return error_answer(result.error());
  return to_answer(std::move(result).value());
}

}  // namespace kovraplus::command
