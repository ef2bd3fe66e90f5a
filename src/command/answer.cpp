/*
 * Turns the results of command bodies into compact JSON text wrapped in an Answer. The scalar and
 * list overloads build their text with the append helpers of the JSON codec, so numbers and
 * strings are written the same way alone or inside a list. Errors take a separate path that ends
 * in error_json, which clears the ok flag.
 */
#include "command/answer.h"

#include "json/codec.h"

namespace kovraplus::command {

Answer Answer::error(std::string_view text) {
  std::string out;
  json::detail::append_string(out, text);
  return error_json(std::move(out));
}

Answer to_answer(Unit) {
  return Answer::null();
}

Answer to_answer(bool value) {
  return Answer::value_json(value ? "true" : "false");
}

Answer to_answer(std::int64_t value) {
  std::string out;
  json::detail::append_int(out, value);
  return Answer::value_json(std::move(out));
}

Answer to_answer(std::uint64_t value) {
  std::string out;
  json::detail::append_uint(out, value);
  return Answer::value_json(std::move(out));
}

Answer to_answer(double value) {
  std::string out;
  json::detail::append_double(out, value);
  return Answer::value_json(std::move(out));
}

Answer to_answer(std::string_view text) {
  std::string out;
  json::detail::append_string(out, text);
  return Answer::value_json(std::move(out));
}

Answer to_answer(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  // Room for the longest case: three digits and a comma per byte, plus the brackets. Three bytes
  // of 255 write 13 characters into 14 reserved; no bytes give "[]".
  out.reserve(bytes.size() * 4 + 2);
  out += '[';
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) out += ',';
    json::detail::append_uint(out, bytes[i]);
  }
  out += ']';
  return Answer::value_json(std::move(out));
}

Answer to_answer(const std::vector<std::string>& texts) {
  std::string out = "[";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += ',';
    json::detail::append_string(out, texts[i]);
  }
  out += ']';
  return Answer::value_json(std::move(out));
}

Answer error_answer(const Error& error) {
  return Answer::error(error.message);
}

}  // namespace kovraplus::command
