/*
 * Supplies a constexpr command table whose rows run small bodies in place of real work. Most
 * bodies hand their arguments to record(), which turns each one into text through a show()
 * overload and appends a single line to the process-wide Calls store, where a test reads it with
 * take() or peek(). Some also return a canned or echoed answer, and a few fail or throw after
 * recording. The probe pair returns its line instead of storing it, both rows going through one
 * shared function.
 */
#include "command/test_commands.h"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/describe/class.hpp>
#include <boost/json/value.hpp>

#include <chrono>
#include <optional>
#include <stdexcept>

#include "command/answer_json.h"
#include "command/args_record.h"
#include "command/row.h"
#include "json/json.h"

namespace kovraplus::command::test {

// Record argument of emit_notification. An absent body stays distinct from an empty one in the
// log: title "Hi" shows as "Hi/~" without a body and as "Hi/" with an empty one.
struct Notification {
  std::string title;
  std::optional<std::string> body;
};
BOOST_DESCRIBE_STRUCT(Notification, (), (title, body))

struct BulkSellItem {
  std::string stockCode;
  std::int64_t qty = 0;
};
// The description exposes member names exactly as spelled, so renaming stockCode or qty changes
// the names that code working from the description sees.
BOOST_DESCRIBE_STRUCT(BulkSellItem, (), (stockCode, qty))

}  // namespace kovraplus::command::test

// Used at global scope with full names, so the namespace is closed before it and opened again
// after. The list is registered as a type of its own because post_order_market_bulk_sell takes the
// whole vector as one argument.
KOVRAPLUS_RECORD_ARG(kovraplus::command::test::Notification)
KOVRAPLUS_RECORD_ARG(std::vector<kovraplus::command::test::BulkSellItem>)

namespace kovraplus::command::test {

// All three methods take the same mutex, so bodies and tests may use the store from different
// threads.
void Calls::add(std::string line) {
  std::lock_guard lock(mutex_);
  lines_.push_back(std::move(line));
}
// Returns the lines and empties the store under one lock, so a line added at the same time is
// either in this batch or in the next, never lost or seen twice.
std::vector<std::string> Calls::take() {
  std::lock_guard lock(mutex_);
  return std::exchange(lines_, {});
}
// Copies the lines and leaves them in place, so a later take() still returns them.
std::vector<std::string> Calls::peek() const {
  std::lock_guard lock(mutex_);
  return lines_;
}
// One store for the whole process, created on first use. Lines left by one test are still there
// for the next unless take() removes them.
Calls& calls() {
  static Calls c;
  return c;
}

std::atomic<int> peers_running{0};

namespace {

// How a body shows what it got: absent optionals as "~", lists in brackets, numbers as JSON.
template <class T>
std::string show(const std::optional<T>& o);
// Declared ahead of the definitions because the overloads call each other: the one for
// Notification shows an optional, and a list may hold records. Argument-dependent lookup searches
// std for an optional or vector of standard types and would not find these.
template <class T>
std::string show(const std::vector<T>& items);
std::string show(const std::string& s) {
  return s;
}
// Being no template, this one wins over the integral overload for a bool, which would otherwise
// show as 1 or 0.
std::string show(bool b) {
  return b ? "true" : "false";
}
// Goes through the JSON encoder because std::to_string would print six decimals, 1.5 as 1.500000.
std::string show(double d) {
  return json::encode(d);
}
template <class I>
requires std::is_integral_v<I> std::string show(I i) {
  // A std::uint8_t is promoted to int here, so 65 shows as "65" and not as the letter A.
  return std::to_string(i);
}
std::string show(const boost::json::value& v) {
  return json::write(v);
}
std::string show(const Notification& n) {
  return n.title + "/" + show(n.body);
}
// Code and quantity joined by an x: stockCode "ABC" with qty 5 gives "ABCx5".
std::string show(const BulkSellItem& b) {
  return b.stockCode + "x" + std::to_string(b.qty);
}
template <class T>
std::string show(const std::optional<T>& o) {
  return o ? show(*o) : "~";
}
template <class T>
std::string show(const std::vector<T>& items) {
  std::string out = "[";
  // The comma goes before each item but the first, so an empty list gives "[]" and two items give
  // "[a,b]".
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + show(items[i]);
  return out + "]";
}

// The fold appends the arguments from left to right, each after one space, so the line keeps the
// order in which the body passes them. Texts are neither quoted nor escaped: login with "ayu" and
// "pw" logs "login ayu pw". The line is finished before add() takes the lock.
template <class... A>
void record(std::string_view command, const A&... args) {
  std::string line(command);
  ((line += " " + show(args)), ...);
  calls().add(std::move(line));
}

// Coroutine bodies take page arguments by value, which keeps them in the coroutine frame. A
// reference could dangle once the body suspends.
asio::awaitable<std::string> login(std::string username, std::string password) {
  record("login", username, password);
  co_return "welcome " + username;
}

// A plain function under an ASYNC row, like get_trade_list_history and check_update: the kind
// comes from the row, not from whether the body is a coroutine.
Answer get_mutual_fund_portfolio_per_product(Ctx&, std::string clientCodeF, std::string userCif,
                                             std::string id) {
  record("get_mutual_fund_portfolio_per_product", clientCodeF, userCif, id);
  return Answer::value_json(R"({"units":1.5})");
}

asio::awaitable<void> unsubscribe_live_trade_all_compressed(NatsState& nats,
                                                            std::optional<std::string> listenerName) {
  // Counts that the managed state arrived. The state has no text form, so it is left out of the
  // recorded line.
  ++nats.uses;
  record("unsubscribe_live_trade_all_compressed", listenerName);
  co_return;
}

asio::awaitable<Answer> get_account_cash_position(Ctx& ctx, std::string clientCode) {
  // A call may come without a window; the label is then recorded as "-" instead of dereferencing
  // null.
  record("get_account_cash_position", clientCode, ctx.window() ? ctx.window()->label() : std::string("-"));
  // The code is encoded as JSON, quotes included, so one that holds a quote or backslash cannot
  // break the object. A1 gives {"clientCode":"A1","cashBalance":1250.5}.
  co_return Answer::value_json(R"({"clientCode":)" + json::encode(clientCode) + R"(,"cashBalance":1250.5})");
}

asio::awaitable<Answer> get_account_info() {
  record("get_account_info");
  co_return Answer::value_json(R"({"name":"Ayu","accounts":["A1","A2"]})");
}

void get_trade_list_history(std::string clientCode, std::string dateFrom, std::string dateTo,
                            std::int64_t page, std::string stockCode) {
  record("get_trade_list_history", clientCode, dateFrom, dateTo, page, stockCode);
}

void pin_time_remaining(std::int32_t value) {
  record("pin_time_remaining", value);
}
void pause_pin(bool value) {
  record("pause_pin", value);
}

asio::awaitable<std::int64_t> get_order_list_stock_paging(std::string clientCode, std::int64_t page) {
  record("get_order_list_stock_paging", clientCode, page);
  // Echoes the page number, so a test can check that a 64-bit value survives the way in and out.
  co_return page;
}

asio::awaitable<void> post_stock_summary(std::uint64_t page, std::uint64_t pageSize, std::uint64_t sortBy,
                                         std::uint64_t sortType, std::vector<std::string> stockCodes) {
  record("post_stock_summary", page, pageSize, sortBy, sortType, stockCodes);
  co_return;
}

// clearCache is a small integer here but a text in get_asmg_product_list. The same key may have
// another type in another row, so the type belongs to the row.
asio::awaitable<void> get_asmg_product_detail(std::string productId, std::uint8_t clearCache) {
  record("get_asmg_product_detail", productId, clearCache);
  co_return;
}

asio::awaitable<void> get_asmg_product_list(std::string clearCache) {
  record("get_asmg_product_list", clearCache);
  co_return;
}

using Text = std::optional<std::string>;
using Number = std::optional<double>;
using Int = std::optional<std::int64_t>;

asio::awaitable<void> get_live_trade(Text action, Text board, Text dir, Number changePctMin,
                                     Number changePctMax, Text lastTradeNo, Int limit, Int priceMin,
                                     Int priceMax, Int minLot, Text stock, Text buyerCode, Text sellerCode,
                                     Text startTime, Text endTime) {
  // All fifteen arguments are optional, and a call that gives none logs fifteen "~". Each keeps
  // its place in the line, so a value that lands in the wrong parameter shows up.
  record("get_live_trade", action, board, dir, changePctMin, changePctMax, lastTradeNo, limit, priceMin,
         priceMax, minLot, stock, buyerCode, sellerCode, startTime, endTime);
  co_return;
}

void create_new_window(std::string windowLabel, std::string title, std::optional<bool> visible,
                       std::optional<bool> frameless, std::string url) {
  record("create_new_window", windowLabel, title, visible, frameless, url);
}

std::vector<std::uint8_t> resize_image(std::vector<std::uint8_t> imageBytes, std::uint32_t targetWidth) {
  record("resize_image", imageBytes, targetWidth);
  // Appends the low byte of the width, so the result depends on both arguments: {1, 2} with width
  // 300 (0x12c) returns {1, 2, 44}. The line is recorded first and therefore shows the bytes as
  // received.
  imageBytes.push_back(static_cast<std::uint8_t>(targetWidth & 0xff));
  return imageBytes;
}

asio::awaitable<void> update_user_budget(double budgetValue, double budgetFrac1, double budgetFrac2,
                                         double budgetFrac3, std::vector<double> fractions) {
  record("update_user_budget", budgetValue, budgetFrac1, budgetFrac2, budgetFrac3, fractions);
  co_return;
}

asio::awaitable<void> get_trade_book_type_chart(std::string stockCode, std::optional<std::uint8_t> interval) {
  record("get_trade_book_type_chart", stockCode, interval);
  co_return;
}

Answer emit_state_sync(std::string eventName, boost::json::value payload) {
  record("emit_state_sync", eventName, payload);
  // Sends the payload back as the answer, so one call shows both how JSON was read and how it is
  // written.
  return Answer::value_json(json::write(payload));
}

asio::awaitable<void> emit_notification(Notification payload) {
  record("emit_notification", payload);
  co_return;
}

asio::awaitable<void> post_order_market_bulk_sell(std::string clientCode,
                                                  std::vector<BulkSellItem> listSell) {
  record("post_order_market_bulk_sell", clientCode, listSell);
  co_return;
}

asio::awaitable<bool> nats_connect(NatsState& nats) {
  ++nats.uses;
  record("nats_connect");
  co_return true;
}

// Takes the state as its last parameter, where unsubscribe_live_trade_all_compressed has it first;
// State<NatsState>{} stands at the matching place in each row.
asio::awaitable<void> subscribe_stock_summary(std::uint64_t page, std::uint64_t pageSize,
                                              std::uint64_t sortBy, std::uint64_t sortType,
                                              std::vector<std::string> stockCodes,
                                              std::optional<bool> filterZero,
                                              std::optional<std::string> listenerName, NatsState& nats) {
  ++nats.uses;
  record("subscribe_stock_summary", page, pageSize, sortBy, sortType, stockCodes, filterZero, listenerName);
  co_return;
}

asio::awaitable<void> get_corporate_action_calendar(std::optional<std::string> categoryType,
                                                    std::int64_t month, std::int64_t year) {
  record("get_corporate_action_calendar", categoryType, month, year);
  co_return;
}

asio::awaitable<Result<std::string>> fetch_page_content(std::string url) {
  record("fetch_page_content", url);
  // Fails through Result with a plain text, unlike fetch_url_as_base64, whose error is a record
  // with members.
  co_return fail("Failed to fetch the URL");
}

// Error with named members, described so that json_error can write it. The status is a text,
// "404", not a number.
struct ProbeError {
  std::string message;
  std::optional<std::string> status;
  std::optional<std::string> body;
};
BOOST_DESCRIBE_STRUCT(ProbeError, (), (message, status, body))

asio::awaitable<Answer> fetch_url_as_base64(std::string url) {
  record("fetch_url_as_base64", url);
  co_return json_error(ProbeError{"Not Found", "404", "no such page"});
}

void check_update() {
  record("check_update");
  // Records before it throws, so the log shows that the body ran although the command gives no
  // result.
  throw std::runtime_error("the update server is on fire");
}

// This body and get_cargo_pkg_name record nothing; a test sees them only by their answer.
bool is_dev() {
  return false;
}
std::string get_cargo_pkg_name() {
  return "kovraplus";
}

// Waits (bounded) until a second run of itself has started, so two runs overlap in time.
asio::awaitable<std::string> wait_for_peer(std::string tag) {
  // Counted before the wait, so a second run that brings the count to two skips the loop and also
  // releases the first.
  int seen = ++peers_running;
  asio::steady_timer timer(co_await asio::this_coro::executor);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (peers_running.load() < 2 && std::chrono::steady_clock::now() < deadline) {
    timer.expires_after(std::chrono::milliseconds(1));
    // Waiting on the timer suspends the coroutine and frees its thread. A blocking sleep could
    // keep the peer from starting when both share one thread.
    co_await timer.async_wait(asio::use_awaitable);
  }
  // Read again after the loop, so the answer depends on the count and not on which condition ended
  // the loop. A run that meets no peer answers "alone" after ten seconds instead of hanging.
  bool together = peers_running.load() >= 2;
  (void)seen;
  co_return tag + (together ? " together" : " alone");
}

// The same arguments for a SYNC and an ASYNC command: both read them with one set of rules.
std::string probe(std::string text, std::int32_t n, std::uint8_t b, std::uint64_t u, double x,
                  std::optional<bool> flag, std::vector<std::string> list) {
  // Text "t", -1, 2, 3, 1.5, no flag and the list a, b give "t -1 2 3 1.5 ~ [a,b]". The line is
  // returned, not recorded, so the two probes can be compared by their answers.
  std::string line = show(text) + " " + show(n) + " " + show(b) + " " + show(u) + " " + show(x) + " " +
                     show(flag) + " " + show(list);
  return line;
}
std::string probe_sync(std::string text, std::int32_t n, std::uint8_t b, std::uint64_t u, double x,
                       std::optional<bool> flag, std::vector<std::string> list) {
  return probe(std::move(text), n, b, u, x, flag, std::move(list));
}
asio::awaitable<std::string> probe_async(std::string text, std::int32_t n, std::uint8_t b, std::uint64_t u,
                                         double x, std::optional<bool> flag, std::vector<std::string> list) {
  co_return probe(std::move(text), n, b, u, x, flag, std::move(list));
}

using std::string;
using Strings = std::vector<std::string>;

// One argument list for both probe rows, so they cannot drift apart. It must follow the parameters
// of probe_sync and probe_async in order and type.
#define PROBE_ARGS                                                                              \
  Arg<string>{"text"}, Arg<std::int32_t>{"n"}, Arg<std::uint8_t>{"b"}, Arg<std::uint64_t>{"u"}, \
      Arg<double>{"x"}, Arg<std::optional<bool>>{"flag"}, Arg<Strings> {                        \
    "list"                                                                                      \
  }

// Each row lists its arguments in the order of the body's parameters, with the key the page uses.
// A Ctx& parameter gets no entry, while NatsState& needs State<NatsState>{} at its position. A
// changed signature therefore means changing the row as well.
constexpr auto TABLE = table({
    ASYNC("login", login, Arg<string>{"username"}, Arg<string>{"password"}),
    ASYNC("get_mutual_fund_portfolio_per_product", get_mutual_fund_portfolio_per_product,
          Arg<string>{"clientCodeF"}, Arg<string>{"userCif"}, Arg<string>{"id"}),
    ASYNC("unsubscribe_live_trade_all_compressed", unsubscribe_live_trade_all_compressed, State<NatsState>{},
          Arg<Text>{"listenerName"}),
    ASYNC("get_account_cash_position", get_account_cash_position, Arg<string>{"clientCode"}),
    ASYNC("get_account_info", get_account_info),
    ASYNC("get_trade_list_history", get_trade_list_history, Arg<string>{"clientCode"},
          Arg<string>{"dateFrom"}, Arg<string>{"dateTo"}, Arg<std::int64_t>{"page"},
          Arg<string>{"stockCode"}),
    SYNC("pin_time_remaining", pin_time_remaining, Arg<std::int32_t>{"value"}),
    SYNC("pause_pin", pause_pin, Arg<bool>{"value"}),
    ASYNC("get_order_list_stock_paging", get_order_list_stock_paging, Arg<string>{"clientCode"},
          Arg<std::int64_t>{"page"}),
    ASYNC("post_stock_summary", post_stock_summary, Arg<std::uint64_t>{"page"},
          Arg<std::uint64_t>{"pageSize"}, Arg<std::uint64_t>{"sortBy"}, Arg<std::uint64_t>{"sortType"},
          Arg<Strings>{"stockCodes"}),
    ASYNC("get_asmg_product_detail", get_asmg_product_detail, Arg<string>{"productId"},
          Arg<std::uint8_t>{"clearCache"}),
    ASYNC("get_asmg_product_list", get_asmg_product_list, Arg<string>{"clearCache"}),
    ASYNC("get_live_trade", get_live_trade, Arg<Text>{"action"}, Arg<Text>{"board"}, Arg<Text>{"dir"},
          Arg<Number>{"changePctMin"}, Arg<Number>{"changePctMax"}, Arg<Text>{"lastTradeNo"},
          Arg<Int>{"limit"}, Arg<Int>{"priceMin"}, Arg<Int>{"priceMax"}, Arg<Int>{"minLot"},
          Arg<Text>{"stock"}, Arg<Text>{"buyerCode"}, Arg<Text>{"sellerCode"}, Arg<Text>{"startTime"},
          Arg<Text>{"endTime"}),
    SYNC("create_new_window", create_new_window, Arg<string>{"windowLabel"}, Arg<string>{"title"},
         Arg<std::optional<bool>>{"visible"}, Arg<std::optional<bool>>{"frameless"}, Arg<string>{"url"}),
    SYNC("resize_image", resize_image, Arg<std::vector<std::uint8_t>>{"imageBytes"},
         Arg<std::uint32_t>{"targetWidth"}),
    ASYNC("update_user_budget", update_user_budget, Arg<double>{"budgetValue"}, Arg<double>{"budgetFrac1"},
          Arg<double>{"budgetFrac2"}, Arg<double>{"budgetFrac3"}, Arg<std::vector<double>>{"fractions"}),
    ASYNC("get_trade_book_type_chart", get_trade_book_type_chart, Arg<string>{"stockCode"},
          Arg<std::optional<std::uint8_t>>{"interval"}),
    SYNC("emit_state_sync", emit_state_sync, Arg<string>{"eventName"}, Arg<boost::json::value>{"payload"}),
    ASYNC("emit_notification", emit_notification, Arg<Notification>{"payload"}),
    ASYNC("post_order_market_bulk_sell", post_order_market_bulk_sell, Arg<string>{"clientCode"},
          Arg<std::vector<BulkSellItem>>{"listSell"}),
    ASYNC("nats_connect", nats_connect, State<NatsState>{}),
    ASYNC("subscribe_stock_summary", subscribe_stock_summary, Arg<std::uint64_t>{"page"},
          Arg<std::uint64_t>{"pageSize"}, Arg<std::uint64_t>{"sortBy"}, Arg<std::uint64_t>{"sortType"},
          Arg<Strings>{"stockCodes"}, Arg<std::optional<bool>>{"filterZero"}, Arg<Text>{"listenerName"},
          State<NatsState>{}),
    ASYNC("get_corporate_action_calendar", get_corporate_action_calendar, Arg<Text>{"categoryType"},
          Arg<std::int64_t>{"month"}, Arg<std::int64_t>{"year"}),
    ASYNC("fetch_page_content", fetch_page_content, Arg<string>{"url"}),
    ASYNC("fetch_url_as_base64", fetch_url_as_base64, Arg<string>{"url"}),
    ASYNC("check_update", check_update),
    SYNC("is_dev", is_dev),
    SYNC("get_cargo_pkg_name", get_cargo_pkg_name),
    // Probes of the tests, not commands of the program.
    ASYNC("wait_for_peer", wait_for_peer, Arg<string>{"tag"}),
    SYNC("probe_sync", probe_sync, PROBE_ARGS),
    ASYNC("probe_async", probe_async, PROBE_ARGS),
});

// Built at compile time like TABLE, so test_commands() may be called during static initialization
// too.
constexpr CommandSet COMMANDS = TABLE.set();

}  // namespace

// The reference is to a constant at namespace scope and stays valid for the whole run.
const CommandSet& test_commands() {
  return COMMANDS;
}

}  // namespace kovraplus::command::test
