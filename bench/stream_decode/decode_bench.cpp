// Messages and bytes per second, and allocations per message, of each stream decoder, on payloads shaped like the market-data server's:
// a ten-level order book, a compact live-trade batch of 50 lines, a JSON live-trade batch of 20
// trades (filtered and not), a last price, a composite index, and one stock-summary merge.
#include "allocation_counter.h"
#include "benchmark_main.h"
#include "json/json.h"
#include "stream/decode/live_trade.h"
#include "stream/decode/market_updates.h"
#include "stream/decode/order_book.h"
#include "stream/decode/stock_summary.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace kovraplus;
using namespace kovraplus::stream::decode;

// Each level is a quoted text of three numbers joined by #, all derived from the level's index:
// level 2 is "-10#1274#5" on the bid side and "15#982#4" on the offer side.
std::string order_book_payload() {
  std::string bid, offer;
  for (int i = 0; i < 10; ++i) {
    // The comma operator puts both appends under the one if, so neither array starts with a comma,
    // which would make the JSON invalid.
    if (i) bid += ',', offer += ',';
    bid += "\"" + std::to_string(-5 * i) + "#" + std::to_string(1200 + 37 * i) + "#" + std::to_string(3 + i) + "\"";
    offer += "\"" + std::to_string(5 * (i + 1)) + "#" + std::to_string(900 + 41 * i) + "#" + std::to_string(2 + i) + "\"";
  }
  return R"({"source":"mi","msgtype":"orderbookv2","Time":"100512","Stock":"BBCA.RG","bid":[)" + bid +
         R"(],"offer":[)" + offer +
         R"(],"tradefreq":18234,"open":9125,"change":75,"close":9100,"last":9175,"tradevalue":1234567890000,)"
         R"("tradevolumelot":1345678,"high":9200,"low":9100,"avgprice":9161.37,"tradevalueallboard":1334567890000,)"
         R"("tradevolumelotallboard":1445678,"lastlotdone":25,"indicativeprice":{"bestbid":9175,"bestoffer":9200,)"
         R"("openprice":9125,"crosstype":"N","openqty":12000,"bestbidsize":100,"bestoffersize":200},)"
         R"("ARA":11375,"ARB":7750,"sentinelprice":9175,"bid_ind":[],"offer_ind":[]})";
}

std::string compact_live_trade_payload() {
  std::string out;
  for (int i = 0; i < 50; ++i) {
    // The seconds run from 10 to 59, so they keep two digits and the time stays six characters
    // long.
    out += "1005" + std::to_string(10 + i % 50) + "|BBCA|RG|" + std::to_string(9150 + 25 * (i % 4)) + "|" +
           std::to_string(1 + i * 7 % 300) + "|YP|" + (i % 3 ? "CC" : "-") + "|D|F|" +
           std::to_string(25 * (i % 4)) + "|" + (i % 5 ? "0.82" : "0") + "|" + std::to_string(1000000 + i) +
           "|" + (i % 2 ? "B" : "") + "\r\n";
  }
  return out;
}

// Lots are 1 + 7i, so only the first trade, with lot 1, lies under the minimum of 5 that the
// filtered run sets; all times, 10:05:10 to 10:05:29, lie inside its window.
std::string json_live_trade_payload() {
  std::string out = R"({"source":"mi","msgtype":"livetrade","data":[)";
  for (int i = 0; i < 20; ++i) {
    if (i) out += ',';
    out += R"({"Time":"1005)" + std::to_string(10 + i) + R"(","Stock":")" + (i % 2 ? "BBCA" : "TLKM") +
           R"(","Board":"RG","Price":)" + std::to_string(9150 + 25 * (i % 4)) + R"(,"Lot":)" +
           std::to_string(1 + i * 7) + R"(,"Buyer":"YP","Seller":")" + (i % 3 ? "CC" : "-") +
           R"(","BuyerFD":"D","SellerFD":"F","change":25,"changepct":)" + (i % 5 ? "0.27" : "0") +
           R"(,"TradeNo":")" + std::to_string(1000000 + i) + R"(","Action":""})";
  }
  return out + "]}";
}

const char* LAST_PRICE =
    R"({"boardcode":"RG","seccode":"BBCA","last":9175,"change":75,"changepct":0.82,"prev":9100,)"
    R"("lastupdate":"2024-03-01 10:05:12","time":"100512"})";
const char* COMPOSITE =
    R"({"source":"mi","msgtype":"indices","Time":"100512","indices":"composite","open":7250.12,"last":7281.55,)"
    R"("high":7290.01,"low":7240.3,"prev":7245.9,"baseval":1,"marketval":12345678901234,"marketvol":9876543210,)"
    R"("marketfreq":654321,"markettradevalue":8765432109876,"adv":234,"decl":198,"unchg":201,"untd":150})";

// Call before the loop; the returned function reports after it. Allocations include writing the
// event text, which every forwarded message pays.
auto measure(benchmark::State& state, std::size_t payload_bytes) {
  // The allocation count starts here, so payloads and tables must be built before this call to
  // stay out of the result. The returned function holds state by reference and has to run before
  // the benchmark function returns.
  std::size_t before = bench::allocations();
  return [&state, payload_bytes, before] {
    // An item is one whole payload, not one trade: a batch of 50 lines counts once.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    // Bytes are those of the input, not of the event text written: 1000 iterations over a 200-byte
    // payload report 200000.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * payload_bytes));
    bench::report_allocations(state, before);
  };
}

void BM_orderbook_handler(benchmark::State& state) {
  std::string payload = order_book_payload();
  auto done = measure(state, payload.size());
  // DoNotOptimize makes the written text count as used, so the compiler cannot drop the decoding
  // as dead work.
  for (auto _ : state) benchmark::DoNotOptimize(json::write(orderbook_handler(payload)));
  done();
}
// Registration happens during static initialisation, so the benchmark is listed before main
// starts.
BENCHMARK(BM_orderbook_handler);

void BM_live_trade_lines(benchmark::State& state) {
  std::string payload = compact_live_trade_payload();
  auto done = measure(state, payload.size());
  for (auto _ : state) benchmark::DoNotOptimize(json::write(live_trade_rows_value(live_trade_lines(payload, 1))));
  done();
}
BENCHMARK(BM_live_trade_lines);

void BM_live_trade_json(benchmark::State& state) {
  std::string payload = json_live_trade_payload();
  const std::vector<std::string> stocks{"BBCA", "TLKM"};
  Filter filter{.board = FilterBoard::Regular, .minimumLot = 5, .startTime = "09:00", .endTime = "16:00"};
  // A null filter stands for the unfiltered run, so both runs make the same call on the same
  // payload and differ in this pointer alone.
  const Filter* active = state.range(0) ? &filter : nullptr;
  auto done = measure(state, payload.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(json::write(live_trade_rows_value(live_trade_message_rows(payload, 1, active, stocks))));
  }
  done();
}
// Registers two runs, whose argument reaches the function as state.range(0): 0 without the filter,
// 1 with it.
BENCHMARK(BM_live_trade_json)->Arg(0)->Arg(1)->ArgName("filtered");

void BM_last_price_handler(benchmark::State& state) {
  // The length is taken once, outside the timed loop.
  auto done = measure(state, std::string_view(LAST_PRICE).size());
  for (auto _ : state) benchmark::DoNotOptimize(json::write(last_price_handler(LAST_PRICE)));
  done();
}
BENCHMARK(BM_last_price_handler);

void BM_indices_composite_handler(benchmark::State& state) {
  auto done = measure(state, std::string_view(COMPOSITE).size());
  for (auto _ : state) benchmark::DoNotOptimize(json::write(indices_composite_handler(COMPOSITE)));
  done();
}
BENCHMARK(BM_indices_composite_handler);

// One order-book event merged into a 50-row table, which is then written whole.
void BM_stock_summary_merge(benchmark::State& state) {
  std::vector<StockSummaryData> data;
  for (int i = 0; i < 50; ++i) {
    // Rows 0 to 48 are S100 to S148 and the last is BBCA, the stock the order-book payload names,
    // so a search from the front would pass 49 other rows first.
    data.push_back(StockSummaryData{.Stock = i == 49 ? "BBCA" : "S" + std::to_string(100 + i), .prev = 9090,
                                    .high = 9200, .open = 9000, .low = 8900, .last = 9100, .freq = 100,
                                    .value = 1000000, .volume = 1000, .bid = {{9095, 10}}, .offer = {{9105, 12}},
                                    .change = 10, .marketcap = 1e12});
  }
  std::vector<StockSummaryRow> rows = build_stock_summary_rows(data, {});
  // The merge takes the decoder's event text, not the raw payload. It is made before measuring, so
  // the raw decoding is not timed, and the byte rate refers to this event's size.
  std::string event = json::write(orderbook_handler(order_book_payload()));
  auto done = measure(state, event.size());
  for (auto _ : state) {
    // Reading the event back is part of the timed work. The rows carry over between iterations, so
    // from the second on the same book is merged into a table that has already met it.
    std::optional<OrderBookData> book = read_order_book_event(event);
    // The table is written only when the event was read and the merge returned true; otherwise the
    // iteration costs just those steps.
    if (book && merge_order_book_into_rows(rows, *book)) benchmark::DoNotOptimize(json::encode(rows));
  }
  done();
}
BENCHMARK(BM_stock_summary_merge);

}  // namespace

KOVRAPLUS_BENCHMARK_MAIN()
