/*
 * Turns a REST descriptor and one call's argument values into a request, and the reply into the
 * command's Answer. request_parts builds the path, query and body as owned strings; if that fails,
 * the call ends before anything is sent. send_parts adds the descriptor's headers and timeout and
 * awaits the sender the descriptor picks. The send and execute overloads differ only in where the
 * body comes from and in whether shaped runs on the result.
 */
#include "command/rest.h"

#include <boost/json/monotonic_resource.hpp>
#include <boost/json/value.hpp>

#include "api/error.h"
#include "api/headers.h"
#include "api/response.h"
#include "api/sender.h"
#include "api/url_encode.h"
#include "command/api_answer.h"
#include "json/json.h"
#include "log/log.h"

namespace kovraplus::command::rest {

namespace {

spdlog::logger& rest_log() {
  return log::get("kovraplus::command");
}

// The two spans are parallel: the value at index i belongs to the argument at index i, so both
// must keep the row's order. State arguments are passed over even when their key matches. The
// pointer returned points into the caller's values and lives no longer than they do.
const Value* find_value(std::span<const ArgInfo> args, std::span<const Value> values, std::string_view key) {
  for (std::size_t i = 0; i < args.size() && i < values.size(); ++i) {
    if (args[i].type != ArgType::state && args[i].key == key) return &values[i];
  }
  return nullptr;
}

// Slot values are required texts or integers (checked when the row is built).
std::string slot_text(const Value& v) {
  if (const auto* text = std::get_if<std::string_view>(&v)) return std::string(*text);
  if (const auto* number = std::get_if<std::int64_t>(&v)) return std::to_string(*number);
  // Absent, boolean, double, list and JSON values end here as empty text; check_endpoint refuses
  // such arguments for a slot while a row is built.
  return {};
}

// Any encoder name other than the first three falls through to the segment encoding.
std::string encode_slot(std::string_view encoder, const std::string& text) {
  if (encoder == "alnum") return api::encode_alphanumeric(text);
  if (encoder == "form") return api::form_encode(text);
  if (encoder == "query") return api::encode_query_component(text);
  return api::encode_path_segment(text);
}

// Copies literal text and encoded slots in turn, with `at` marking the first character not yet
// copied. For "x/{id:alnum}/y" and id 7, open is 2 and close is 11, so "x/" and "7" are added,
// `at` becomes 12 and the tail "/y" gives "x/7/y".
std::string build_path(std::string_view path, std::span<const ArgInfo> args, std::span<const Value> values) {
  std::string out;
  std::size_t at = 0;
  for (std::size_t open = path.find('{'); open != std::string_view::npos; open = path.find('{', at)) {
    // Precondition: every slot is closed. check_endpoint stops the build of a row where one is
    // not.
    std::size_t close = path.find('}', open);
    out += path.substr(at, open - at);
    std::string_view slot = path.substr(open + 1, close - open - 1);
    // Without a colon, find gives npos and substr returns the whole slot, so key and slot have
    // equal size and the next line picks "segment".
    std::string_view key = slot.substr(0, slot.find(':'));
    std::string_view encoder = slot.size() > key.size() ? slot.substr(key.size() + 1) : "segment";
    const Value* v = find_value(args, values, key);
    out += encode_slot(encoder, v ? slot_text(*v) : std::string());
    at = close + 1;
  }
  out += path.substr(at);
  return out;
}

// The query value of an argument; nullopt for an absent one; false for JSON a query cannot hold.
bool query_value(const Value& v, std::optional<api::QueryValue>& out) {
  return std::visit(
      [&out](const auto& x) -> bool {
        using V = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<V, std::monostate>) {
          // Success with `out` left unset is how an absent argument is told apart from a value
          // that cannot be sent.
          return true;
        } else if constexpr (std::is_same_v<V, std::string_view>) {
          out = std::string(x);
          return true;
        } else if constexpr (std::is_same_v<V, const std::vector<std::string>*>) {
          return false;  // a list holds no one query value
        } else if constexpr (std::is_same_v<V, const boost::json::value*>) {
          if (const auto* s = x->if_string()) {
            out = std::string(*s);
          } else if (const auto* i = x->if_int64()) {
            out = *i;
          } else if (const auto* u = x->if_uint64()) {
            out = static_cast<double>(*u);
          } else if (const auto* d = x->if_double()) {
            out = *d;
          } else if (const auto* b = x->if_bool()) {
            out = *b;
          } else {
            return false;  // null, array or object
          }
          return true;
        } else {
          // Integers, doubles and booleans arrive here and keep their type in the QueryValue.
          out = x;
          return true;
        }
      },
      v);
}

boost::json::value json_of(const Value& v) {
  return std::visit(
      [](const auto& x) -> boost::json::value {
        using V = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<V, std::monostate>) {
          return nullptr;
        } else if constexpr (std::is_same_v<V, std::string_view>) {
          return boost::json::string(x);
        } else if constexpr (std::is_same_v<V, const boost::json::value*>) {
          // Copies the tree, since the variant only points at the caller's argument.
          return *x;
        } else if constexpr (std::is_same_v<V, const std::vector<std::string>*>) {
          boost::json::array list;
          for (const std::string& text : *x) list.emplace_back(text);
          return list;
        } else {
          return x;
        }
      },
      v);
}

}  // namespace

namespace detail {

api::ApiError unreadable_request(std::string_view reader_message, std::size_t text_length) {
  rest_log().error("Error parse_request: {} (request text of {} bytes)", json::without_found_values(reader_message),
                   text_length);
  return api::ApiError{.message = "Unable to process JSON request"};
}

Answer undecodable(std::string_view reader_message) {
  return api::error_answer(api::deserialization_error(reader_message));
}

Answer wrapped(std::string_view name, boost::json::value value) {
  boost::json::object out;
  out[name] = std::move(value);
  return Answer::value_json(json::write(out));
}

Result<boost::json::value, api::ApiError> checked_parse(const std::string& body) {
  auto parsed = json::parse(body, json::Duplicates::keep_last);
  // Not logged: a decoding failure on this road is neither logged nor reported.
  if (!parsed) {
    return fail(api::ApiError{.message = api::DESERIALIZATION_ERROR_TEXT, .data = api::DECODING_BODY_TEXT});
  }
  // wrapped writes with json::write and not write_sorted, so the ascending member order has to be
  // set here.
  json::sort_members(*parsed);
  return std::move(*parsed);
}

}  // namespace detail

Answer checked_error(const api::ApiError& error) {
  boost::json::object text;
  text["error"] = "Error: " + api::describe(error);
  return detail::wrapped("Json", std::move(text));
}

Answer untyped(std::string body) {
  // The tree lives only for this call: one arena, released at once.
  boost::json::monotonic_resource arena;
  auto parsed = json::parse(body, json::Duplicates::keep_last, boost::json::storage_ptr(&arena));
  // Taken before the release below, which leaves body empty; write_sorted still needs the original
  // length.
  const std::size_t size = body.size();
  detail::release(body);
  if (!parsed) return detail::undecodable(parsed.error().message);
  return Answer::value_json(json::write_sorted(*parsed, size));
}

Answer plain_text(std::string body) {
  return to_answer(body);
}

Result<RequestParts, api::ApiError> request_parts(const Endpoint& e, std::span<const ArgInfo> args,
                                                  std::span<const Value> values) {
  RequestParts parts;
  parts.path = build_path(e.path, args, values);

  for (const QueryPair& pair : e.query) {
    // The first pair without a name ends the list, so entries after a gap are ignored.
    if (!pair.name) break;
    std::optional<api::QueryValue> value;
    // A fixed text wins outright: the pair's argument, skip_empty and absent settings are not
    // looked at.
    if (pair.fixed) {
      value = std::string(pair.fixed);
    } else {
      const Value* v = find_value(args, values, pair.argument());
      // Fails for a key that matches no argument and for a list or non-scalar JSON; an absent
      // optional passes and is handled below.
      if (!v || !query_value(*v, value)) {
        rest_log().error("query pair {} holds no string, number or boolean", pair.name);
        return fail(api::ApiError{.message = api::status_error_message(200)});
      }
      // Runs before the `absent` default, so an emptied value can still receive it: with
      // skip_empty and absent "0", an empty text is sent as "0"; without an absent text the pair
      // is dropped.
      if (pair.skip_empty && value) {
        if (const auto* text = std::get_if<std::string>(&*value); text && text->empty()) value.reset();
      }
      if (!value && pair.absent) value = std::string(pair.absent);
    }
    if (!value) continue;
    // The list is created with the first pair actually sent, so a call with none leaves query as
    // nullopt and not as an empty list.
    if (!parts.query) parts.query.emplace();
    parts.query->emplace_back(std::string(pair.name), std::move(*value));
  }

  switch (e.body.kind) {
    case BodyKind::none:
      break;
    case BodyKind::record: {
      boost::json::object object;
      for (const char* entry : e.body.args) {
        if (!entry) break;
        // For example, "side='B'" yields name "side" and fixed text "B", while "qty=amount" writes
        // the argument "amount" under "qty".
        const BodyMember member = body_member(entry);
        if (member.fixed) {
          object[member.name] = member.argument;
          continue;
        }
        const Value* v = find_value(args, values, member.argument);
        // Only an empty variant counts as absent: a JSON argument that holds null is a pointer
        // here, so it is still written as null.
        if (e.body.omit_absent && (!v || std::holds_alternative<std::monostate>(*v))) continue;
        object[member.name] = v ? json_of(*v) : boost::json::value(nullptr);
      }
      parts.body = json::write(object);
      break;
    }
    case BodyKind::sorted: {
      // Only the first listed argument is used; if it is missing or absent, the body is the JSON
      // text null.
      const Value* v = e.body.args[0] ? find_value(args, values, e.body.args[0]) : nullptr;
      boost::json::value value = v ? json_of(*v) : boost::json::value(nullptr);
      parts.body = json::write_sorted(value);
      break;
    }
    case BodyKind::json_text: {
      const Value* v = e.body.args[0] ? find_value(args, values, e.body.args[0]) : nullptr;
      const auto* text = v ? std::get_if<std::string_view>(v) : nullptr;
      std::string out;
      // parse fills `out` in both cases, with the record's JSON on success and the reader's
      // message on failure, which is why the failure branch passes `out` on as the message.
      if (!text || !e.body.parse || !e.body.parse(*text, out)) {
        return fail(detail::unreadable_request(text ? out : std::string("no request text"), text ? text->size() : 0));
      }
      parts.body = std::move(out);
      break;
    }
    // A given body travels through the send overload that takes a string; reaching this case means
    // the descriptor was sent with arguments instead.
    case BodyKind::given:
      rest_log().error("{} takes its body from the command's function", e.path);
      return fail(api::ApiError{.message = api::status_error_message(200)});
  }
  return parts;
}

namespace {

// The descriptor is held by reference across the awaits, so it must outlive the call; app and
// parts are owned by the coroutine.
asio::awaitable<Result<std::string, api::ApiError>> send_parts(framework::App app, const Endpoint& e,
                                                              RequestParts parts) {
  api::HeaderMap own;
  for (const Header& header : e.headers) {
    if (!header.name) break;
    own.insert(header.name, header.value ? header.value : "");
  }
  api::ApiRequest request{.own_headers = std::move(own),
                          .user_token = e.user_token,
                          .service = e.service,
                          .path = std::move(parts.path),
                          .query = std::move(parts.query),
                          .method = e.method,
                          .body = std::move(parts.body),
                          .timeout = std::nullopt,
                          .app = std::move(app)};
  // Zero leaves the timeout as nullopt, and the sender applies its own.
  if (e.timeout.count() > 0) request.timeout = e.timeout;
  // Not a conditional expression: g++ 12 destroys a temporary of co_await inside one twice.
  if (e.via == Via::plain) co_return co_await api::send_plain_request(std::move(request));
  co_return co_await api::send_api_request_body(std::move(request));
}

Answer shaped(const Endpoint& e, Result<std::string, api::ApiError> body) {
  // Without a failure function the error value itself becomes the answer. The success path calls
  // e.answer unconditionally, so a descriptor passed to execute must have one.
  if (!body) return e.failure ? e.failure(body.error()) : api::error_answer(body.error());
  return e.answer(std::move(*body));
}

}  // namespace

// The spans are read only while the parts are built, but they must stay valid until the coroutine
// first runs. rest_body ensures this by keeping the values in its own frame while it awaits.
asio::awaitable<Result<std::string, api::ApiError>> send(framework::App app, const Endpoint& e,
                                                        std::span<const ArgInfo> args, std::span<const Value> values) {
  auto parts = request_parts(e, args, values);
  if (!parts) co_return fail(std::move(parts).error());
  co_return co_await send_parts(std::move(app), e, std::move(*parts));
}

asio::awaitable<Answer> execute(framework::App app, const Endpoint& e, std::span<const ArgInfo> args,
                                std::span<const Value> values) {
  auto body = co_await send(std::move(app), e, args, values);
  co_return shaped(e, std::move(body));
}

// The path is sent as written and the descriptor's query pairs are not read, so a query for such a
// call has to stand in the path text.
asio::awaitable<Result<std::string, api::ApiError>> send(framework::App app, const Endpoint& e, std::string body) {
  RequestParts parts{.path = std::string(e.path), .query = std::nullopt, .body = std::move(body)};
  co_return co_await send_parts(std::move(app), e, std::move(parts));
}

asio::awaitable<Answer> execute(framework::App app, const Endpoint& e, std::string body) {
  auto answer = co_await send(std::move(app), e, std::move(body));
  co_return shaped(e, std::move(answer));
}

}  // namespace kovraplus::command::rest
