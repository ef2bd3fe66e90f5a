// libFuzzer target for the market and order update handlers: each gives either the payload's own
// text or an object with exactly its record's members, which decodes again to the same object.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "json/json.h"
#include "stream/decode/market_updates.h"

using namespace kovraplus;
using namespace kovraplus::stream::decode;

namespace {

template <class T>
void check(boost::json::value (*handler)(std::string_view), std::string_view data, std::size_t members) {
  boost::json::value v = handler(data);
  if (v.is_string()) {
    if (std::string_view(v.get_string().data(), v.get_string().size()) != data) __builtin_trap();
    return;
  }
  if (!v.is_object() || v.get_object().size() != members) __builtin_trap();
  std::string text = json::write(v);
  Result<T> again = json::decode<T>(text);
  if (!again) __builtin_trap();
  if (json::write(handler(text)) != text) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  std::string_view data(reinterpret_cast<const char*>(bytes), size);
  check<HalfDayNotificationData>(half_day_recap_handler, data, 4);
  check<OrderListSmartUpdateData>(split_smart_update_handler, data, 19);
  check<TradingSessionData>(trading_session_handler, data, 4);
  check<IndicesCompositeData>(indices_composite_handler, data, 18);
  check<IndicesData>(indices_handler, data, 11);
  check<LastPriceData>(last_price_handler, data, 8);
  return 0;
}
