// The market publishes on exactly the subjects the client subscribes to, for every listed stock.
#include <gtest/gtest.h>

#include "market/feed.h"
#include "stream/feeds.h"
#include "stream/live_trade_relay.h"

namespace {

using namespace kovraplus::sandbox::market;
namespace client = kovraplus::stream;

TEST(MarketSubjects, AreTheClientsSubjects) {
  for (const Listing& listing : built_in_listings()) {
    SCOPED_TRACE(listing.code);
    ASSERT_EQ(listing.board, "RG");  // the client derives the cash board from the code, not from a field
    EXPECT_EQ(board_subject(ORDERBOOK_PREFIX, listing), client::board_subject(client::ORDERBOOK_PREFIX, listing.code));
    EXPECT_EQ(board_subject(ORDERBOOK_ALL_PREFIX, listing),
              client::board_subject(client::ORDERBOOK_EXPAND_PREFIX, listing.code));
    EXPECT_EQ(board_subject(LASTPRICE_PREFIX, listing), client::board_subject(client::LASTPRICE_PREFIX, listing.code));
  }
  EXPECT_EQ(LIVE_TRADE_SUBJECT, client::LIVE_TRADE_SUBJECT);
  EXPECT_EQ(LIVE_TRADE_LINES_SUBJECT, client::LIVE_TRADE_COMPRESSED_SUBJECT);
}

}  // namespace
