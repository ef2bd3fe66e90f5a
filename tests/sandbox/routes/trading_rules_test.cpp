// The trading rules' routes: the stock list, the price steps, the trade status and session, and
// the stock notations, in the records the client decodes.
#include "routes/fixture.h"

namespace {

using namespace kovraplus::sandbox::route_tests;

// The body is split twice by hand, into lines at '\n' and into fields at '|', so an empty field
// keeps its position and the checks below can go by index.
TEST_F(SandboxRoutes, StockInitServesTheListedStocksAsLines) {
  const HttpsReply reply = send("GET", STOCK_INIT, {bearer(app_token())});
  ASSERT_EQ(reply.status, 200) << reply.body;
  // rfind with position 0 can match only at the start, so this is a prefix test: a charset after
  // "text/plain" passes.
  EXPECT_EQ(reply.content_type.rfind("text/plain", 0), 0u) << reply.content_type;
  ASSERT_FALSE(reply.body.empty());
  EXPECT_NE(reply.body.back(), '\n');  // no empty last line

  std::vector<std::string> codes;
  std::size_t start = 0;
  // The last line sets start to size + 1, which ends the loop. After a closing newline start would
  // equal size and give one more, empty line, which fails the field count.
  while (start <= reply.body.size()) {
    // When no newline is left, find returns npos, and min turns that into the end of the body.
    const auto end = std::min(reply.body.find('\n', start), reply.body.size());
    const std::string line = reply.body.substr(start, end - start);
    std::vector<std::string> fields;
    std::size_t from = 0;
    for (;;) {
      const auto bar = line.find('|', from);
      // On the last field bar is npos; the length is then larger than what is left, and substr
      // stops at the end of the line.
      fields.push_back(line.substr(from, bar - from));
      if (bar == std::string::npos) break;
      from = bar + 1;
    }
    SCOPED_TRACE(line);
    // Must stop the test here, since the checks below read fields up to index 10.
    ASSERT_GE(fields.size(), 17u);
    codes.push_back(fields[0]);
    for (std::size_t flag : {4, 5, 10}) EXPECT_TRUE(fields[flag] == "Y" || fields[flag] == "N");
    EXPECT_EQ(fields[9], "100");           // lot size
    EXPECT_GT(std::stod(fields[8]), 0.0);  // reference price
    start = end + 1;
  }
  EXPECT_GE(codes.size(), 30u);
  for (const char* code : {"BBCA", "BBRI", "TLKM", "ASII"}) {
    EXPECT_EQ(std::count(codes.begin(), codes.end(), code), 1) << code;
  }
}

TEST_F(SandboxRoutes, PriceStepsCoverEveryPriceFromOneWithAStepEach) {
  const std::string token = bearer(app_token());
  const HttpsReply fraksi = send("GET", FRAKSI, {token});
  ASSERT_EQ(fraksi.status, 200) << fraksi.body;
  auto bands = json::decode<trading_rules::FraksiResponse>(fraksi.body);
  ASSERT_TRUE(bands) << bands.error().message;
  ASSERT_FALSE(bands->data.empty());
  EXPECT_EQ(bands->length, static_cast<std::int64_t>(bands->data.size()));
  // The bands cover the prices from 1 up without a gap, each with its step.
  std::int64_t next = 1;
  // next is the first price not yet covered: a band ending at 200 accepts only 201 as the next
  // start, so a gap, an overlap or a wrong order fails.
  for (const auto& band : bands->data) {
    EXPECT_EQ(band.minPrice, next);
    ASSERT_TRUE(band.maxPrice && band.fraction);
    EXPECT_GT(*band.fraction, 0);
    next = *band.maxPrice + 1;
  }
}

TEST_F(SandboxRoutes, TradingRulesAnswerInTheClientsRecords) {
  const std::string token = bearer(app_token());
  const HttpsReply status = send("GET", "/kp-equity-mi/v3/marketinfo/tradeStatus", {token});
  ASSERT_EQ(status.status, 200) << status.body;
  auto trade_status = json::decode<trading_rules::TradeStatusResponse>(status.body);
  ASSERT_TRUE(trade_status) << trade_status.error().message;
  ASSERT_TRUE(trade_status->time && trade_status->status && trade_status->active);
  // Ten characters of date, one space and eight of time make 19; only the length is checked.
  EXPECT_EQ(trade_status->time->size(), 19u) << *trade_status->time;  // "YYYY-MM-DD HH:MM:SS"

  // With a "type" pair the same path gives the trading session the page reads `state` and `ntime` of.
  const HttpsReply session = send("GET", "/kp-equity-mi/v3/marketinfo/tradeStatus?type=tradingsession", {token});
  ASSERT_EQ(session.status, 200) << session.body;
  auto trading_session = json::decode<trading_rules::TradingSessionResponse>(session.body);
  ASSERT_TRUE(trading_session) << trading_session.error().message << ": " << session.body;
  EXPECT_FALSE(trading_session->state.empty());
  EXPECT_GE(trading_session->ntime, 0);
  EXPECT_LT(trading_session->ntime, 240000);

  struct Case {
    const char* query;
    std::vector<std::string> keys;
  } cases[] = {
      {"?notation=&stock=BBCA", {}},
      {"?notation=&stock=NOPE", {}},
      {"?notation=&stock=WSKT", {"M", "E"}},
      {"?notation=E&stock=WSKT", {"E"}},
      {"?notation=&stock=BREN", {"X"}},
  };
  // The keys are compared as a list, so their order counts: WSKT must give M before E, and
  // notation=E leaves E alone. BBCA and NOPE both answer 200 with an empty list.
  for (const Case& c : cases) {
    const HttpsReply reply = send("GET", std::string("/kp-stock-util/v1/stocknotation") + c.query, {token});
    ASSERT_EQ(reply.status, 200) << reply.body;
    auto notation = json::decode<trading_rules::StockNotationResponse>(reply.body);
    ASSERT_TRUE(notation) << notation.error().message;
    std::vector<std::string> keys;
    for (const auto& entry : notation->description) {
      keys.push_back(entry.key);
      EXPECT_FALSE(entry.description.empty());
    }
    EXPECT_EQ(keys, c.keys) << c.query;
  }
  EXPECT_EQ(send("GET", "/kp-stock-util/v1/stocknotation?notation=&stock=BBCA").status, 401);
}

}  // namespace
