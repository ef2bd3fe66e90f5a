// What each message does: the display decisions (trade-done switch, kinds, the date in the body),
// the refresh and device events, the stored and announced notice, and the id kept as received.
#include "features/push/message_handling.h"

#include "push_fixture.h"
#include "runtime/runtime.h"

namespace kovraplus::push::testing {
namespace {

using std::chrono::day;
using std::chrono::month;
using std::chrono::year;
using std::chrono::year_month_day;

// Fixed, so that the date cases don't depend on the day the tests run. Bodies write it day first:
// 05-03-2024 is the fifth of March.
const year_month_day TODAY{year(2024), month(3), day(5)};

// The data argument is pasted in as raw JSON, which lets a case pass an object or a bare string.
// Title and body land between quotes without escaping, so a quote or backslash in them would break
// the payload.
std::string message(const std::string& data, const std::string& title, const std::string& body) {
  return R"({"data":)" + data + R"(,"from":"12345678901","priority":"high","notification":{"title":")" + title +
         R"(","body":")" + body + R"("},"fcmMessageId":"m1"})";
}

// Rows are filled by position, and the four flags share a type: swapping two still compiles and
// silently changes the case.
struct DisplayCase {
  const char* name;
  std::string payload;
  // The only flag that is an input; the three after it are expected results.
  bool switch_on;
  bool shown;
  bool refreshed;
  bool trusted_device;
};

TEST(PushDisplayRules, EachKindIsShownAndRefreshedByItsRule) {
  // Showing and refreshing are decided apart. With the switch off, "Trade Done" in the title hides
  // the notice but still refreshes; in the body alone it refreshes without hiding. A missing type
  // hides the notice, while a null type does not. A day-month-year date in the body must equal
  // today: 06-03-2024 hides, and so does the impossible 31-02-2024. 5-3-2024 and 105-03-2024 don't
  // count as dates, so those notices are shown. The device event needs the code as the text "304",
  // not the number.
  const DisplayCase cases[] = {
      {"an order notice", message(R"({"type":"ORDER"})", "Order Matched", "BBCA 1 lot"), true, true, false, false},
      {"trade done, switch on", message(R"({"type":"ORDER"})", "Trade Done", "BBCA"), true, true, true, false},
      {"trade done, switch off", message(R"({"type":"ORDER"})", "Trade Done", "BBCA"), false, false, true, false},
      {"trade done only in the body", message(R"({"type":"ORDER"})", "Order", "Trade Done BBCA"), false, true, true, false},
      {"a cancelled order", message(R"({"type":"CANCEL_ORDER_FAK"})", "Cancel", "x"), true, false, true, false},
      {"picks", message(R"({"type":"KOVRA_PICKS"})", "Picks", "x"), true, false, false, false},
      {"picks with trade done", message(R"({"type":"KOVRA_PICKS"})", "Picks", "Trade Done"), true, false, true, false},
      {"no type", message(R"({"kind":"ORDER"})", "Trade Done", "x"), true, false, false, false},
      {"data not an object", message(R"("ORDER")", "Order", "x"), true, false, false, false},
      {"a null type", message(R"({"type":null})", "Order", "x"), true, true, false, false},
      {"a type of another case", message(R"({"type":"cancel_order_fak"})", "Order", "x"), true, true, false, false},
      {"device verdict", message(R"({"type":"TRUSTED_DEVICE","code":"304","action":"approve"})", "Device", "x"), true,
       true, false, true},
      {"device code as a number", message(R"({"type":"TRUSTED_DEVICE","code":304})", "Device", "x"), true, true, false,
       false},
      {"another device code", message(R"({"type":"TRUSTED_DEVICE","code":"305"})", "Device", "x"), true, true, false,
       false},
      {"today's date", message(R"({"type":"ORDER"})", "Order", "until 05-03-2024 only"), true, true, false, false},
      {"another date", message(R"({"type":"ORDER"})", "Order", "until 06-03-2024"), true, false, false, false},
      {"no such day", message(R"({"type":"ORDER"})", "Order", "31-02-2024"), true, false, false, false},
      {"short date", message(R"({"type":"ORDER"})", "Order", "5-3-2024"), true, true, false, false},
      {"date in a longer number", message(R"({"type":"ORDER"})", "Order", "105-03-2024"), true, true, false, false},
      {"the first date decides", message(R"({"type":"ORDER"})", "Order", "05-03-2024 to 06-03-2024"), true, true,
       false, false},
  };
  for (const DisplayCase& c : cases) {
    auto decoded = decode_push_message(c.payload);
    // Even data that is a bare string has to decode; the rules, not the decoder, turn it away.
    // Stopping here also protects the dereferences below.
    ASSERT_TRUE(decoded) << c.name << ": " << decoded.error().message;
    EXPECT_EQ(shows_on_desktop(*decoded, c.switch_on, TODAY), c.shown) << c.name;
    // Takes the payload text as well as the decoded message, so both must come from the same case.
    EXPECT_EQ(refreshes_lists(*decoded, c.payload), c.refreshed) << c.name;
    EXPECT_EQ(announces_trusted_device(*decoded), c.trusted_device) << c.name;
  }
}

TEST(PushDisplayRules, AMessageLackingAMemberNamesTheFirstMissingOne) {
  // An empty data object is accepted, so the first row fails on `from`. A null there is a
  // different error from an absent member: it reports the type. The last row is an array one
  // element short.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"data":{},"priority":"p","notification":{"title":"t","body":"b"},"fcmMessageId":"m"})", "missing field `from`"},
      {R"({"data":{},"from":"f","priority":"p","fcmMessageId":"m"})", "missing field `notification`"},
      {R"({"data":{},"from":null,"priority":"p","notification":{"title":"t","body":"b"},"fcmMessageId":"m"})",
       "invalid type"},
      {R"([{},"f","p",{"title":"t","body":"b"}])", ""},
  };
  for (const auto& [payload, error] : cases) {
    auto decoded = decode_push_message(payload);
    ASSERT_FALSE(decoded) << payload;
    EXPECT_NE(decoded.error().message.find(error), std::string::npos) << decoded.error().message;
  }
  // The same message is accepted as an array when all five members stand in order, and the nested
  // notification may be an array too.
  EXPECT_TRUE(decode_push_message(R"([{"type":"X"},"f","p",["t","b"],"m"])"));
}

using MessageHandlingTest = PushFeatureTest;

TEST_F(MessageHandlingTest, ATradeIsStoredAnnouncedAndRefreshesTheListsInOrder) {
  const std::string payload = message(R"({"type":"ORDER"})", "Trade Done", "BBCA 1 lot at 9,000");
  handle_push_message(*app, payload, "0:1%_a");
  // Waits for both results, because the announcement and the saved id needn't land together.
  ASSERT_TRUE(pump_until([&] { return events_named("NewNotification") == 1 && row("persistent_id") == "0:1%_a"; }));
  const std::vector<PageEvent> refresh{{"RefreshStockPos", "null"}, {"RefreshOrderList", "null"},
                                       {"RefreshOrderListFast", "null"}};
  // The announcement is filtered out, so its place among the refresh events is left open while
  // their own order, and that each comes once, is checked.
  std::vector<PageEvent> seen;
  for (const auto& e : events()) {
    if (e.name != "NewNotification") seen.push_back(e);
  }
  EXPECT_EQ(seen, refresh);
  EXPECT_EQ(notices(), (std::vector<std::pair<std::string, std::string>>{{"Trade Done", "BBCA 1 lot at 9,000"}}));
}

TEST_F(MessageHandlingTest, ADeviceVerdictCarriesTheWholeData) {
  // Passing no id is what the last check relies on: no row may be written for it.
  handle_push_message(*app, message(R"({"type":"TRUSTED_DEVICE","code":"304","action":"approve"})", "Device", "ok"),
                      std::nullopt);
  ASSERT_TRUE(pump_until([&] { return events_named("RefreshTrustedDevice") == 1 && events_named("NewNotification") == 1; }));
  for (const auto& e : events()) {
    if (e.name == "RefreshTrustedDevice") {
      // Exact text of the data member alone, key order included, without the title or body around
      // it.
      EXPECT_EQ(e.payload, R"({"type":"TRUSTED_DEVICE","code":"304","action":"approve"})");
    }
  }
  EXPECT_EQ(events_named("RefreshOrderList"), 0u);
  EXPECT_FALSE(row("persistent_id"));
}

TEST_F(MessageHandlingTest, APayloadThatDoesNotDecodeKeepsItsIdAndDoesNothingElse) {
  kovraplus::test::LogCapture log("kovraplus::firestore_sync");
  // Decoded, this would be a trade that refreshes the lists; only `from` is absent, so the silence
  // checked below comes from the failed decode.
  handle_push_message(*app, R"({"data":{"type":"ORDER"},"priority":"p","notification":{"title":"Trade Done","body":"b"},"fcmMessageId":"m"})",
                      "0:2");
  ASSERT_TRUE(pump_until([&] { return row("persistent_id") == "0:2"; }));
  // Delivers events still queued once the id is saved; otherwise the emptiness checks could pass
  // too early.
  headless->backend().pump();
  EXPECT_TRUE(events().empty());
  EXPECT_TRUE(notices().empty());
  bool named = false;
  for (const auto& line : log.lines()) named |= line.find("missing field `from`") != std::string::npos;
  EXPECT_TRUE(named) << ::testing::PrintToString(log.lines());
}

TEST_F(MessageHandlingTest, TheTradeDoneSwitchIsOnOnlyForExactlyOne) {
  // The case without a row must stay first, since later rounds write the row and none removes it.
  // No row means on; otherwise only "1" does, with no trimming (" 1" is off) and no reading of
  // "true".
  const std::pair<std::optional<std::string>, bool> cases[] = {
      {std::nullopt, true}, {"1", true}, {"0", false}, {"true", false}, {" 1", false}, {"", false}};
  for (const auto& [content, on] : cases) {
    if (content) set_row("notification_trade_done", *content);
    auto got = runtime::block_on(check_trade_done_setting(*app));
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, on) << content.value_or("(no row)");
  }
}

}  // namespace
}  // namespace kovraplus::push::testing
