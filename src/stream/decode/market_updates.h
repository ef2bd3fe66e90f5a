// Market and order update messages: half-day recap notices, split (smart) order updates, trading
// session states, indices and last prices. Each handler reads its record from an object or from an
// array of the fields in record order and writes it back as an object with its members in sorted
// order; a message that does not read goes out as its own text, as a JSON string. Pure; any thread.
#pragma once

#include <boost/describe/class.hpp>
#include <boost/json/value.hpp>

#include <cstdint>
#include <string>
#include <string_view>

namespace kovraplus::stream::decode {

struct HalfDayNotificationData {
  std::string ops;
  std::string type;
  std::string time;
  std::string desc;
};
BOOST_DESCRIBE_STRUCT(HalfDayNotificationData, (), (ops, type, time, desc))

struct OrderListSmartUpdateData {
  std::string type;
  std::string order_id;
  std::string client_id;
  std::string date;
  std::string status;
  std::string stock;
  std::int64_t price = 0;
  std::int64_t volume = 0;
  std::string side;
  std::int64_t method = 0;
  std::string trigger_order_id;
  std::string trigger_time;
  std::string trigger_status;
  std::string input_date;
  std::string input_user;
  std::int64_t split = 0;
  std::int64_t split_from = 0;
  std::int64_t split_to = 0;
  std::int64_t send_volume = 0;
};
BOOST_DESCRIBE_STRUCT(OrderListSmartUpdateData, (),
                      (type, order_id, client_id, date, status, stock, price, volume, side, method,
                       trigger_order_id, trigger_time, trigger_status, input_date, input_user, split,
                       split_from, split_to, send_volume))

struct TradingSessionData {
  std::string state;
  std::int64_t state_id = 0;
  std::string description;
  std::int64_t ntime = 0;
};
BOOST_DESCRIBE_STRUCT(TradingSessionData, (), (state, state_id, description, ntime))

// "source" and "msgtype" are the stream envelope's keys, carried beside the index values.
struct IndicesData {
  std::string source;
  std::string msgtype;
  std::string Time;
  std::string indices;
  double open = 0;
  double last = 0;
  double high = 0;
  double low = 0;
  double prev = 0;
  double chg = 0;
  double chgpct = 0;
};
BOOST_DESCRIBE_STRUCT(IndicesData, (),
                      (source, msgtype, Time, indices, open, last, high, low, prev, chg, chgpct))

struct IndicesCompositeData {
  std::string source;
  std::string msgtype;
  std::string Time;
  std::string indices;
  double open = 0;
  double last = 0;
  double high = 0;
  double low = 0;
  double prev = 0;
  std::int64_t baseval = 0;
  std::int64_t marketval = 0;
  std::int64_t marketvol = 0;
  std::int64_t marketfreq = 0;
  std::int64_t markettradevalue = 0;
  std::int64_t adv = 0;
  std::int64_t decl = 0;
  std::int64_t unchg = 0;
  std::int64_t untd = 0;
};
BOOST_DESCRIBE_STRUCT(IndicesCompositeData, (),
                      (source, msgtype, Time, indices, open, last, high, low, prev, baseval, marketval,
                       marketvol, marketfreq, markettradevalue, adv, decl, unchg, untd))

struct LastPriceData {
  std::string boardcode;
  std::string seccode;
  double last = 0;
  double change = 0;
  double changepct = 0;
  double prev = 0;
  std::string lastupdate;
  std::string time;
};
BOOST_DESCRIBE_STRUCT(LastPriceData, (), (boardcode, seccode, last, change, changepct, prev, lastupdate, time))

boost::json::value half_day_recap_handler(std::string_view payload);
boost::json::value split_smart_update_handler(std::string_view payload);
boost::json::value trading_session_handler(std::string_view payload);
// For the index named exactly "composite"; indices_handler for every other index.
boost::json::value indices_composite_handler(std::string_view payload);
boost::json::value indices_handler(std::string_view payload);
boost::json::value last_price_handler(std::string_view payload);

}  // namespace kovraplus::stream::decode
