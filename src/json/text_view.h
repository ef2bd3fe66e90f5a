// A string member read only to be written again, as a record of views passes a text of megabytes
// on. Read from JSON text, a long string that holds escapes is viewed as it stands there, still
// escaped, and written back so: it is neither unescaped into a copy nor escaped again. Light:
// records headers include it.
#pragma once

#include <string>
#include <string_view>

// In a namespace of its own, so that calls on it do not find the functions of json.h beside the
// codec's own.
namespace kovraplus::json::text_views {

struct TextView {
  // The characters; with `escaped`, the string's JSON form between its quotes (valid, as the
  // parser accepted it).
  std::string_view text;
  bool escaped = false;

  // The characters, unescaped.
  std::string chars() const;
  // Equal characters, however each is held.
  friend bool operator==(const TextView& a, const TextView& b) {
    if (!a.escaped && !b.escaped) return a.text == b.text;
    return a.chars() == b.chars();  // one text has more than one escaped form
  }
};

}  // namespace kovraplus::json::text_views

namespace kovraplus::json {
using text_views::TextView;
}  // namespace kovraplus::json
