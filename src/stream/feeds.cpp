/*
 * Turns a subscribe command and its argument into a subject and a message handler, and hands both
 * to subscribe_listener. The handlers made here keep no state of their own: they either pass the
 * payload through or call one decoder. Board feeds get their subject from board_subject, while
 * account feeds append the argument unchanged to a prefix. accounts_reached goes the other way and
 * tells which accounts' streams a given subject, wildcards included, could match.
 */
#include "stream/feeds.h"

#include <glib.h>

#include <boost/json/value.hpp>
#include <algorithm>
#include <memory>

#include "stream/decode/market_updates.h"
#include "stream/decode/order_book.h"
#include "stream/subscriptions.h"

namespace kovraplus::stream {

// The payload is not parsed: the text {"a":1} comes out as one JSON string, not as an object.
MessageHandler raw_payload_handler() {
  return std::make_shared<const MessageHandlerFn>(
      [](const std::string& payload) { return boost::json::value(payload); });
}

// The closure holds only the function pointer, so the handler itself carries nothing from one
// message to the next.
MessageHandler stateless_handler(boost::json::value (*decode)(std::string_view payload)) {
  return std::make_shared<const MessageHandlerFn>([decode](const std::string& payload) { return decode(payload); });
}

namespace {

std::string lower_case(std::string_view text) {
  // Page input may be any text; GLib's full case mapping wants valid UTF-8.
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return std::string(text);
  // GLib allocates the result, so it is copied and then released with g_free. The copy may stop at
  // the terminator because validation with an explicit length has already refused embedded zero
  // bytes.
  gchar* lowered = g_utf8_strdown(text.data(), static_cast<gssize>(text.size()));
  std::string out(lowered);
  g_free(lowered);
  return out;
}

bool on_cash_board(std::string_view code) {
  return code.size() >= 2 && (code.ends_with("-R") || code.ends_with("-r"));
}

std::string joined(std::string_view prefix, std::string_view tail) {
  std::string out(prefix);
  out += '.';
  out += tail;
  return out;
}

}  // namespace

// The suffix is chosen from the code as given, and the "-R" stays in the subject: prefix "p" with
// "ABCD-R" gives "p.abcd-r.tn", and with "ABCD" gives "p.abcd.rg".
std::string board_subject(std::string_view prefix, std::string_view stock_code) {
  std::string subject = joined(prefix, lower_case(stock_code));
  subject += on_cash_board(stock_code) ? ".tn" : ".rg";
  return subject;
}

namespace {

// The tokens are views into the subject's text and must not outlive it. Empty tokens are kept:
// "a..b" gives "a", "" and "b", and an empty subject gives one empty token.
std::vector<std::string_view> subject_tokens(std::string_view subject) {
  std::vector<std::string_view> tokens;
  for (;;) {
    const auto dot = subject.find('.');
    tokens.push_back(subject.substr(0, dot));
    if (dot == std::string_view::npos) return tokens;
    subject.remove_prefix(dot + 1);
  }
}

bool is_wildcard(std::string_view token) { return token == "*" || token == ">"; }

}  // namespace

// Walks the subject against each account prefix token by token; the token right after a fully
// matched prefix is the account. "kovra.*.A" fits both the portfolio and the trade prefix and
// yields A once, while the split-order prefix stops at its third token.
AccountsReached accounts_reached(std::string_view subject) {
  AccountsReached reach;
  const auto tokens = subject_tokens(subject);
  for (std::string_view prefix : {POSITION_PREFIX, TRADE_PREFIX, SPLIT_SMART_PREFIX}) {
    const auto wanted = subject_tokens(prefix);
    std::size_t i = 0;
    while (i < wanted.size() && i < tokens.size() && (tokens[i] == "*" || tokens[i] == wanted[i])) ++i;
    // In NATS ">" matches one or more trailing tokens, so "kovra.>" covers the account position
    // without spelling out the prefix.
    if (i < tokens.size() && tokens[i] == ">") {
      reach.every = true;  // the rest of the prefix, and the account, in one wildcard
      continue;
    }
    // A subject that leaves the prefix, or ends with it, matches no account's subject of it.
    if (i < wanted.size() || i == tokens.size()) continue;
    // A "*" exactly in the account's place, as in "kovra.trade.*", reaches every account. Tokens
    // after it are not looked at.
    if (is_wildcard(tokens[i])) {
      reach.every = true;
    } else if (std::find(reach.accounts.begin(), reach.accounts.end(), tokens[i]) == reach.accounts.end()) {
      // Copied into a string because the token only points into the caller's subject.
      reach.accounts.emplace_back(tokens[i]);
    }
  }
  return reach;
}

asio::awaitable<Result<std::string>> subscribe_orderbook_boards(framework::App app, std::string stock_code,
                                                                NatsState& state) {
  co_return co_await subscribe_listener(std::move(app), board_subject(ORDERBOOK_PREFIX, stock_code), state,
                                        stateless_handler(&decode::orderbook_handler), std::nullopt);
}

asio::awaitable<Result<std::string>> subscribe_feed(framework::App app, NatsState& state, Feed feed,
                                                    std::string argument) {
  std::string subject;
  MessageHandler handler;
  switch (feed) {
    case Feed::Raw:
      // The argument becomes the subject unchanged, so it may hold wildcards; accounts_reached
      // tells which accounts such a subject covers.
      subject = std::move(argument);
      handler = raw_payload_handler();
      break;
    case Feed::HalfdayNotification:
      subject = "kovra+.desktop.notify.message";
      handler = stateless_handler(&decode::half_day_recap_handler);
      break;
    case Feed::Orderbook:
      co_return co_await subscribe_orderbook_boards(std::move(app), std::move(argument), state);
    case Feed::OrderbookExpand:
      subject = board_subject(ORDERBOOK_EXPAND_PREFIX, argument);
      handler = stateless_handler(&decode::orderbook_expand_handler);
      break;
    case Feed::Lastprice:
      subject = board_subject(LASTPRICE_PREFIX, argument);
      handler = stateless_handler(&decode::last_price_handler);
      break;
    case Feed::Tradingsession:
      subject = "kovra+.mi.tradingsession";
      handler = stateless_handler(&decode::trading_session_handler);
      break;
    case Feed::Indices:
      // The handler follows the name as given; only the subject is lower-cased.
      subject = joined("kovra+.mi.indices", lower_case(argument));
      // The match is exact: "COMPOSITE" gives the same subject as "composite" but runs
      // indices_handler.
      handler = stateless_handler(argument == "composite" ? &decode::indices_composite_handler
                                                          : &decode::indices_handler);
      break;
    case Feed::Position:
      // Unlike stock codes, the account is not lower-cased, here or in the two feeds below;
      // accounts_reached compares and returns accounts in their given case too.
      subject = joined(POSITION_PREFIX, argument);
      handler = raw_payload_handler();
      break;
    case Feed::Trade:
      subject = joined(TRADE_PREFIX, argument);
      handler = raw_payload_handler();
      break;
    case Feed::SplitSmart:
      subject = joined(SPLIT_SMART_PREFIX, argument);
      handler = stateless_handler(&decode::split_smart_update_handler);
      break;
  }
  co_return co_await subscribe_listener(std::move(app), std::move(subject), state, std::move(handler),
                                        std::nullopt);
}

}  // namespace kovraplus::stream
