// libFuzzer target for the live-trade decoders: the compact text form, the JSON form with a filter
// read from the same bytes, and the time readers. Every row that comes out is filtered and written.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"
#include "json/json.h"
#include "stream/decode/live_trade.h"

using namespace kovraplus;
using namespace kovraplus::stream::decode;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  std::string_view data(reinterpret_cast<const char*>(bytes), size);

  std::size_t lines = 1;
  for (char c : data) lines += c == '\n';
  std::vector<LiveTradeData> rows = live_trade_lines(data, 7);
  if (rows.size() > lines) __builtin_trap();
  for (const LiveTradeData& row : rows) {
    if (row.index != 7u) __builtin_trap();
    if (row.buysell != "buy" && row.buysell != "sell") __builtin_trap();
  }

  // A filter from the first line, when it decodes; the rest as a JSON-form message.
  std::size_t cut = data.find('\n');
  Result<Filter> filter = json::decode<Filter>(data.substr(0, cut));
  std::string_view rest = cut == std::string_view::npos ? std::string_view() : data.substr(cut + 1);
  const std::vector<std::string> stocks{"ABCD", ""};
  std::vector<LiveTradeData> json_rows =
      live_trade_message_rows(rest, 1, filter ? &*filter : nullptr, filter ? stocks : std::vector<std::string>{});
  if (filter) {
    (void)filter_debug_text(*filter);
    for (const LiveTradeData& row : json_rows) {
      if (!live_trade_row_passes_filter(row, *filter, stocks)) __builtin_trap();
    }
    for (const LiveTradeData& row : rows) (void)live_trade_row_passes_filter(row, *filter, stocks);
  }
  // The forwarder hands over valid UTF-8 only; then every written batch is valid JSON.
  for (const auto* list : {&rows, &json_rows}) {
    if (text::is_valid_utf8(data) && !json::parse(json::write(live_trade_rows_value(*list)))) __builtin_trap();
  }

  auto hhmm = parse_hhmm(data);
  if (hhmm && *hhmm > 99 * 60 + 99) __builtin_trap();
  (void)parse_clock_time(data);
  return 0;
}
