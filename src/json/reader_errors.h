// Reader texts used by the parser (parse.cpp); the texts themselves are in reader_errors.cpp.
#pragma once

#include "json/reader.h"

#include <string>
#include <string_view>
#include <vector>

namespace kovraplus::json::detail {

// Names the syntax faults of a JSON text and declares the functions that word them, along with a
// repeated key and the position suffixes. Those suffixes begin with a space, so they attach
// directly to a message; at_path may return none.
enum class Syntax {
  eof_value,
  eof_list,
  eof_object,
  eof_string,
  trailing_characters,
  trailing_comma,
  expected_value,
  expected_ident,
  expected_list_comma,
  expected_object_comma,
  expected_colon,
  key_must_be_string,
  invalid_number,
  number_out_of_range,
  invalid_escape,
  lone_surrogate,
  control_character,
  invalid_unicode,
  recursion_limit,
};

std::string_view syntax_message(Syntax fault);
std::string duplicate_field(std::string_view name);
std::string at_line_column(std::size_t line, std::size_t column);
std::string at_path(const std::vector<PathStep>& path);

}  // namespace kovraplus::json::detail
