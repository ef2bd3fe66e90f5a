/*
 * Checks the path of an order-book message from text to summary and back. Level texts such as
 * "5#10#3" are split and added to a base price, the handler builds a summary object from the two
 * sides, and read_order_book_data turns that object back into a struct. Failures have two sizes: a
 * bad level text empties its own side, while a message of the wrong shape comes back whole as its
 * text. message() builds the good payload that the handler tests vary.
 */
#include "stream/decode/order_book.h"

#include "json/json.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

namespace kovraplus::stream::decode {
namespace {

using Texts = std::optional<std::vector<std::string>>;

TEST(DecodeOrderBookLevels, AddsTheBaseAndKeepsOrder) {
  // A level text holds a price change, a lot and a queue. The change is added to the base, so -5
  // with base 1000 gives 995. Unlike in a JSON number, 1e400 is accepted here and becomes
  // infinity.
  auto levels = decode_order_book_levels(Texts{{"-5#100#3", "0#4#1", "1e400#0#0"}}, 1000);
  ASSERT_TRUE(levels);
  ASSERT_EQ(levels->size(), 3u);
  EXPECT_EQ((*levels)[0], (RawOrderBookEntry{995, 100, 3}));
  EXPECT_EQ((*levels)[1], (RawOrderBookEntry{1000, 4, 1}));
  EXPECT_TRUE(std::isinf((*levels)[2].price));
  // An absent list and an empty one both succeed with no levels, so neither counts as an error.
  EXPECT_TRUE(decode_order_book_levels(std::nullopt, 5)->empty());
  EXPECT_TRUE(decode_order_book_levels(Texts{std::vector<std::string>{}}, 5)->empty());
}

TEST(DecodeOrderBookLevels, TheFirstBadTextFailsTheList) {
  struct Case {
    std::vector<std::string> texts;
    // Number of pieces the failing text splits into at '#': "5#100" gives 2, an empty text 1 and
    // "###" 4. A count other than 3 is reported before the pieces are read as numbers.
    std::size_t found;  // 0: a number fault
    const char* field;
  };
  // Two cases begin with a good text, to show that a later bad one fails the list as a whole.
  // Number parsing is strict: an empty piece, a leading space and a hexadecimal form are all
  // refused.
  for (const Case& c : {Case{{"5#100"}, 2, ""}, {{"5#1#1#1"}, 4, ""}, {{""}, 1, ""}, {{"###"}, 4, ""},
                        {{"1#1#1", "x#1#1"}, 0, "changes"}, {{"1#x#1"}, 0, "lot"}, {{"1#1#"}, 0, "queue"},
                        {{"1#1# 1"}, 0, "queue"}, {{"0x1#1#1"}, 0, "changes"}, {{"1#1#1", "2#2"}, 2, ""}}) {
    auto r = decode_order_book_levels(Texts{c.texts}, 0);
    ASSERT_FALSE(r) << c.texts.back();
    if (c.found != 0) {
      EXPECT_EQ(r.error().expected, 3u);
      EXPECT_EQ(r.error().found, c.found);
    } else {
      EXPECT_EQ(r.error().field, c.field);
      EXPECT_EQ(r.error().reason, "invalid float literal");
    }
  }
}

// extra is pasted just before the closing brace, so it has to be empty or start with a comma.
// Passing one without sentinelprice also removes the base of 1000, and prices are then the bare
// changes.
std::string message(const std::string& extra = R"(,"sentinelprice":1000)",
                    const std::string& bid = R"(["5#10#3","0#4#1"])",
                    const std::string& offer = R"(["10#2#1"])") {
  return R"({"source":"s","msgtype":"ob","Time":"093000","Stock":"ABCD.RG","bid":)" + bid +
         R"(,"offer":)" + offer +
         R"(,"tradefreq":12,"open":990,"change":50,"close":1000,"last":1050,"tradevalue":5e6,)"
         R"("tradevolumelot":300,"high":1060,"low":980,"avgprice":1001.5,"tradevalueallboard":1,)"
         R"("tradevolumelotallboard":1,"lastlotdone":1,"indicativeprice":{"bestbid":1,"bestoffer":2,)"
         R"("openprice":1003,"crosstype":"x","openqty":40},"ARA":1250,"ARB":750)" +
         extra + "}";
}

boost::json::object summary_of(const std::string& payload) {
  boost::json::value v = orderbook_handler(payload);
  // EXPECT is used because ASSERT cannot leave a function that returns a value. On failure the
  // empty object makes the caller's at() throw.
  EXPECT_TRUE(v.is_object()) << payload;
  return v.is_object() ? v.get_object() : boost::json::object{};
}

// to_number takes integer and floating JSON numbers alike, so the checks don't depend on which
// kind the handler stored.
double num(const boost::json::object& o, const char* key) { return o.at(key).to_number<double>(); }

TEST(OrderBookHandler, BuildsTheSummary) {
  boost::json::object s = summary_of(message(R"(,"sentinelprice":1000,"bid_ind":[{"price":990,"lot":7,"queue":2}])"));
  EXPECT_EQ(s.at("secCode"), "ABCD");
  EXPECT_EQ(s.at("boardCode"), "RG");
  // The first level is the best one: base 1000 plus 5 is 1005, with lot 10. The total adds both
  // levels and the indicative lot, 10 + 4 + 7 = 21. changePct is change over close, 50 / 1000 *
  // 100 = 5.
  EXPECT_EQ(num(s, "bestBidPrice"), 1005);
  EXPECT_EQ(num(s, "bestBidQuantity"), 10);
  EXPECT_EQ(num(s, "totalBidQuantity"), 21);
  EXPECT_EQ(num(s, "bestOfferPrice"), 1010);
  EXPECT_EQ(num(s, "totalOfferQuantity"), 2);
  EXPECT_EQ(num(s, "changePct"), 5);
  EXPECT_EQ(num(s, "iep"), 1003);
  EXPECT_EQ(num(s, "iev"), 40);
  EXPECT_EQ(num(s, "ara"), 1250);
  EXPECT_EQ(num(s, "arb"), 750);
  EXPECT_EQ(num(s, "tradeValue"), 5e6);
  EXPECT_EQ(json::write(s.at("buyOrderBook")),
            R"([{"messageType":"Buy","orderType":"B","price":1005.0,"quantity":10.0,"queue":3.0,"volumePct":0.0},)"
            R"({"messageType":"Buy","orderType":"B","price":1000.0,"quantity":4.0,"queue":1.0,"volumePct":0.0}])");
  EXPECT_EQ(json::write(s.at("sellOrderBook")),
            R"([{"messageType":"Sell","orderType":"S","price":1010.0,"quantity":2.0,"queue":1.0,"volumePct":0.0}])");
  EXPECT_EQ(json::write(s.at("buyIndicativeOB")), R"([{"lot":7.0,"price":990.0,"queue":2.0}])");
  EXPECT_FALSE(s.contains("sellIndicativeOB"));
  EXPECT_FALSE(s.contains("marketcap"));
  auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                 std::chrono::system_clock::now().time_since_epoch()).count();
  // time is the local receive time in whole milliseconds, not the message's own "093000", so it is
  // compared with the clock within a minute.
  EXPECT_NEAR(num(s, "time"), static_cast<double>(now), 60000);
  EXPECT_EQ(num(s, "time"), std::floor(num(s, "time")));

  // Members in ascending byte order, at every level.
  std::vector<std::string> keys;
  for (const auto& m : s) keys.emplace_back(m.key());
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end())) << json::write(s);
  EXPECT_EQ(keys.front(), "ara");
  EXPECT_EQ(keys.size(), 27u);  // neither marketcap nor sellIndicativeOB
}

TEST(OrderBookHandler, BaseAndIndicativeListsDefaultToNothing) {
  // With no base, or a null one, the base is 0 and the best bid is the bare change of 5. A null or
  // empty indicative list leaves its key out of the summary.
  for (const char* extra : {"", R"(,"sentinelprice":null,"bid_ind":null,"offer_ind":[])"}) {
    boost::json::object s = summary_of(message(extra));
    EXPECT_EQ(num(s, "bestBidPrice"), 5) << extra;
    EXPECT_FALSE(s.contains("buyIndicativeOB")) << extra;
    EXPECT_FALSE(s.contains("sellIndicativeOB")) << extra;
  }
}

TEST(OrderBookHandler, ABadLevelEmptiesOnlyItsSide) {
  const std::string ind = R"(,"bid_ind":[{"price":990,"lot":7,"queue":2}])";
  // In the third case a good level stands before the bad one and is dropped with it. The
  // indicative lot is still counted, which is why the total is 7 and not 0. The offer side keeps
  // its price, 0 + 10 = 10.
  for (const char* bid : {R"(["5#10"])", R"(["5#x#1"])", R"(["5#10#3","1#1#1#1"])", "[]"}) {
    boost::json::object s = summary_of(message(ind, bid));
    EXPECT_TRUE(s.at("buyOrderBook").as_array().empty()) << bid;
    EXPECT_EQ(num(s, "bestBidPrice"), 0) << bid;
    EXPECT_EQ(num(s, "bestBidQuantity"), 0) << bid;
    EXPECT_EQ(num(s, "totalBidQuantity"), 7) << bid;
    EXPECT_EQ(num(s, "bestOfferPrice"), 10) << bid;
  }
}

TEST(OrderBookHandler, NonFiniteNumbersAreWrittenAsNull) {
  // The level parser accepts "nan", and JSON has no form for it, so it is written as null. A lot
  // that is not a number also spreads into the total and the best quantity.
  std::string p = json::write(summary_of(message("", R"(["nan#10#1"])")));
  EXPECT_NE(p.find(R"("bestBidPrice":null)"), std::string::npos) << p;
  EXPECT_NE(p.find(R"("orderType":"B","price":null,"quantity":10.0)"), std::string::npos) << p;
  std::string q = json::write(summary_of(message("", R"(["5#nan#1"])")));
  EXPECT_NE(q.find(R"("price":5.0,"quantity":null)"), std::string::npos) << q;
  EXPECT_NE(q.find(R"("totalBidQuantity":null)"), std::string::npos) << q;
  EXPECT_NE(q.find(R"("bestBidQuantity":null)"), std::string::npos) << q;
}

TEST(OrderBookHandler, StockSplitsAtTheFirstDot) {
  struct Case {
    const char* stock;
    const char* sec;
    const char* board;
  };
  // Later dots stay in the board, as in "RG.X". With no dot the board is empty, and with a leading
  // dot the code is.
  for (Case c : {Case{"ABCD.RG", "ABCD", "RG"}, {"ABCD", "ABCD", ""}, {"ABCD.RG.X", "ABCD", "RG.X"},
                 {".RG", "", "RG"}, {"ÄBÇ.TN", "ÄBÇ", "TN"}}) {
    std::string m = message();
    m.replace(m.find("ABCD.RG"), 7, c.stock);
    boost::json::object s = summary_of(m);
    EXPECT_EQ(s.at("secCode"), c.sec);
    EXPECT_EQ(s.at("boardCode"), c.board);
  }
}

TEST(OrderBookHandler, CloseZeroGivesZeroChangePct) {
  std::string m = message();
  // A change of 50 over a close of 0 would be infinite; the result is 0 instead.
  m.replace(m.find("\"close\":1000"), 12, "\"close\":0");
  EXPECT_EQ(num(summary_of(m), "changePct"), 0);
}

TEST(OrderBookHandler, UndecodableMessagesGoOutAsTheirText) {
  std::string good = message();
  auto replace = [&](const std::string& from, const std::string& to) {
    std::string s = good;
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  // A level that is a number, [10], refuses the whole message, while a malformed level string
  // would only empty its side. The indicativeprice case makes that member null and moves its old
  // content under an unknown key.
  for (const std::string& bad : {replace("\"Stock\"", "\"stock\""), replace("\"lastlotdone\":1,", ""),
                                 replace("\"open\":990", "\"open\":\"990\""), replace("\"open\":990", "\"open\":null"),
                                 replace("\"indicativeprice\":{", "\"indicativeprice\":null,\"x\":{"),
                                 replace("\"ARA\":1250", "\"ARA\":1250,\"ARA\":1"), good + "x", good + good,
                                 replace("\"open\":990", "\"open\":1e400"), std::string(""), std::string("null"),
                                 replace("[\"10#2#1\"]", "[10]"), good.substr(0, good.size() - 1)}) {
    boost::json::value v = orderbook_handler(bad);
    ASSERT_TRUE(v.is_string()) << bad;
    EXPECT_EQ(v.as_string(), bad);
    EXPECT_TRUE(orderbook_expand_handler(bad).is_string());
  }
  EXPECT_TRUE(orderbook_handler(good + "\r\n\t ").is_object());
}

TEST(ReadOrderBookData, ReadsWhatTheHandlersWrite) {
  boost::json::value v = orderbook_handler(message(R"(,"bid_ind":[{"price":990,"lot":7,"queue":2}])"));
  // The value goes through text and back, so this also shows that the written number format can be
  // read.
  auto back = read_order_book_data(json::parse(json::write(v)).value());
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(back->secCode, "ABCD");
  EXPECT_EQ(back->bestBidQuantity, 10);
  ASSERT_TRUE(back->buyOrderBook);
  EXPECT_EQ(back->buyOrderBook->size(), 2u);
  EXPECT_FALSE(back->buyOrderBook->front().lotChange);
  ASSERT_TRUE(back->buyIndicativeOB);
  EXPECT_FALSE(back->sellIndicativeOB);
  EXPECT_FALSE(back->marketcap);
}

TEST(ReadOrderBookData, RequiresTheSummaryFields) {
  boost::json::object s = summary_of(message());
  auto without = [&](const char* key) {
    boost::json::object o = s;
    o.erase(key);
    return boost::json::value(o);
  };
  // The scalar fields are required and the lists and marketcap are optional, where null counts the
  // same as absent. A summary that was written with a null price can therefore not be read back.
  EXPECT_FALSE(read_order_book_data(without("time")));
  EXPECT_FALSE(read_order_book_data(without("secCode")));
  EXPECT_TRUE(read_order_book_data(without("buyOrderBook")));
  boost::json::object nulls = s;
  nulls["marketcap"] = nullptr;
  nulls["buyOrderBook"] = nullptr;
  EXPECT_TRUE(read_order_book_data(nulls));
  boost::json::object bad = s;
  bad["last"] = nullptr;  // a non-finite number written as null
  EXPECT_FALSE(read_order_book_data(bad));
  EXPECT_FALSE(read_order_book_data(boost::json::array{}));
  EXPECT_FALSE(read_order_book_data(boost::json::value("text")));
}

}  // namespace
}  // namespace kovraplus::stream::decode
