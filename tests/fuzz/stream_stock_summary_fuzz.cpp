// libFuzzer target for the stock-summary rows: a list answer and an order-book event read from the
// bytes are built into rows and merged; conversions saturate, nothing else changes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"
#include "json/json.h"
#include "stream/decode/stock_summary.h"

using namespace kovraplus;
using namespace kovraplus::stream::decode;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  std::string_view data(reinterpret_cast<const char*>(bytes), size);
  std::size_t cut = data.find('\n');
  std::string_view list = data.substr(0, cut);
  std::string_view event = cut == std::string_view::npos ? std::string_view() : data.substr(cut + 1);

  StockMasterMap names;
  for (std::string_view piece : {list.substr(0, 8), list.substr(0, 3)}) {
    names[std::string(piece)] = StockMasterNames{"n", split_notation_codes(list)};
  }
  Result<std::vector<StockSummaryData>> data_rows = json::decode<std::vector<StockSummaryData>>(list);
  std::vector<StockSummaryRow> rows =
      data_rows ? build_stock_summary_rows(*data_rows, names) : std::vector<StockSummaryRow>{};
  if (data_rows && rows.size() != data_rows->size()) __builtin_trap();

  std::optional<OrderBookData> book = read_order_book_event(event);
  if (book) {
    std::vector<StockSummaryRow> before = rows;
    bool merged = merge_order_book_into_rows(rows, *book);
    std::size_t changed = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      // Compared as written: an undefined percentage is not equal to itself.
      if (json::encode(rows[i]) != json::encode(before[i])) {
        ++changed;
        if (rows[i].stockCode != before[i].stockCode || rows[i].prev != before[i].prev) __builtin_trap();
      }
    }
    if (changed > 1 || (!merged && changed != 0)) __builtin_trap();
  }
  std::string text = json::encode(rows);
  if (text::is_valid_utf8(data) && !json::parse(text)) __builtin_trap();
  return 0;
}
