/*
 * Feeds literal market messages to the handlers and compares the serialised results with the exact
 * text expected. A payload that decodes returns as an object with its keys in ascending byte
 * order; one that does not returns as its own text, which expect_text checks. Comparing text also
 * fixes the number format: 7250 in a floating field is written 7250.0, while an integer field
 * stays 1.
 */
#include "stream/decode/market_updates.h"

#include "json/json.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace kovraplus::stream::decode {
namespace {

std::string out(const boost::json::value& v) { return json::write(v); }

// A payload that does not decode comes back as the same text, as a JSON string.
void expect_text(const std::function<boost::json::value(std::string_view)>& handler, const std::string& payload) {
  boost::json::value v = handler(payload);
  // An ASSERT here leaves only this helper, so a caller's loop goes on to its next payload. It
  // must come before as_string, which needs a value that holds a string.
  ASSERT_TRUE(v.is_string()) << payload << " -> " << out(v);
  EXPECT_EQ(v.as_string(), payload);
}

const char* LAST_PRICE =
    R"({"boardcode":"RG","seccode":"BBCA","last":7250,"change":-25.5,"changepct":-0.35,"prev":7275,)"
    R"("lastupdate":"2024-01-02","time":"10:00:01"})";

TEST(MarketUpdates, LastPriceIsWrittenSortedWithFloatingNumbers) {
  EXPECT_EQ(out(last_price_handler(LAST_PRICE)),
            R"({"boardcode":"RG","change":-25.5,"changepct":-0.35,"last":7250.0,"lastupdate":"2024-01-02",)"
            R"("prev":7275.0,"seccode":"BBCA","time":"10:00:01"})");
  std::string with_envelope = std::string(LAST_PRICE);
  // Position 1 is just after the opening brace. The two added members, one of them nested, are not
  // part of the last-price shape and are dropped.
  with_envelope.insert(1, R"("source":"x","msgtype":{"a":[1,2]},)");
  EXPECT_EQ(out(last_price_handler(with_envelope)), out(last_price_handler(LAST_PRICE)));
}

TEST(MarketUpdates, UndecodableMessagesGoOutAsTheirText) {
  std::string lp = LAST_PRICE;
  // Takes the text by value, so lp stays intact for the next case. The searched text must be
  // present, because replace throws when find gives npos.
  auto replace = [](std::string s, const std::string& from, const std::string& to) {
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  // Covers blank text, valid JSON of the wrong kind, a wrong value type, a key in the wrong case,
  // a repeated key, trailing text, a number beyond the range of double and a message cut in half.
  for (const std::string& bad :
       {std::string(""), std::string("   "), std::string("null"), std::string("42"), std::string("\"quoted\""),
        std::string("true"), replace(lp, "\"last\":7250", "\"last\":\"7250\""), replace(lp, "\"time\"", "\"Time\""),
        replace(lp, "\"last\":7250", "\"last\":7250,\"last\":7250"), lp + "x", lp + "{}", lp + lp,
        replace(lp, "\"last\":7250", "\"last\":1e400"), replace(lp, "\"last\":7250", "\"last\":null"),
        std::string("[\"RG\"]"), std::string("{"), lp.substr(0, lp.size() / 2)}) {
    expect_text(last_price_handler, bad);
  }
  EXPECT_TRUE(last_price_handler(lp + "\n").is_object());
  EXPECT_TRUE(last_price_handler(" \t\r\n" + lp).is_object());
}

TEST(MarketUpdates, IntegerFieldsAreStrict) {
  // ID is the placeholder that with() swaps for a literal. The search is case-sensitive, so it
  // skips the state_id key.
  const std::string base = R"({"state":"open","state_id":ID,"description":"Sesi 1","ntime":93000})";
  auto with = [&](const std::string& id) {
    std::string s = base;
    s.replace(s.find("ID"), 2, id);
    return s;
  };
  EXPECT_EQ(out(trading_session_handler(with("1"))),
            R"({"description":"Sesi 1","ntime":93000,"state":"open","state_id":1})");
  EXPECT_EQ(out(trading_session_handler(with("-9223372036854775808"))),
            R"({"description":"Sesi 1","ntime":93000,"state":"open","state_id":-9223372036854775808})");
  // The lowest signed 64-bit value passes above, and 9223372036854775808, one past the highest, is
  // refused. 1.0 and 1e0 fail because the literal itself has to be an integer, not just its value.
  for (const char* bad : {"1.0", "1e0", "\"1\"", "null", "9223372036854775808", "18446744073709551616",
                          "1e400", "true"}) {
    expect_text(trading_session_handler, with(bad));
  }
}

TEST(MarketUpdates, HalfDayArrayFormEqualsObjectForm) {
  const char* obj = R"({"ops":"o","type":"foreign_net_buy","time":"12:00","desc":"Ünïcode ✓"})";
  // The array form is positional: ops, type, time, desc. It needs exactly four strings, as the
  // refusals below show.
  EXPECT_EQ(out(half_day_recap_handler(R"(["o","foreign_net_buy","12:00","Ünïcode ✓"])")),
            out(half_day_recap_handler(obj)));
  EXPECT_EQ(out(half_day_recap_handler(obj)),
            R"({"desc":"Ünïcode ✓","ops":"o","time":"12:00","type":"foreign_net_buy"})");
  expect_text(half_day_recap_handler, R"(["o","t","12:00"])");
  expect_text(half_day_recap_handler, R"(["o","t","12:00","d","e"])");
  expect_text(half_day_recap_handler, R"(["o","t","12:00",4])");
}

const char* INDEX = R"({"source":"s","msgtype":"idx","Time":"100000","indices":"lq45","open":1,"last":2,)"
                    R"("high":3,"low":0.5,"prev":1.5,"chg":0.5,"chgpct":33.3})";
const char* COMPOSITE =
    R"({"source":"s","msgtype":"idx","Time":"100000","indices":"composite","open":7000,"last":7100,"high":7150,)"
    R"("low":6990,"prev":7050,"baseval":1,"marketval":2,"marketvol":3,"marketfreq":4,"markettradevalue":5,)"
    R"("adv":6,"decl":7,"unchg":8,"untd":9,"chg":50,"chgpct":0.7})";

TEST(MarketUpdates, IndicesAndCompositeHaveTheirOwnShapes) {
  EXPECT_EQ(out(indices_handler(INDEX)),
            R"({"Time":"100000","chg":0.5,"chgpct":33.3,"high":3.0,"indices":"lq45","last":2.0,"low":0.5,)"
            R"("msgtype":"idx","open":1.0,"prev":1.5,"source":"s"})");
  boost::json::value c = indices_composite_handler(COMPOSITE);
  ASSERT_TRUE(c.is_object());
  EXPECT_FALSE(c.as_object().contains("chg"));
  EXPECT_FALSE(c.as_object().contains("chgpct"));
  // The payload has 20 members; leaving out chg and chgpct gives 18.
  EXPECT_EQ(c.as_object().size(), 18u);
  EXPECT_EQ(out(c.as_object().at("untd")), "9");
  EXPECT_EQ(out(c.as_object().at("last")), "7100.0");
  EXPECT_EQ(c.as_object().begin()->key(), "Time");  // capital letters sort first

  // Without chg and chgpct the plain index shape refuses the message, while the composite shape
  // still takes it. INDEX fails the other way, since it has no market totals such as baseval.
  std::string composite_only = COMPOSITE;
  const std::string chg = R"(,"chg":50,"chgpct":0.7)";
  composite_only.replace(composite_only.find(chg), chg.size(), "");
  expect_text(indices_handler, composite_only);
  EXPECT_TRUE(indices_composite_handler(composite_only).is_object());
  expect_text(indices_composite_handler, INDEX);
  std::string lower = INDEX;
  lower.replace(lower.find("\"Time\""), 6, "\"time\"");
  expect_text(indices_handler, lower);
  std::string no_source = INDEX;
  no_source.replace(no_source.find("\"source\":\"s\","), 13, "");
  expect_text(indices_handler, no_source);
}

TEST(MarketUpdates, SplitSmartUpdateRoundTrips) {
  const char* msg =
      R"({"type":"u","order_id":"1","client_id":"c","date":"d","status":"s","stock":"BBCA","price":7250,)"
      R"("volume":100,"side":"B","method":1,"trigger_order_id":"t","trigger_time":"tt","trigger_status":"ts",)"
      R"("input_date":"i","input_user":"iu","split":2,"split_from":1,"split_to":3,"send_volume":50})";
  boost::json::value v = split_smart_update_handler(msg);
  ASSERT_TRUE(v.is_object()) << out(v);
  EXPECT_EQ(v.as_object().size(), 19u);
  EXPECT_EQ(out(v.as_object().at("price")), "7250");
  std::string fraction = msg;
  // Price is an integer in this message, so a fraction makes the whole message undecodable.
  fraction.replace(fraction.find("\"price\":7250"), 12, "\"price\":7250.5");
  expect_text(split_smart_update_handler, fraction);
}

}  // namespace
}  // namespace kovraplus::stream::decode
