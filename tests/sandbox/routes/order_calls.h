// What the order and order-list route tests share: a signed-in user's calls with their answers as
// JSON, the order bodies the client sends, and a market that has run for an hour.
#pragma once

#include <boost/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>

#include "market/simulator.h"
#include "routes/fixture.h"

namespace kovraplus::sandbox::route_tests {

namespace mk = kovraplus::sandbox::market;

// A signed-in user's calls to one gateway, and the answers as JSON.
class Caller : public UserCalls {
 public:
  using UserCalls::UserCalls;

  // The 200 answer's JSON.
  boost::json::value call(const char* method, const std::string& target, const boost::json::value& body = nullptr) const {
    const HttpsReply reply = raw(method, target, body.is_null() ? std::string() : json::write(body));
    EXPECT_EQ(reply.status, 200) << method << " " << target << ": " << reply.body;
    auto value = json::parse(reply.body);
    EXPECT_TRUE(value) << reply.body;
    return value ? *value : boost::json::value();
  }
  boost::json::value post(const std::string& target, const boost::json::value& body) const {
    return call("POST", target, body);
  }
  // The account's active orders.
  boost::json::array active(const std::string& account) const {
    auto list = call("GET", "/kp-order-stock/v4/active/" + account);
    return list.is_object() && list.as_object().at("data").is_array() ? list.as_object().at("data").as_array()
                                                                      : boost::json::array{};
  }
};

inline const boost::json::object& obj(const boost::json::value& v) {
  static const boost::json::object none;
  return v.is_object() ? v.as_object() : none;
}
inline const boost::json::value& at(const boost::json::value& v, std::string_view key) {
  static const boost::json::value none;
  const auto* found = obj(v).if_contains(key);
  return found ? *found : none;
}

inline boost::json::object order_body(const char* side, const std::string& account, const char* stock, std::int64_t price,
                               std::int64_t shares, const char* ref) {
  return {{"buySell", side},   {"clOrderRef", ref},  {"clientCode", account}, {"insvtType", "I"},
          {"ordPrice", price}, {"ordQty", shares},   {"orderPeriod", 0},      {"slPrice", 0},
          {"stockCode", stock}, {"stopLimit", "0"},  {"timeInForce", "0"},    {"split", nullptr}};
}

inline boost::json::object advanced_body(const char* side, const std::string& account, const char* stock, std::int64_t opr,
                                  std::int64_t trigger, std::int64_t price, const char* ref) {
  return {{"additionalCondition", nullptr}, {"additionalValue", nullptr}, {"advType", 2},
          {"buySell", side},                {"clOrderRef", ref},          {"clientCode", account},
          {"opr", opr},                     {"ordPrice", price},          {"ordQty", 100},
          {"ordType", 0},                   {"stockCode", stock},         {"triggerVal", trigger},
          {"validUntil", 0},                {"timeInForce", "1"}};
}

// The market after an hour of session 1 from a fixed seed: last prices and books on every side.
inline mk::Market running_market(mk::Tick& tick) {
  mk::Market market(mk::built_in_listings());
  mk::Rng rng(11);
  for (int i = 0; i < 400; ++i) tick = market.step({0, mk::OPEN_PIN + i}, rng);
  return market;
}

}  // namespace kovraplus::sandbox::route_tests
