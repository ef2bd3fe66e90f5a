/*
 * Turns market and order update payloads into event values. Each handler only picks the record
 * type and leaves decoding and writing back to record_or_text, so they share no state and can be
 * called in any order.
 */
#include "stream/decode/market_updates.h"

#include "json/json.h"
#include "stream/decode/event_value.h"

namespace kovraplus::stream::decode {

namespace {

template <class T>
boost::json::value record_or_text(std::string_view payload) {
  Result<T> record = json::decode<T>(payload);
  // The decode error is dropped here, so a caller recognises a failed read only by getting a
  // string. The value copies the text and doesn't depend on the payload afterwards.
  if (!record) return boost::json::value(boost::json::string_view(payload.data(), payload.size()));
  return to_event_value(*record);
}

}  // namespace

boost::json::value half_day_recap_handler(std::string_view payload) {
  return record_or_text<HalfDayNotificationData>(payload);
}

boost::json::value split_smart_update_handler(std::string_view payload) {
  return record_or_text<OrderListSmartUpdateData>(payload);
}

boost::json::value trading_session_handler(std::string_view payload) {
  return record_or_text<TradingSessionData>(payload);
}

boost::json::value indices_composite_handler(std::string_view payload) {
  return record_or_text<IndicesCompositeData>(payload);
}

boost::json::value indices_handler(std::string_view payload) { return record_or_text<IndicesData>(payload); }

boost::json::value last_price_handler(std::string_view payload) {
  return record_or_text<LastPriceData>(payload);
}

}  // namespace kovraplus::stream::decode
