// libFuzzer target for the order-book decoders: any payload gives either its own text back or a
// summary that the summary reader accepts (when all its numbers are finite); level texts never crash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.h"
#include "stream/decode/fields.h"
#include "stream/decode/order_book.h"

using namespace kovraplus;
using namespace kovraplus::stream::decode;

namespace {

bool has_null(const boost::json::value& v) {
  if (v.is_null()) return true;
  if (const auto* a = v.if_array()) {
    for (const auto& e : *a) {
      if (has_null(e)) return true;
    }
  }
  if (const auto* o = v.if_object()) {
    for (const auto& m : *o) {
      if (has_null(m.value())) return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  std::string_view data(reinterpret_cast<const char*>(bytes), size);

  boost::json::value v = orderbook_handler(data);
  if (v.is_string()) {
    if (std::string_view(v.get_string().data(), v.get_string().size()) != data) __builtin_trap();
  } else if (v.is_object()) {
    std::string text = json::write(v);
    Result<boost::json::value> back = json::parse(text);
    if (!back) __builtin_trap();
    // A summary without non-finite numbers always reads back.
    if (!has_null(*back) && !read_order_book_data(*back)) __builtin_trap();
  } else {
    __builtin_trap();
  }

  // The same bytes as a list of level texts, split at line feeds.
  std::vector<std::string> texts;
  for (std::string_view line : split_fields(data, '\n')) texts.emplace_back(line);
  auto levels = decode_order_book_levels(texts, 1000);
  if (levels && levels->size() != texts.size()) __builtin_trap();
  if (!levels && levels.error().expected == 0 && levels.error().field.empty()) __builtin_trap();
  return 0;
}
