// The record answers and request records of declarative REST commands. Pulls in the JSON codec:
// include it only in a feature's records.cpp, and instantiate there once per record and shape:
//
//   KOVRAPLUS_REST_RECORD(kovraplus::trading_rules::FraksiResponse)
//   KOVRAPLUS_REST_REQUEST(kovraplus::orders::OrderRequest)
//   KOVRAPLUS_REST_READ(kovraplus::orders::OrderRequest)        (rest::read_request<R>)
//   KOVRAPLUS_REST_CHECKED("Portfolio", kovraplus::portfolio::Portfolio)
//   KOVRAPLUS_REST_HOOK(kovraplus::portfolio::Positions, kovraplus::portfolio::with_gain)
#pragma once

#include "command/answer_json.h"
#include "command/rest.h"
#include "json/json.h"

namespace kovraplus::command::rest {

template <class R>
Answer typed(std::string body) {
  if constexpr (json::detail::holds_views<R>()) {
    // The record's texts are views into the body: the answer, written at its full size at once, is
    // their one copy.
    auto answer = json::decode_viewing<R>(body, [](const R& record) {
      return Answer::value_json(json::encode(record, json::size_bound(record)));
    });
    detail::release(body);
    if (!answer) return detail::undecodable(answer.error().message);
    return std::move(*answer);
  } else {
    auto decoded = json::decode<R>(body);
    detail::release(body);
    if (!decoded) return detail::undecodable(decoded.error().message);
    return json_answer(*decoded);
  }
}

template <class R, Answer (*F)(R&&)>
Answer typed_then(std::string body) {
  auto decoded = json::decode<R>(body);
  detail::release(body);
  if (!decoded) return detail::undecodable(decoded.error().message);
  return F(std::move(*decoded));
}

template <Name N, class R>
Answer checked(std::string body) {
  // Read as the pass-through reads it (a repeated key keeps its last value, members ascending),
  // then the record from that value; a decoding failure is no error here.
  auto parsed = detail::checked_parse(body);
  detail::release(body);
  if (!parsed) return checked_error(parsed.error());
  auto decoded = json::from_value<R>(*parsed);
  if (decoded) return detail::wrapped(N.view(), json::to_value(*decoded));
  return detail::wrapped("Json", std::move(*parsed));
}

template <class R>
bool request_record(std::string_view text, std::string& out) {
  auto decoded = json::decode<R>(text);
  if (!decoded) {
    out = std::move(decoded).error().message;
    return false;
  }
  out = json::encode(*decoded);
  return true;
}

template <class R>
Result<R, api::ApiError> read_request(std::string_view text) {
  auto decoded = json::decode<R>(text);
  if (!decoded) return fail(detail::unreadable_request(decoded.error().message, text.size()));
  return std::move(*decoded);
}

}  // namespace kovraplus::command::rest

#define KOVRAPLUS_REST_RECORD(...) \
  template ::kovraplus::command::Answer kovraplus::command::rest::typed<__VA_ARGS__>(std::string);
#define KOVRAPLUS_REST_REQUEST(...)                                                                  \
  template bool kovraplus::command::rest::request_record<__VA_ARGS__>(std::string_view, std::string&);
#define KOVRAPLUS_REST_READ(...)                                                                   \
  template ::kovraplus::Result<__VA_ARGS__, ::kovraplus::api::ApiError> kovraplus::command::rest::read_request< \
      __VA_ARGS__>(std::string_view);
#define KOVRAPLUS_REST_CHECKED(name, ...) \
  template ::kovraplus::command::Answer kovraplus::command::rest::checked<name, __VA_ARGS__>(std::string);
// The hook is `Answer hook(R&&)`, declared where the feature's endpoints see it.
#define KOVRAPLUS_REST_HOOK(record, hook) \
  template ::kovraplus::command::Answer kovraplus::command::rest::typed_then<record, &hook>(std::string);
