// Declarative REST commands: a command that is one REST call is one descriptor and one row.
//
//   // endpoints.h of the feature
//   inline constexpr rest::Endpoint GET_TRADE_LIST_STOCK{
//       .service = api::ApiService::OrderStockV3,
//       .path = "list/tradebyperiod/{clientCode}",
//       .query = {{"dateFrom"}, {"dateTo"}, {"limit"}, {"page"}},
//       .answer = rest::untyped};
//   // commands.cpp of the feature
//   REST("get_trade_list_stock", GET_TRADE_LIST_STOCK, Arg<string>{"clientCode"}, Arg<string>{"dateFrom"},
//        Arg<string>{"dateTo"}, Arg<std::int64_t>{"limit"}, Arg<std::int64_t>{"page"}),
//
// The row's arguments are read as for any row; one generic body (rest.cpp) builds the path, the
// query and the body from them, sends the call through the request path of api/sender.h (the
// gateway's headers with the descriptor's own over them, built once per try; stall gate, 401
// renewal with one resend identical but for the renewed tokens, 403 event, the error value) and shapes the answer. The compiler checks that every slot
// and pair names an argument of the row.
//
// Path template: literal text with slots "{key}" or "{key:encoder}":
//   segment (default)  percent-encoding, unreserved bytes kept, "." and ".." escaped: one segment
//   alnum              every byte but ASCII letters and digits percent-encoded
//   form               application/x-www-form-urlencoded (blank as "+")
//   query              percent-encoding, unreserved bytes kept: one value of a query in path text
// A fixed query may stand in the path text ("rpcoms?x=0"); query pairs are appended after it.
// Integers go into slots in decimal.
//
// Query pairs: the sender sorts them by name (byte order, a later pair replacing an earlier one)
// and form-encodes them; numbers as JSON writes them; an absent optional argument sends no pair,
// or the pair's `absent` text when it names one (with `skip_empty`, an empty text sends none either); a pair with a `fixed` text takes no argument;
// a JSON argument that is null, an array or an object fails the call before anything is sent.
//
// Bodies (`body`): none (Content-Length: 0); record (the listed arguments as one object, in list
// order, an absent optional as null, or left out with `omit_absent`; "member=argument" where the
// wire name is not the argument's; "member='text'" for a fixed text); sorted (one JSON argument,
// object keys ascending); json_text
// (one text argument read strictly as the record R of `parse = request_record<R>`: a text that does
// not fit answers {"message":"Unable to process JSON request"}, sends nothing, and logs the
// reader's message without the values it quotes, and the text's length, never the text); given
// (the body record a command's function builds from list or record arguments, sent with
// execute(app, e, body)).
//
// Argument types a REST row takes: text, bool, 8-, 32- and 64-bit integers, double, optionals of
// those, a list of texts (a JSON array in a body; no slot or pair) and boost::json::value.
//
// Answers (the `answer` member; plain text answers also set `via = Via::plain`):
//   untyped          any JSON, object keys re-sorted ascending, a repeated key keeping its last value
//   plain_text       the body text as a JSON string (send_plain_request: any status)
//   typed<R>         decoded as the record R and written again (KOVRAPLUS_REST_RECORD(R)); a record
//                    whose texts are std::string_view (a layout of megabytes) is written while they
//                    view the body, so the answer is their only copy
//   typed_then<R, F> decoded as R, then Answer F(R&&): for the few that join or compute
//   checked<N, R>    {"N": record}, or {"Json": raw} when R does not fit, or
//                    {"Json": {"error": "Error: <diagnostic>"}} when the body is no JSON; with
//                    `.failure = rest::checked_error` a failed call answers that form too: never fails
// An undecodable 200 answer is the error value "Struct Deserialization error" (api/response.h).
//
// Only light headers here: feature files include this, their records and nothing heavy.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "api/client.h"
#include "api/error.h"
#include "api/environment.h"
#include "api/method.h"
#include "command/answer.h"
#include "command/args.h"
#include "framework/app.h"

namespace kovraplus::command::rest {

using Method = api::http::Method;

// send_api_request (status mapping, renewal, decoding) or send_plain_request (any status's text).
enum class Via : std::uint8_t { api, plain };

// A query pair: the name on the wire and the argument that gives the value (the name by default),
// or a fixed text that needs no argument; `absent`: the text sent when the optional argument is
// absent. Plain pointers, so that the unused entries of a descriptor's lists are constants too.
struct QueryPair {
  const char* name = nullptr;
  const char* arg = nullptr;
  const char* fixed = nullptr;
  const char* absent = nullptr;
  bool skip_empty = false;  // an empty text counts as absent
  constexpr std::string_view argument() const { return arg ? arg : name; }
};

enum class BodyKind : std::uint8_t {
  none,       // no body, Content-Length: 0
  record,     // an object of the named arguments, in the listed order (absent optional: null)
  sorted,     // the one named JSON argument, object keys re-sorted ascending
  json_text,  // the one named text argument read strictly as a record (parse) and written again
  given,      // encoded by the command's function: execute(app, e, body)
};

// Reads a request text as the body's record: the record's JSON, or the reader's message.
using ParseBodyFn = bool (*)(std::string_view text, std::string& out);

struct Body {
  BodyKind kind = BodyKind::none;
  const char* args[16] = {};  // null ends the list
  ParseBodyFn parse = nullptr;              // json_text: request_record<R>
  bool omit_absent = false;                 // record: an absent optional argument is left out
};

// One entry of a record body: "key" (the argument under its own name), "member=key", or
// "member='text'" (a fixed text that takes no argument).
struct BodyMember {
  std::string_view name;
  std::string_view argument;
  bool fixed = false;  // argument is the text itself
};
constexpr BodyMember body_member(std::string_view entry) {
  const auto equals = entry.find('=');
  if (equals == std::string_view::npos) return {entry, entry};
  const std::string_view value = entry.substr(equals + 1);
  if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'')
    return {entry.substr(0, equals), value.substr(1, value.size() - 2), true};
  return {entry.substr(0, equals), value};
}

struct Header {
  const char* name = nullptr;
  const char* value = nullptr;
};

// What the generic body does with a 200 body (or, for Via::plain, any body).
using ShapeFn = Answer (*)(std::string body);
// What it answers for a failed call; none: the error value rejects the call.
using FailureFn = Answer (*)(const api::ApiError& error);

struct Endpoint {
  api::ApiService service = api::ApiService::StockUtilV1;
  Method method = Method::get;
  std::string_view path;
  QueryPair query[16] = {};  // a pair without a name ends the list
  Body body{};
  ShapeFn answer = nullptr;
  FailureFn failure = nullptr;
  Via via = Via::api;
  std::chrono::milliseconds timeout{0};  // 0: the request path's default (the plain path keeps its own)
  Header headers[4] = {};                // over the gateway's set, on every try; null ends the list
  bool user_token = true;                // the accessToken header
};

// ---- answers ----
Answer untyped(std::string body);
Answer plain_text(std::string body);
// Defined in command/rest_record.h; instantiated by KOVRAPLUS_REST_RECORD(R) and
// KOVRAPLUS_REST_REQUEST(R) in the feature's records.cpp.
template <class R>
Answer typed(std::string body);
template <class R, Answer (*F)(R&&)>
Answer typed_then(std::string body);
template <std::size_t N>
struct Name {
  char text[N]{};
  constexpr Name(const char (&s)[N]) {
    for (std::size_t i = 0; i < N; ++i) text[i] = s[i];
  }
  constexpr std::string_view view() const { return {text, N - 1}; }
};
template <Name N, class R>
Answer checked(std::string body);
template <class R>
bool request_record(std::string_view text, std::string& out);
// The request text read strictly as R, or the error value of an unreadable text (logged as json_text
// bodies log it). For a function that looks into the request before it picks its call.
template <class R>
Result<R, api::ApiError> read_request(std::string_view text);
// The checked wrap's answer to a failed call: {"Json": {"error": "Error: <diagnostic>"}}, never a
// rejection. The descriptor of a checked command names it as its `failure`.
Answer checked_error(const api::ApiError& error);

namespace detail {
// Frees a body once it has been read, so that a large answer is not held twice while it is written
// again for the page.
inline void release(std::string& body) {
  std::string().swap(body);
}
// The error value of an undecodable 200 answer; logs the reader's message.
Answer undecodable(std::string_view reader_message);
// The error value of a request text that does not read as its record; logs the reader's message
// (its quoted values left out) and the text's length: the text may hold what the user typed.
api::ApiError unreadable_request(std::string_view reader_message, std::size_t text_length);
// {"<name>": value}
Answer wrapped(std::string_view name, boost::json::value value);
// The body as the untyped sender reads it, with the members of its objects ascending; the error
// value of an undecodable answer when it is no JSON.
Result<boost::json::value, api::ApiError> checked_parse(const std::string& body);
}  // namespace detail

// ---- the generic body ----

// One argument as the generic body sees it.
using Value = std::variant<std::monostate, std::string_view, std::int64_t, double, bool, const boost::json::value*,
                           const std::vector<std::string>*>;

inline Value value_of(const std::string& v) {
  return std::string_view(v);
}
inline Value value_of(bool v) {
  return v;
}
inline Value value_of(double v) {
  return v;
}
inline Value value_of(std::int64_t v) {
  return v;
}
inline Value value_of(std::int32_t v) {
  return std::int64_t{v};
}
inline Value value_of(std::uint32_t v) {
  return std::int64_t{v};
}
inline Value value_of(std::uint8_t v) {
  return std::int64_t{v};
}
inline Value value_of(const boost::json::value& v) {
  return &v;
}
inline Value value_of(const std::vector<std::string>& v) {
  return &v;
}
template <class T>
Value value_of(const std::optional<T>& v) {
  return v ? value_of(*v) : Value{};
}

// The path, query pairs and body of one call, or the error value that ends it before anything is
// sent.
struct RequestParts {
  std::string path;
  std::optional<api::QueryPairs> query;
  std::optional<std::string> body;
};
Result<RequestParts, api::ApiError> request_parts(const Endpoint& e, std::span<const ArgInfo> args,
                                                  std::span<const Value> values);

// Builds the call and sends it: the body to shape, or the error value. For callers that need the
// call itself rather than the page's answer.
asio::awaitable<Result<std::string, api::ApiError>> send(framework::App app, const Endpoint& e,
                                                        std::span<const ArgInfo> args = {},
                                                        std::span<const Value> values = {});

// The same for a descriptor whose body is `given`: the path has no slots, the body is the caller's
// encoded record.
asio::awaitable<Result<std::string, api::ApiError>> send(framework::App app, const Endpoint& e, std::string body);

// send, then the descriptor's answer shape.
asio::awaitable<Answer> execute(framework::App app, const Endpoint& e, std::span<const ArgInfo> args,
                                std::span<const Value> values);
// The same for a descriptor whose body is `given`: the path has no slots, the body is the caller's
// encoded record.
asio::awaitable<Answer> execute(framework::App app, const Endpoint& e, std::string body);

}  // namespace kovraplus::command::rest
