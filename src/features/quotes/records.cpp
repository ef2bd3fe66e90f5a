// The JSON mapping of the feature's records, compiled once here, and the readers of the two
// plain-text answers the feature looks into.
#include "features/quotes/records.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <limits>
#include <optional>

#include "command/answer_json.h"
#include "command/rest_record.h"
#include "common/text.h"

namespace kovraplus::quotes {

namespace {

// Calls `each` with every piece of `text` between the separators, empty ones included.
template <class F>
void for_each_piece(std::string_view text, char separator, F&& each) {
  for (;;) {
    const std::size_t at = text.find(separator);
    each(text.substr(0, at));
    if (at == std::string_view::npos) return;
    text.remove_prefix(at + 1);
  }
}

// An optional "+" or "-", then one or more decimal digits and nothing else, within 64 bits.
bool read_signed(std::string_view text, std::int64_t& out) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return false;
  // Accumulated as a negative number, whose range holds the smallest value.
  std::int64_t value = 0;
  constexpr std::int64_t MIN = std::numeric_limits<std::int64_t>::min();
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    const int digit = c - '0';
    if (value < (MIN + digit) / 10) return false;
    value = value * 10 - digit;
  }
  if (!negative) {
    if (value == MIN) return false;
    value = -value;
  }
  out = value;
  return true;
}

template <class R>
command::Answer sorted_answer(R&& answer) {
  json::sort_members_within(answer);
  return command::json_answer(answer);
}

struct Tag {
  std::string_view text;
  std::size_t table;
};
constexpr std::array<Tag, 4> TAGS = {{{"B:", 0}, {"S:", 1}, {"PRE:", 2}, {"POST:", 3}}};

}  // namespace

TradeBookPairs parse_trade_book_pairs(std::string_view body) {
  TradeBookPairs out;
  for_each_piece(body, '|', [&out](std::string_view item) {
    item = text::trim_white_space(item);
    if (item.empty()) return;
    std::array<std::int64_t, 3> fields{};
    std::size_t count = 0;
    bool ok = true;
    for_each_piece(item, '#', [&](std::string_view field) {
      if (!ok) return;
      if (count >= fields.size() || !read_signed(field, fields[count])) ok = false;
      ++count;
    });
    if (!ok || count != fields.size()) return;
    out.push_back({fields[0], fields[1], fields[2]});
  });
  // By price, the later item of a price last; then only that one stays.
  std::stable_sort(out.begin(), out.end(), [](const TradeBookPair& a, const TradeBookPair& b) { return a.price < b.price; });
  auto kept = out.begin();
  for (auto it = out.begin(); it != out.end(); ++it) {
    if (std::next(it) != out.end() && std::next(it)->price == it->price) continue;
    *kept++ = *it;
  }
  out.erase(kept, out.end());
  return out;
}

TradeBookPriceResponse trade_book_by_price(std::string_view text) {
  std::array<TradeBookPairs, 4> tables;  // buy, sell, pre-opening, post-trading
  for_each_piece(text, '-', [&tables](std::string_view segment) {
    for (const Tag& tag : TAGS) {
      if (segment.starts_with(tag.text)) {
        tables[tag.table] = parse_trade_book_pairs(segment.substr(tag.text.size()));
        return;
      }
    }
  });

  // The four ascending tables walked together from their ends: highest price first.
  std::array<std::size_t, 4> left{};
  std::size_t most = 0;
  for (std::size_t i = 0; i < tables.size(); ++i) {
    left[i] = tables[i].size();
    most += tables[i].size();
  }
  TradeBookPriceResponse out;
  out.histories.reserve(most);
  SummaryPrice& sum = out.summary;
  for (;;) {
    std::optional<std::int64_t> price;
    for (std::size_t i = 0; i < tables.size(); ++i) {
      if (left[i] > 0 && (!price || tables[i][left[i] - 1].price > *price)) price = tables[i][left[i] - 1].price;
    }
    if (!price) break;
    std::array<TradeBookPair, 4> at{};
    for (std::size_t i = 0; i < tables.size(); ++i) {
      if (left[i] > 0 && tables[i][left[i] - 1].price == *price) at[i] = tables[i][--left[i]];
    }
    const auto& [buy, sell, pre, post] = at;
    HistoryPrice row{.price = *price,
                     .totalLot = (buy.volume + sell.volume + pre.volume + post.volume) / 100,
                     .totalFreq = buy.frequency + sell.frequency + pre.frequency + post.frequency,
                     .buyLot = buy.volume / 100,
                     .sellLot = sell.volume / 100,
                     .buyFreq = buy.frequency,
                     .sellFreq = sell.frequency,
                     .preLot = pre.volume / 100,
                     .preFreq = pre.frequency,
                     .postLot = post.volume / 100,
                     .postFreq = post.frequency};
    sum.totalLot += row.totalLot;
    sum.totalFreq += row.totalFreq;
    sum.totalBuyLot += row.buyLot;
    sum.totalSellLot += row.sellLot;
    sum.totalBuyFreq += row.buyFreq;
    sum.totalSellFreq += row.sellFreq;
    sum.totalPreLot += row.preLot;
    sum.totalPreFreq += row.preFreq;
    sum.totalPostLot += row.postLot;
    sum.totalPostFreq += row.postFreq;
    out.histories.push_back(row);
  }
  return out;
}

std::vector<std::string> suspended_codes(std::string_view text) {
  constexpr std::string_view SUFFIX = "-RG";
  std::vector<std::string> out;
  // The piece after the last line feed is a line only when it holds something; trimming drops
  // the carriage return before a line feed with the other white space.
  if (text.ends_with('\n')) text.remove_suffix(1);
  if (text.empty()) return out;
  for_each_piece(text, '\n', [&out, SUFFIX](std::string_view line) {
    line = text::trim_white_space(line);
    if (!line.ends_with(SUFFIX)) return;
    std::string code(line.substr(0, line.size() - SUFFIX.size()));
    if (std::find(out.begin(), out.end(), code) == out.end()) out.push_back(std::move(code));
  });
  return out;
}

command::Answer latest_price_answer(LatestStockPriceResponse&& answer) {
  return sorted_answer(std::move(answer));
}

command::Answer live_trade_answer(LiveTradeResponse&& answer) {
  return sorted_answer(std::move(answer));
}

command::Answer order_book_answer(OrderBookResponse&& answer) {
  return sorted_answer(std::move(answer));
}

command::Answer trade_book_price_answer(std::string body) {
  const TradeBookPriceResponse book = trade_book_by_price(body);
  // A row writes about 200 bytes.
  return command::Answer::value_json(json::encode(book, 256 * (book.histories.size() + 1)));
}

command::Answer suspended_list_answer(std::string body) {
  return command::json_answer(suspended_codes(body));
}

}  // namespace kovraplus::quotes

KOVRAPLUS_REST_HOOK(kovraplus::quotes::LatestStockPriceResponse, kovraplus::quotes::latest_price_answer)
KOVRAPLUS_REST_HOOK(kovraplus::quotes::LiveTradeResponse, kovraplus::quotes::live_trade_answer)
KOVRAPLUS_REST_HOOK(kovraplus::quotes::OrderBookResponse, kovraplus::quotes::order_book_answer)
KOVRAPLUS_REST_RECORD(kovraplus::quotes::MiniPriceResponse)
KOVRAPLUS_REST_RECORD(kovraplus::quotes::TradeBookTimeResponse)
KOVRAPLUS_REST_RECORD(kovraplus::quotes::TradeBookChartResponse)
