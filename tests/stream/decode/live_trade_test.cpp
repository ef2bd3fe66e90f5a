/*
 * Follows live trades from feed text to filtered rows. A bar-separated line is parsed into a raw
 * record, which is then turned into a row with a derived side, percentage and value; a payload of
 * several lines yields rows stamped with the message number. JSON messages lead to the same rows
 * by a second route, and a filter can then drop rows by stock, side, board, ranges, codes and
 * time. The routes differ on failure: a bad line is skipped alone, while a fault anywhere in a
 * JSON message discards all its rows. The sample line, sample record and sample message are
 * fixtures that the tests copy and vary.
 */
#include "stream/decode/live_trade.h"

#include "json/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace kovraplus::stream::decode {
namespace {

// The final bar leaves the thirteenth piece, Action, empty, so a test can set it by appending
// text. The dash in ZZ- belongs to the seller code and goes with the sell results expected below;
// raw_trade() has a plain ZZ and gives a buy.
const std::string LINE = "093001|ABCD|RG|1250|10|XY|ZZ-|D|F|25|2.04|123|";

// A zero changepct makes the row builder derive the percentage, and an empty Action makes it
// derive the action. Tests overwrite single fields to reach the other branches.
RawLiveTradeWsData raw_trade() {
  return RawLiveTradeWsData{.Time = "093001", .Stock = "ABCD", .Board = "RG", .Price = 1000, .Lot = 3,
                            .Buyer = "XY", .Seller = "ZZ", .BuyerFD = "D", .SellerFD = "F", .change = 50,
                            .changepct = 0, .TradeNo = "1", .Action = ""};
}

TEST(ParseLiveTradeLine, ReadsThirteenPiecesInOrder) {
  auto raw = parse_live_trade_line(LINE);
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->Time, "093001");
  EXPECT_EQ(raw->Stock, "ABCD");
  EXPECT_EQ(raw->Board, "RG");
  EXPECT_EQ(raw->Price, 1250);
  EXPECT_EQ(raw->Lot, 10u);
  EXPECT_EQ(raw->Buyer, "XY");
  EXPECT_EQ(raw->Seller, "ZZ-");
  EXPECT_EQ(raw->BuyerFD, "D");
  EXPECT_EQ(raw->SellerFD, "F");
  EXPECT_EQ(raw->change, 25);
  EXPECT_EQ(raw->changepct, 2.04);
  EXPECT_EQ(raw->TradeNo, "123");
  EXPECT_EQ(raw->Action, "");
}

TEST(ParseLiveTradeLine, RefusesWrongCountsAndUnreadableNumbers) {
  struct Case {
    const char* line;
    bool ok;
  };
  // Text pieces may be empty, but the four numeric ones may not, which is why the line holding
  // only zeros and bars passes. Price, change and changepct follow the float grammar, so inf, nan
  // and 1e999 are readable; Lot takes digits with an optional plus, up to 18446744073709551615.
  for (Case c : {Case{"093001|ABCD|RG|1250|10|XY|ZZ-|D|F|25|2.04|123", false},     // 12 pieces
                 {"093001|ABCD|RG|1250|10|XY|ZZ-|D|F|25|2.04|123||", false},        // 14 pieces
                 {"093001|ABCD|RG|1250|-1|XY|ZZ-|D|F|25|2.04|123|", false},         // negative lot
                 {"093001|ABCD|RG|1250|1.5|XY|ZZ-|D|F|25|2.04|123|", false},        // fractional lot
                 {"093001|ABCD|RG||10|XY|ZZ-|D|F|25|2.04|123|", false},             // empty price
                 {"093001|ABCD|RG| 1250|10|XY|ZZ-|D|F|25|2.04|123|", false},        // space beside a bar
                 {"093001|ABCD|RG|1250|18446744073709551616|XY|Z|D|F|25|2|1|", false},
                 {"093001|ABCD|RG|1250|+10|XY|ZZ-|D|F|25|2.04|123|", true},
                 {"093001|ABCD|RG|inf|10|XY|ZZ-|D|F|25|2.04|123|", true},
                 {"093001|ABCD|RG|1e999|10|XY|ZZ-|D|F|nan|-2.04|123|", true},
                 {"|||0|0|||||0|0||", true},
                 {"", false},
                 {"|||||||||||||||||||||||||||||||", false}}) {
    EXPECT_EQ(parse_live_trade_line(c.line).has_value(), c.ok) << c.line;
  }
}

TEST(ParseLiveTradeLine, EveryCutAtABarOrDropOfOneIsRefused) {
  // Removing any one separator leaves 12 pieces; doubling one gives 14.
  for (std::size_t i = 0; i < LINE.size(); ++i) {
    if (LINE[i] != '|') continue;
    std::string fewer = LINE.substr(0, i) + LINE.substr(i + 1);
    std::string more = LINE.substr(0, i) + "|" + LINE.substr(i);
    EXPECT_FALSE(parse_live_trade_line(fewer)) << fewer;
    EXPECT_FALSE(parse_live_trade_line(more)) << more;
  }
}

TEST(BuildLiveTradeRow, MapsTheLineOfTheExample) {
  // Dereferencing without a check relies on LINE being parseable, since reading an empty optional
  // this way is undefined.
  LiveTradeData row = build_live_trade_row(*parse_live_trade_line(LINE));
  // The builder leaves the index empty; live_trade_lines() fills it with the message number.
  EXPECT_FALSE(row.index);
  EXPECT_EQ(row.buysell, "sell");
  EXPECT_EQ(row.action, "SELL");
  EXPECT_EQ(row.changePercent, 2.04);
  // 10 lots * 1250 * 100 = 1250000.
  EXPECT_EQ(row.value, 1250000);
  EXPECT_EQ(row.code, "ABCD");
  EXPECT_EQ(row.sellerCode, "ZZ-");
  EXPECT_EQ(row.sellerType, "F");
  EXPECT_EQ(row.buyerCode, "XY");
  EXPECT_EQ(row.buyerType, "D");

  // An explicit Action replaces the derived word in action, upper-cased, while buysell still comes
  // from the trade itself. The two fields can therefore disagree in form.
  LiveTradeData b = build_live_trade_row(*parse_live_trade_line(LINE + "b"));
  EXPECT_EQ(b.action, "B");
  EXPECT_EQ(b.buysell, "sell");
}

TEST(BuildLiveTradeRow, ActionFallsBackToTheSellerSideAndIsUpperCased) {
  RawLiveTradeWsData raw = raw_trade();
  EXPECT_EQ(build_live_trade_row(raw).action, "BUY");
  EXPECT_EQ(build_live_trade_row(raw).buysell, "buy");
  // Upper-casing can lengthen the text, as ß becomes SS, so converting byte by byte in place would
  // not do.
  raw.Action = "straße";
  EXPECT_EQ(build_live_trade_row(raw).action, "STRASSE");  // full case mapping
  raw.Action = "é";
  EXPECT_EQ(build_live_trade_row(raw).action, "É");
  // The byte 0xFF cannot occur in UTF-8. Such text is still accepted, with the odd byte kept
  // unchanged.
  raw.Action = std::string("a\xFF");  // not UTF-8: ASCII letters only
  EXPECT_EQ(build_live_trade_row(raw).action, std::string("A\xFF"));
}

TEST(BuildLiveTradeRow, ChangePercentIsRoundedToTwoDecimals) {
  struct Case {
    double price, change, changepct, expected;
  };
  // With changepct 0 the percentage comes from change and price: 5 on 200 gives 2.5, and a zero
  // price gives 0 instead of a division. Rounding works on the exact binary value with ties to
  // even: 0.125 is a true tie and goes to 0.12, whereas 2.675 is stored slightly below its decimal
  // form and goes to 2.67. Multiplying by 100 first would lose that difference and give 2.68.
  for (Case c : {Case{200, 5, 0, 2.5}, {0, 5, 0, 0}, {1000, 50, 0, 5}, {1, 1, 1.005, 1.0}, {1, 1, 0.125, 0.12},
                 {1, 1, 0.375, 0.38}, {1, 1, 2.675, 2.67}, {1, 1, -2.345, -2.35}, {3, 1, 0, 33.33}, {1, 1, 1e300, 1e300}}) {
    RawLiveTradeWsData raw = raw_trade();
    raw.Price = c.price;
    raw.change = c.change;
    raw.changepct = c.changepct;
    EXPECT_EQ(build_live_trade_row(raw).changePercent, c.expected)
        << c.price << " " << c.change << " " << c.changepct;
  }
  RawLiveTradeWsData raw = raw_trade();
  // NaN is not equal to 0, so it does not trigger the derivation from change and price.
  raw.changepct = std::numeric_limits<double>::quiet_NaN();  // counts as given
  EXPECT_TRUE(std::isnan(build_live_trade_row(raw).changePercent));
  raw.changepct = 0;
  raw.Price = std::numeric_limits<double>::infinity();
  EXPECT_TRUE(std::isnan(build_live_trade_row(raw).changePercent));
}

TEST(BuildLiveTradeRow, ValueIsLotTimesPriceTimesHundred) {
  RawLiveTradeWsData raw = raw_trade();
  raw.Lot = 3;
  raw.Price = 2.5;
  EXPECT_EQ(build_live_trade_row(raw).value, 750);
  // The largest 64-bit lot must be converted to double before multiplying; integer arithmetic
  // would wrap around.
  raw.Lot = 18446744073709551615u;
  raw.Price = 1;
  EXPECT_EQ(build_live_trade_row(raw).value, 18446744073709551615.0 * 100);
}

TEST(LiveTradeLines, SplitsAtLineFeedsAndSkipsBadLines) {
  std::string good = LINE;
  std::string bad12 = "093001|ABCD|RG|1250|10|XY|ZZ-|D|F|25|2.04|123";
  struct Case {
    std::string payload;
    std::size_t rows;
  };
  // Blank lines give no row, and a line with twelve pieces is dropped without affecting its
  // neighbours: good, bad, good gives 2. White space around a line, including carriage returns and
  // Unicode spaces, does not cost the row.
  for (const Case& c : {Case{"\n\n", 0}, {"", 0}, {good, 1}, {good + "\n", 1}, {good + "\r\n" + good, 2},
                        {good + "\n" + bad12 + "\n" + good, 2}, {good + "\n" + bad12 + "\n" + good + "\n\n", 2},
                        {"  " + good + " \t\r\n", 1}, {"\xC2\xA0" + good + "\xE3\x80\x80", 1},
                        {good + "\r", 1}, {good + "\r\r\n", 1}, {"\r\n\r\n" + good, 1}}) {
    EXPECT_EQ(live_trade_lines(c.payload, 1).size(), c.rows) << c.payload;
  }
}

TEST(LiveTradeLines, StampsTheMessageNumberAndKeepsLineOrder) {
  std::string other = "093002|EFGH|NG|50|1|AA|BB|I|I|0|0|124|S";
  auto rows = live_trade_lines(LINE + "\n" + other, 7);
  // A fatal assertion, because the lines below index into the vector and must not run on a shorter
  // one.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].code, "ABCD");
  EXPECT_EQ(rows[1].code, "EFGH");
  EXPECT_EQ(rows[0].index, 7u);
  // The index numbers the message, not the row, so both rows carry 7.
  EXPECT_EQ(rows[1].index, 7u);
  EXPECT_EQ(rows[1].action, "S");
}

TEST(LiveTradeLines, KeepsUtf8TextFieldsAndWritesNonFiniteAsNull) {
  // An infinite price makes the value infinite too, and a NaN change with changepct 0 makes the
  // percentage NaN. JSON has no notation for these numbers, so all four fields are written as
  // null.
  auto rows = live_trade_lines("093001|ÄBC|RG|inf|1|Bänk|X|D|F|nan|0|1|", 1);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].code, "ÄBC");
  EXPECT_EQ(rows[0].buyerCode, "Bänk");
  std::string text = json::write(live_trade_rows_value(rows));
  // The comparison is on exact text, so it also fixes the alphabetical key order and the form of
  // whole numbers without a fraction.
  EXPECT_EQ(text,
            "[{\"action\":\"BUY\",\"board\":\"RG\",\"buyerCode\":\"Bänk\",\"buyerType\":\"D\",\"buysell\":\"buy\","
            "\"change\":null,\"changePercent\":null,\"code\":\"ÄBC\",\"index\":1,\"lot\":1,\"price\":null,"
            "\"sellerCode\":\"X\",\"sellerType\":\"F\",\"time\":\"093001\",\"tradeNo\":\"1\",\"value\":null}]");
}

TEST(ParseHhmm, ReadsTheFirstFourCharacters) {
  struct Case {
    const char* text;
    std::optional<std::uint64_t> minutes;
  };
  // Two characters for hours and two for minutes are read, and the rest is ignored: 0915 gives 9 *
  // 60 + 15 = 555. Each pair is an unsigned number, so +9+5 gives 545, and there is no clock range
  // check, so 9999 passes. The last literal is split in two because 15 would otherwise be taken
  // into the hex escape.
  for (Case c : {Case{"091530", 555}, {"0915", 555}, {"09:15:30", std::nullopt}, {"091", std::nullopt},
                 {"+9+5", 545}, {"9999", 99 * 60 + 99}, {"abcd", std::nullopt}, {"", std::nullopt},
                 {"09 5", std::nullopt}, {"-915", std::nullopt}, {"\xC3\xA9" "15", std::nullopt}}) {
    EXPECT_EQ(parse_hhmm(c.text), c.minutes) << c.text;
  }
}

TEST(ParseClockTime, SplitsAtTheFirstColon) {
  struct Case {
    const char* text;
    std::optional<std::uint64_t> minutes;
  };
  // Everything after the first colon must be one number, so 09:05:00 fails on 05:00. Each side is
  // limited to 32 bits, but the sum needs 64: 4294967295 * 60 + 4294967295 = 261993004995.
  for (Case c : {Case{"09:05", 545}, {"9:5", 545}, {"+9:+5", 545}, {"09:05:00", std::nullopt},
                 {"0905", std::nullopt}, {":05", std::nullopt}, {"09:", std::nullopt}, {"", std::nullopt},
                 {" 9:05", std::nullopt}, {"4294967295:4294967295", 4294967295ull * 60 + 4294967295ull},
                 {"4294967296:0", std::nullopt}}) {
    EXPECT_EQ(parse_clock_time(c.text), c.minutes) << c.text;
  }
}

// Builds a fresh row for each call and returns it by value, so an edit made by one case cannot
// reach the next. Unedited rows are a BUY of ABCD on board RG, with price 1000 and lot 3.
LiveTradeData row_with(auto&& change) {
  LiveTradeData row = build_live_trade_row(raw_trade());
  change(row);
  return row;
}

TEST(LiveTradeFilter, EachCriterionInTurn) {
  // An empty stock list means no restriction by stock.
  const std::vector<std::string> none;
  auto passes = [&](const LiveTradeData& row, const Filter& f, const std::vector<std::string>& stocks) {
    return live_trade_row_passes_filter(row, f, stocks);
  };
  Filter all;
  LiveTradeData base = build_live_trade_row(raw_trade());
  EXPECT_TRUE(passes(base, all, none));

  // Stocks: exact, case-sensitive.
  EXPECT_FALSE(passes(row_with([](auto& r) { r.code = "abcd"; }), all, {"ABCD"}));
  EXPECT_TRUE(passes(base, all, {"X", "ABCD"}));

  Filter buy{.action = FilterAction::Buy};
  Filter sell{.action = FilterAction::Sell};
  EXPECT_FALSE(passes(row_with([](auto& r) { r.action = "SELL"; }), buy, none));
  // Only action is edited here, so buysell still says buy; the row passing shows that the filter
  // reads action.
  EXPECT_TRUE(passes(row_with([](auto& r) { r.action = "SELL"; }), sell, none));
  // The match is on the full word, so a row whose feed supplied S as its action does not count as
  // a sell.
  EXPECT_FALSE(passes(row_with([](auto& r) { r.action = "S"; }), sell, none));

  Filter regular{.board = FilterBoard::Regular};
  Filter tunai{.board = FilterBoard::Tunai};
  EXPECT_TRUE(passes(base, regular, none));
  EXPECT_FALSE(passes(row_with([](auto& r) { r.board = "rg"; }), regular, none));
  EXPECT_FALSE(passes(row_with([](auto& r) { r.board = "RG "; }), regular, none));
  EXPECT_FALSE(passes(base, tunai, none));
  EXPECT_TRUE(passes(row_with([](auto& r) { r.board = "TN"; }), tunai, none));

  // Both ends of a range are inclusive, so equal ends admit exactly one value. With the ends
  // inverted, each ordinary number fails at least one of them.
  Filter exact{.priceRange = {100, 100}};
  Filter inverted{.priceRange = {100, 50}};
  EXPECT_TRUE(passes(row_with([](auto& r) { r.price = 100; }), exact, none));
  EXPECT_FALSE(passes(row_with([](auto& r) { r.price = 100.5; }), exact, none));
  EXPECT_FALSE(passes(row_with([](auto& r) { r.price = 75; }), inverted, none));
  // NaN compares as neither below the start nor above the end, so it is not rejected.
  EXPECT_TRUE(passes(row_with([](auto& r) { r.price = std::nan(""); }), exact, none));

  // The change of 0.5 lies inside the range and the percentage of 2 lies outside; the row is
  // refused because priceChange is applied to changePercent.
  Filter change{.priceChange = {-1, 1}};
  EXPECT_FALSE(passes(row_with([](auto& r) {
                        r.change = 0.5;
                        r.changePercent = 2;
                      }),
                      change, none));

  Filter lot0{.minimumLot = 0};
  Filter lot10{.minimumLot = 10};
  EXPECT_TRUE(passes(row_with([](auto& r) { r.lot = 0; }), lot0, none));
  EXPECT_FALSE(passes(row_with([](auto& r) { r.lot = 9; }), lot10, none));
  EXPECT_TRUE(passes(row_with([](auto& r) { r.lot = 10; }), lot10, none));

  Filter buyer{.buyerCode = "XY"};
  // A code that is set but empty is still a criterion and matches only an empty code; leaving the
  // field unset is what turns the check off.
  Filter empty_seller{.sellerCode = ""};
  EXPECT_TRUE(passes(base, buyer, none));
  EXPECT_FALSE(passes(row_with([](auto& r) { r.buyerCode = "xy"; }), buyer, none));
  EXPECT_FALSE(passes(base, empty_seller, none));
  EXPECT_TRUE(passes(row_with([](auto& r) { r.sellerCode = ""; }), empty_seller, none));
}

TEST(LiveTradeFilter, TimeWindowIsInclusiveAndLenient) {
  const std::vector<std::string> none;
  Filter window{.startTime = "09:00", .endTime = "10:00"};
  struct Case {
    const char* time;
    bool passes;
  };
  // The window runs from minute 540 to minute 600. Seconds are cut off, so 100059 counts as 600
  // and passes, while 100100 counts as 601 and fails. A row whose time cannot be read is let
  // through.
  for (Case c : {Case{"100059", true}, {"100100", false}, {"085959", false}, {"090000", true}, {"abc", true},
                 {"xx0000", true}, {"", true}}) {
    LiveTradeData row = row_with([&](auto& r) { r.time = c.time; });
    EXPECT_EQ(live_trade_row_passes_filter(row, window, none), c.passes) << c.time;
  }
  // A start without a colon cannot be read, so that bound is dropped while the end still applies.
  Filter no_colon_start{.startTime = "0900", .endTime = "10:00"};
  EXPECT_TRUE(live_trade_row_passes_filter(row_with([](auto& r) { r.time = "080000"; }), no_colon_start, none));
  EXPECT_FALSE(live_trade_row_passes_filter(row_with([](auto& r) { r.time = "100100"; }), no_colon_start, none));
  Filter start_only{.startTime = "09:00"};
  EXPECT_FALSE(live_trade_row_passes_filter(row_with([](auto& r) { r.time = "085959"; }), start_only, none));
}

TEST(LiveTradeFilter, DecodesFromThePageAndRefusesUnknownValues) {
  // Unknown keys such as highlight are ignored, and a null bound decodes the same as an absent
  // one.
  auto f = json::decode<Filter>(
      R"({"action":"sell","board":"tunai","priceRange":{"from":100},"priceChange":{"from":null,"to":2},)"
      R"("minimumLot":5,"startTime":"09:00","highlight":{"x":1}})");
  ASSERT_TRUE(f) << f.error().message;
  EXPECT_EQ(f->action, FilterAction::Sell);
  EXPECT_EQ(f->board, FilterBoard::Tunai);
  EXPECT_EQ(f->priceRange.from, 100);
  EXPECT_FALSE(f->priceRange.to);
  EXPECT_EQ(f->minimumLot, 5u);
  // The text is compared exactly, including the decimal in 100.0 and the None written for unset
  // fields.
  EXPECT_EQ(filter_debug_text(*f),
            "Filter { action: Sell, board: Tunai, price_range: PriceRange { from: Some(100.0), to: None }, "
            "price_change: PriceChange { from: None, to: Some(2.0) }, minimum_lot: Some(5), buyer_code: None, "
            "seller_code: None, start_time: Some(\"09:00\"), end_time: None }");
  std::vector<std::string> stocks{"BBCA", "A\"B"};
  EXPECT_EQ(stocks_debug_text(stocks), "[\"BBCA\", \"A\\\"B\"]");

  // Supplies the two range objects a filter must contain, so that each bad text built with it has
  // a single fault.
  const char* common = R"("priceRange":{},"priceChange":{})";
  // Names are case-sensitive, and a board is given by its filter name, not its feed code. A
  // missing range object, a negative or fractional lot and a repeated key are refused as well.
  for (std::string bad : {std::string(R"({"action":"BUY","board":"all",)") + common + "}",
                          std::string(R"({"action":"all","board":"rg",)") + common + "}",
                          std::string(R"({"action":"all","board":"all","priceRange":{}})"),
                          std::string(R"({"action":"all","board":"all",)") + common + R"(,"minimumLot":-1})",
                          std::string(R"({"action":"all","board":"all",)") + common + R"(,"minimumLot":1.5})",
                          std::string(R"({"action":"all","board":"all","priceRange":{"from":1,"from":2},"priceChange":{}})")}) {
    EXPECT_FALSE(json::decode<Filter>(bad)) << bad;
  }
}

// The second row carries an extra key, which must not prevent it from being read.
const char* JSON_MESSAGE =
    R"({"source":"feed","msgtype":"lt","data":[)"
    R"({"Time":"093001","Stock":"ABCD","Board":"RG","Price":1250,"Lot":10,"Buyer":"XY","Seller":"ZZ-",)"
    R"("BuyerFD":"D","SellerFD":"F","change":25,"changepct":2.04,"TradeNo":"123","Action":""},)"
    R"({"Time":"093002","Stock":"EFGH","Board":"NG","Price":50.5,"Lot":1,"Buyer":"AA","Seller":"BB",)"
    R"("BuyerFD":"I","SellerFD":"I","change":0,"changepct":0,"TradeNo":"124","Action":"b","extra":[1]}]})";

TEST(LiveTradeJsonMessage, MapsEveryRowAndAppliesTheFilter) {
  const std::vector<std::string> none;
  // A null filter pointer keeps both rows.
  auto rows = live_trade_message_rows(JSON_MESSAGE, 3, nullptr, none);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].index, 3u);
  EXPECT_EQ(rows[0].action, "SELL");
  EXPECT_EQ(rows[1].action, "B");
  EXPECT_EQ(rows[1].price, 50.5);

  Filter sell{.action = FilterAction::Sell};
  auto filtered = live_trade_message_rows(JSON_MESSAGE, 3, &sell, none);
  ASSERT_EQ(filtered.size(), 1u);
  EXPECT_EQ(filtered[0].code, "ABCD");
  std::vector<std::string> efgh{"EFGH"};
  Filter all;
  // The stock list applies alongside the filter: with a default filter, only the EFGH row remains.
  EXPECT_EQ(live_trade_message_rows(JSON_MESSAGE, 3, &all, efgh).size(), 1u);
}

TEST(LiveTradeJsonMessage, AnyFaultDiscardsTheWholeMessage) {
  const std::vector<std::string> none;
  std::string good = JSON_MESSAGE;
  // Edits the first match in a fresh copy. The searched text must be present, since
  // std::string::replace throws when given the npos that a failed find returns.
  auto replace = [&](const std::string& from, const std::string& to) {
    std::string s = good;
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  // The comma in the searched lot text matters: without it the first match would be the 10 in the
  // first row. Several of these edits touch only the second row, so an empty result shows that the
  // intact first row is discarded too.
  for (const std::string& bad :
       {replace("\"Lot\":1,", "\"Lot\":12.5,"), replace("\"Lot\":1,", "\"Lot\":-1,"),
        replace("\"Lot\":1,", "\"Lot\":\"1\","), replace("\"Price\":50.5", "\"Price\":null"),
        replace("\"Price\":50.5", "\"Price\":\"50.5\""), replace("\"source\":\"feed\",", ""),
        replace("\"msgtype\":\"lt\"", "\"msgtype\":\"lt\",\"source\":\"x\""), replace("\"Stock\":\"EFGH\"", "\"stock\":\"EFGH\""),
        good + "x", good + "{}", std::string(""), std::string("[]"), std::string("\"text\""),
        replace("\"Lot\":10,", "\"Lot\":18446744073709551616,"), good.substr(0, good.size() / 2)}) {
    EXPECT_TRUE(live_trade_message_rows(bad, 1, nullptr, none).empty()) << bad;
  }
  // White space after the closing brace is allowed, unlike the extra text or second object refused
  // above.
  EXPECT_EQ(live_trade_message_rows(good + " \r\n", 1, nullptr, none).size(), 2u);
}

}  // namespace
}  // namespace kovraplus::stream::decode
