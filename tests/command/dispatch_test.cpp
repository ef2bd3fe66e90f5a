// Dispatch and argument reading on the headless backend, through the framework's invoke path as
// the page's calls take it: names, argument rules and error texts, the two kinds of command, the
// answer of every invocation exactly once, and overlapping runs of one command.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

#include "command/dispatcher.h"
#include "command/test_commands.h"
#include "framework/headless/headless_backend.h"
#include "framework/invocation.h"
#include "json/json.h"

namespace kovraplus::command {
namespace {

using framework::InvokePayload;
using framework::headless::HeadlessBackend;
using framework::headless::InvokeAnswer;
using namespace std::chrono_literals;

// Malformed test text throws instead of going out as a payload, so a typo in a table ends the test
// with the parser's message and cannot pass for a refusal by the dispatcher.
InvokePayload json_payload(std::string_view text) {
  auto v = json::parse(text);
  if (!v) throw std::runtime_error("bad test payload " + std::string(text) + ": " + v.error().message);
  // The parsed value is moved out of the result, which is why `v` is not const.
  return InvokePayload(std::move(*v));
}

// No expected answer or record repeats these bytes; the tests depend only on the payload being raw
// bytes and not JSON.
const std::vector<std::uint8_t> SOME_BYTES{1, 2, 3};
// Stands in a table's payload column where JSON text would be. It is not valid JSON itself, so it
// cannot collide with a real payload.
constexpr const char* BYTES = "<bytes>";

// Lets one string column describe both payload forms. The comparison is by content because `text`
// is a std::string, so a copy of the marker kept in a Case still matches.
InvokePayload payload_of(const std::string& text) {
  return text == BYTES ? InvokePayload(SOME_BYTES) : json_payload(text);
}

// The error value of a refused argument, as the page receives it: a JSON string.
std::string arg_error(std::string_view key, std::string_view command, std::string_view detail) {
  // The key comes first here, while missing() and bytes_error() take the command first; all are
  // string views, so swapped arguments would compile and only give a wrong text. Key `page` and
  // command `c` give: invalid args `page` for command `c`: followed by the detail. json_string()
  // then quotes and escapes the whole.
  return framework::json_string("invalid args `" + std::string(key) + "` for command `" +
                                std::string(command) + "`: " + std::string(detail));
}
// The full text names command and key twice, once in the arg_error() frame and once in the detail.
// It is also what a payload that is valid JSON but no object gives for a required argument.
std::string missing(std::string_view command, std::string_view key) {
  return arg_error(key, command,
                   "command " + std::string(command) + " missing required key " + std::string(key));
}
// Expected when a command with arguments gets raw bytes. The key is the row's first argument, even
// an optional one: get_live_trade reports `action`, although `{}` leaves all of its arguments
// absent.
std::string bytes_error(std::string_view command, std::string_view key) {
  return arg_error(key, command,
                   "command " + std::string(command) + " expected a value for key " + std::string(key) +
                       " but the IPC call used a bytes payload");
}
// Has no "invalid args" frame, since no row was found whose arguments could be read. The same text
// is expected when no invoke handler is installed at all.
std::string not_found(std::string_view command) {
  return framework::json_string("Command " + std::string(command) + " not found");
}
// Answers are compared as JSON text, so a body's string result must be expected with its quotes
// and escapes.
std::string text(std::string_view s) {
  return framework::json_string(s);
}

// Runs commands through a complete app on the headless backend: SetUp() installs a handler that
// forwards to dispatch() with the test command table, and call() sends an invocation from the
// window "main" and waits for its answer. GoogleTest builds a new fixture for each test, so app,
// backend and managed state start fresh, while the log behind test::calls() is shared and has to
// be emptied by hand.
class CommandDispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    // Drops what an earlier test's bodies recorded, because the log outlives the fixture.
    test::calls().take();
    framework::Builder builder;
    // The returned bool matters: false means that dispatch() did not know the name and left the
    // invocation unanswered, and the framework then sends the "not found" error itself.
    builder.invoke_handler([](framework::Invocation&& invocation) {
      return dispatch(test::test_commands(), std::move(invocation));
    });
    // The app and the fixture share this object, so a test can read the use count that the
    // commands raised.
    builder.manage(nats);
    auto backend = std::make_unique<HeadlessBackend>();
    // The raw pointer has to be taken before the unique_ptr is moved into build(); afterwards the
    // local `backend` is null.
    backend_ = backend.get();
    auto app = builder.build({}, std::move(backend));
    // A fatal failure in SetUp() makes GoogleTest skip the test body, so no test goes on to use an
    // empty `app_`.
    ASSERT_TRUE(app) << app.error().message;
    app_.emplace(*app);
    // call() names this window as the source of its invocations. The label shows up in the record
    // "get_account_cash_position A1 main", whose payload does not carry it.
    ASSERT_TRUE(app_->create_window({.label = "main"}));
  }

  // Blocks until the command has answered, so SYNC and ASYNC commands can sit in the same table.
  InvokeAnswer call(const std::string& command, const std::string& payload) {
    auto answer = backend_->invoke_and_wait("main", command, payload_of(payload));
    if (!answer) {
      // A non-fatal failure is used because ASSERT macros cannot appear in a function that returns
      // a value. The empty answer lets the remaining cases of a table still run.
      ADD_FAILURE() << command << " " << payload << ": no answer";
      return {};
    }
    return *answer;
  }

  // Declared before `app_` and so destroyed after it: the fixture's reference to the state lasts
  // until its app handle is gone.
  std::shared_ptr<test::NatsState> nats = std::make_shared<test::NatsState>();
  // Non-owning; the backend itself was handed to build(), so this is valid only after SetUp() has
  // succeeded.
  HeadlessBackend* backend_ = nullptr;
  // Optional because the app exists only once SetUp() has built it.
  std::optional<framework::App> app_;
};

// One invocation with everything expected of it. Answers are compared as exact text, so member
// order and number format count: a double of 3 has to be written 3.0.
struct Case {
  std::string command;
  std::string payload;  // JSON text, or BYTES
  bool ok;
  std::string answer;  // JSON text of the value or of the error value
  std::string ran;     // the body's record; empty: the body must not run
};

// Runs the cases in order through `call` and compares success flag, answer text and body record.
// The checks are non-fatal, so one wrong row does not hide the rows after it.
void check(CommandDispatch& fixture, const std::vector<Case>& cases,
           const std::function<InvokeAnswer(const std::string&, const std::string&)>& call) {
  for (const auto& c : cases) {
    // Adds command and payload to each failure message, since all cases fail at the same source
    // lines.
    SCOPED_TRACE(c.command + " " + c.payload);
    // Empties the log before each call, so a record can only belong to the current case.
    test::calls().take();
    InvokeAnswer a = call(c.command, c.payload);
    EXPECT_EQ(a.ok, c.ok);
    EXPECT_EQ(a.json, c.answer);
    // Read only after the answer has arrived. A body on a worker thread therefore has to record
    // its run before it answers.
    auto ran = test::calls().take();
    // An empty `ran` demands an empty log. It serves refused calls, and also commands such as
    // is_dev that succeed without leaving a record.
    if (c.ran.empty()) {
      EXPECT_TRUE(ran.empty()) << "the body ran: " << (ran.empty() ? "" : ran[0]);
    } else {
      // Compares the whole list and not just its first entry, so a body that ran twice for one
      // call fails too.
      EXPECT_EQ(ran, std::vector<std::string>{c.ran});
    }
  }
  (void)fixture;
}

// Probes the name lookup with near misses: one character short or long, other case, a space before
// or after, the empty name, and "get_account", a prefix of several real names. The three real
// commands at the top show that the neighbours of the misses do exist. The plugin name is refused
// with a text of its own, different from the one for an unknown command.
TEST_F(CommandDispatch, NamesMatchOnlyWholeAndExact) {
  // Enough for the misses, because a name that is not found is refused before any argument is
  // read.
  const std::string p = "{}";
  check(
      *this,
      {
          {"login", R"({"username":"ayu","password":"pw"})", true, text("welcome ayu"), "login ayu pw"},
          {"get_mutual_fund_portfolio_per_product", R"({"clientCodeF":"F1","userCif":"C1","id":"P1"})", true,
           R"({"units":1.5})", "get_mutual_fund_portfolio_per_product F1 C1 P1"},
          {"unsubscribe_live_trade_all_compressed", p, true, "null",
           "unsubscribe_live_trade_all_compressed ~"},
          {"logi", p, false, not_found("logi"), ""},
          {"get_mutual_fund_portfolio_per_productx", p, false,
           not_found("get_mutual_fund_portfolio_per_productx"), ""},
          {"unsubscribe_live_trade_all_compressed_", p, false,
           not_found("unsubscribe_live_trade_all_compressed_"), ""},
          {"is_devv", p, false, not_found("is_devv"), ""},
          {"get_mutual_fund_portfolio_per_pro", p, false, not_found("get_mutual_fund_portfolio_per_pro"), ""},
          {"Login", p, false, not_found("Login"), ""},
          {"login ", p, false, not_found("login "), ""},
          {" login", p, false, not_found(" login"), ""},
          {"LOGIN", p, false, not_found("LOGIN"), ""},
          {"get_account", p, false, not_found("get_account"), ""},
          {"get_account_cash_positio", p, false, not_found("get_account_cash_positio"), ""},
          {"", p, false, not_found(""), ""},
          {"get_order_list_switching_mf", p, false, not_found("get_order_list_switching_mf"), ""},
          {"plugin:log|log", p, false, text("plugin command plugin:log|log is not available"), ""},
      },
      [this](auto& c, auto& payload) { return call(c, payload); });
}

// Sends each kind of argument good, missing, mistyped and out-of-range values. A refused call has
// to name the failing key and leave the body unrun. For a call that runs, the body's record shows
// the values it received, in row order and with ~ for an absent optional.
TEST_F(CommandDispatch, ArgumentsAreReadByKeyWithTheirTypeRules) {
  const std::string acp = "get_account_cash_position";
  // Row order is clientCode, dateFrom, dateTo, page, stockCode. With clientCode "A" and page "x"
  // the error is therefore the missing dateFrom; the bad page is reported only once both dates are
  // present.
  const std::string tlh = "get_trade_list_history";
  // A number written with a fraction or an exponent is refused even if its value is whole: 2e0 is
  // reported as floating point `2.0`.
  const std::string paging = "get_order_list_stock_paging";
  // Covers the top of u64. 18446744073709551615 is accepted, but one more no longer fits an
  // integer and is parsed as floating point, so the error is "invalid type" and not "invalid
  // value".
  const std::string summary = "post_stock_summary";
  // Here clearCache is a u8, so 255 passes and 256 and -1 are out of range. In
  // get_asmg_product_list the key of the same name is a string, and "0" and 0 swap roles.
  const std::string detail = "get_asmg_product_detail";
  const std::string list = "get_asmg_product_list";
  const std::string live = "get_live_trade";
  // One ~ for each of the command's 15 optional arguments; a change to that argument list has to
  // be followed here.
  const std::string live_none = "get_live_trade ~ ~ ~ ~ ~ ~ ~ ~ ~ ~ ~ ~ ~ ~ ~";
  const std::string window = "create_new_window";
  // Errors inside a list carry the element's index: [1,256] fails "at [1]", since 256 exceeds u8.
  const std::string resize = "resize_image";
  const std::string budget = "update_user_budget";
  // Its payload is a record, so errors inside it add the member's path, as in "at title". In a
  // list of records both parts join, as in "at [0].qty" for the bulk sell.
  const std::string notify = "emit_notification";
  const std::string bulk = "post_order_market_bulk_sell";
  // Rows are grouped by rule. Accepted rows beside refused ones fix the boundary:
  // pin_time_remaining takes 180 but not 2147483648, one above the i32 maximum. Floating-point
  // arguments do accept integers, so changePctMax 3 is recorded as 3.0.
  check(
      *this,
      {
          // missing keys, and keys differing in case
          {acp, "{}", false, missing(acp, "clientCode"), ""},
          {acp, R"({"clientcode":"A1"})", false, missing(acp, "clientCode"), ""},
          {acp, R"({"clientCode":"A1","extra":[1,2]})", true, R"({"clientCode":"A1","cashBalance":1250.5})",
           "get_account_cash_position A1 main"},
          {acp, R"({"clientCode":""})", true, R"({"clientCode":"","cashBalance":1250.5})",
           "get_account_cash_position  main"},
          {acp, R"({"clientCode":null})", false,
           arg_error("clientCode", acp, "invalid type: null, expected a string"), ""},
          {acp, R"({"clientCode":12})", false,
           arg_error("clientCode", acp, "invalid type: integer `12`, expected a string"), ""},
          // the first failing argument in row order names the error
          {tlh, "{}", false, missing(tlh, "clientCode"), ""},
          {tlh, R"({"clientCode":"A","page":"x"})", false, missing(tlh, "dateFrom"), ""},
          {tlh, R"({"clientCode":"A","dateFrom":"a","dateTo":"b","page":"x"})", false,
           arg_error("page", tlh, R"(invalid type: string "x", expected i64)"), ""},
          {tlh, R"({"stockCode":"BBCA","page":1,"dateTo":"b","dateFrom":"a","clientCode":"A"})", true, "null",
           "get_trade_list_history A a b 1 BBCA"},
          // members no argument names are ignored
          {"pin_time_remaining", R"({"value":180,"init":true})", true, "null", "pin_time_remaining 180"},
          {"pin_time_remaining", R"({"value":2147483648})", false,
           arg_error("value", "pin_time_remaining", "invalid value: integer `2147483648`, expected i32"), ""},
          {"pause_pin", R"({"value":"true"})", false,
           arg_error("value", "pause_pin", R"(invalid type: string "true", expected a boolean)"), ""},
          {"pause_pin", R"({"value":true})", true, "null", "pause_pin true"},
          // integers are JSON integers only
          {paging, R"({"clientCode":"A","page":"2"})", false,
           arg_error("page", paging, R"(invalid type: string "2", expected i64)"), ""},
          {paging, R"({"clientCode":"A","page":2.5})", false,
           arg_error("page", paging, "invalid type: floating point `2.5`, expected i64"), ""},
          {paging, R"({"clientCode":"A","page":2.0})", false,
           arg_error("page", paging, "invalid type: floating point `2.0`, expected i64"), ""},
          {paging, R"({"clientCode":"A","page":2e0})", false,
           arg_error("page", paging, "invalid type: floating point `2.0`, expected i64"), ""},
          {paging, R"({"clientCode":"A","page":2})", true, "2", "get_order_list_stock_paging A 2"},
          // ranges
          {summary, R"({"page":1,"pageSize":20,"sortBy":-1,"sortType":0,"stockCodes":[]})", false,
           arg_error("sortBy", summary, "invalid value: integer `-1`, expected u64"), ""},
          {summary,
           R"({"page":18446744073709551615,"pageSize":0,"sortBy":0,"sortType":0,"stockCodes":["A","B"]})",
           true, "null", "post_stock_summary 18446744073709551615 0 0 0 [A,B]"},
          {summary, R"({"page":18446744073709551616,"pageSize":0,"sortBy":0,"sortType":0,"stockCodes":[]})",
           false,
           arg_error("page", summary, "invalid type: floating point `1.8446744073709552e+19`, expected u64"),
           ""},
          {summary, R"({"page":1,"pageSize":20,"sortBy":0,"sortType":0,"stockCodes":"A|B"})", false,
           arg_error("stockCodes", summary, R"(invalid type: string "A|B", expected a sequence)"), ""},
          {detail, R"({"productId":"P","clearCache":256})", false,
           arg_error("clearCache", detail, "invalid value: integer `256`, expected u8"), ""},
          {detail, R"({"productId":"P","clearCache":-1})", false,
           arg_error("clearCache", detail, "invalid value: integer `-1`, expected u8"), ""},
          {detail, R"({"productId":"P","clearCache":"0"})", false,
           arg_error("clearCache", detail, R"(invalid type: string "0", expected u8)"), ""},
          {detail, R"({"productId":"P","clearCache":255})", true, "null", "get_asmg_product_detail P 255"},
          {list, R"({"clearCache":"0"})", true, "null", "get_asmg_product_list 0"},
          {list, R"({"clearCache":0})", false,
           arg_error("clearCache", list, "invalid type: integer `0`, expected a string"), ""},
          // optional arguments: missing or null is absent; a payload that is no object leaves them all absent
          {live, "{}", true, "null", live_none},
          {live, R"({"stock":null,"limit":5,"changePctMin":-1.5,"changePctMax":3})", true, "null",
           "get_live_trade ~ ~ ~ -1.5 3.0 ~ 5 ~ ~ ~ ~ ~ ~ ~ ~"},
          {live, R"({"limit":"5"})", false,
           arg_error("limit", live, R"(invalid type: string "5", expected i64)"), ""},
          {live, R"({"limit":5.5})", false,
           arg_error("limit", live, "invalid type: floating point `5.5`, expected i64"), ""},
          {live, "[]", true, "null", live_none},
          {live, "null", true, "null", live_none},
          {acp, R"(["A1"])", false, missing(acp, "clientCode"), ""},
          {acp, "null", false, missing(acp, "clientCode"), ""},
          {acp, R"("A1")", false, missing(acp, "clientCode"), ""},
          {"get_trade_book_type_chart", R"({"stockCode":"BBCA"})", true, "null",
           "get_trade_book_type_chart BBCA ~"},
          {"get_trade_book_type_chart", R"({"stockCode":"BBCA","interval":300})", false,
           arg_error("interval", "get_trade_book_type_chart", "invalid value: integer `300`, expected u8"),
           ""},
          {"get_corporate_action_calendar", R"({"month":5,"year":2025})", true, "null",
           "get_corporate_action_calendar ~ 5 2025"},
          {window, R"({"windowLabel":"sub-3","title":"Orders","url":"/stock"})", true, "null",
           "create_new_window sub-3 Orders ~ ~ /stock"},
          {window,
           R"({"windowLabel":"sub-3","title":"Orders","visible":null,"frameless":true,"url":"/stock"})", true,
           "null", "create_new_window sub-3 Orders ~ true /stock"},
          {window, R"({"windowLabel":"sub-3","title":"Orders","visible":false})", false,
           missing(window, "url"), ""},
          // raw-bytes payloads: commands without arguments run, the others name their first argument
          {"get_account_info", BYTES, true, R"({"name":"Ayu","accounts":["A1","A2"]})", "get_account_info"},
          {"nats_connect", BYTES, true, "true", "nats_connect"},
          {acp, BYTES, false, bytes_error(acp, "clientCode"), ""},
          {live, BYTES, false, bytes_error(live, "action"), ""},
          {"pin_time_remaining", BYTES, false, bytes_error("pin_time_remaining", "value"), ""},
          // lists
          {resize, R"({"imageBytes":[1,2,255],"targetWidth":360})", true, "[1,2,255,104]",
           "resize_image [1,2,255] 360"},
          {resize, R"({"imageBytes":[1,256],"targetWidth":360})", false,
           arg_error("imageBytes", resize, "invalid value: integer `256`, expected u8 at [1]"), ""},
          {resize, R"({"imageBytes":[],"targetWidth":-1})", false,
           arg_error("targetWidth", resize, "invalid value: integer `-1`, expected u32"), ""},
          {resize, R"({"imageBytes":[],"targetWidth":360.5})", false,
           arg_error("targetWidth", resize, "invalid type: floating point `360.5`, expected u32"), ""},
          {resize, R"({"imageBytes":[],"targetWidth":"360"})", false,
           arg_error("targetWidth", resize, R"(invalid type: string "360", expected u32)"), ""},
          {budget,
           R"({"budgetValue":1000000,"budgetFrac1":0.5,"budgetFrac2":0.25,"budgetFrac3":0.25,"fractions":[1,2.5]})",
           true, "null", "update_user_budget 1000000.0 0.5 0.25 0.25 [1.0,2.5]"},
          {budget, R"({"budgetValue":1,"budgetFrac1":1,"budgetFrac2":1,"budgetFrac3":1,"fractions":["a"]})",
           false, arg_error("fractions", budget, R"(invalid type: string "a", expected f64 at [0])"), ""},
          // JSON arguments: any value, or a record the body reads
          {"emit_state_sync", R"({"eventName":"state-sync:ui","payload":{"a":1,"b":[true,null]}})", true,
           R"({"a":1,"b":[true,null]})", R"(emit_state_sync state-sync:ui {"a":1,"b":[true,null]})"},
          {"emit_state_sync", R"({"eventName":"x","payload":null})", true, "null", "emit_state_sync x null"},
          {"emit_state_sync", R"({"eventName":"x"})", false, missing("emit_state_sync", "payload"), ""},
          {notify, R"({"payload":{"title":"Order done"}})", true, "null", "emit_notification Order done/~"},
          {notify, R"({"payload":{}})", false, arg_error("payload", notify, "missing field `title`"), ""},
          {notify, R"({"payload":{"title":5}})", false,
           arg_error("payload", notify, "invalid type: integer `5`, expected a string at title"), ""},
          {notify, R"({"payload":"Order done"})", false,
           arg_error("payload", notify, R"(invalid type: string "Order done", expected struct Notification)"),
           ""},
          {bulk, R"({"clientCode":"A","listSell":[{"stockCode":"BBCA","qty":2}]})", true, "null",
           "post_order_market_bulk_sell A [BBCAx2]"},
          {bulk, R"({"clientCode":"A","listSell":[{"stockCode":"BBCA","qty":"1"}]})", false,
           arg_error("listSell", bulk, R"(invalid type: string "1", expected i64 at [0].qty)"), ""},
          // framework-supplied state is never read from the page
          {"subscribe_stock_summary",
           R"({"page":1,"pageSize":10,"sortBy":2,"sortType":1,"stockCodes":["BBCA"],"listenerName":"main"})",
           true, "null", "subscribe_stock_summary 1 10 2 1 [BBCA] ~ main"},
      },
      [this](auto& c, auto& payload) { return call(c, payload); });
  // The table runs each of these two commands once and the state is new for this test, so adding
  // another row for either one changes the expected number.
  EXPECT_EQ(nats->uses.load(), 2) << "nats_connect and subscribe_stock_summary got the managed state";
}

// A body's own error value reaches the page without the "invalid args" frame that argument errors
// get. It may be a string or, as for fetch_url_as_base64, a JSON object that arrives member for
// member.
TEST_F(CommandDispatch, BodiesAnswerWithTheirValueOrTheirErrorValueUnchanged) {
  check(*this,
        {
            {"fetch_page_content", R"({"url":"http://127.0.0.1:1/"})", false, text("Failed to fetch the URL"),
             "fetch_page_content http://127.0.0.1:1/"},
            {"fetch_url_as_base64", R"({"url":"x"})", false,
             R"({"message":"Not Found","status":"404","body":"no such page"})", "fetch_url_as_base64 x"},
            {"check_update", "{}", false, text("the update server is on fire"), "check_update"},
            {"is_dev", "{}", true, "false", ""},
            {"get_cargo_pkg_name", BYTES, true, text("kovraplus"), ""},
        },
        [this](auto& c, auto& payload) { return call(c, payload); });
}

// One set of rules for both kinds: the same payloads give the same answers from the SYNC and the
// ASYNC twin.
TEST_F(CommandDispatch, SyncAndAsyncCommandsReadArgumentsAlike) {
  // A case without a command, so that the same list can be run against both twins.
  struct Probe {
    std::string payload;
    bool ok;
    std::string answer;  // "%" stands for the command's name
  };
  // The good payload with one member replaced.
  auto with = [](const std::string& member) {
    // The valid arguments; sent unchanged they would give "t 1 2 3 4.5 ~ [a]". `flag` is left out
    // on purpose, which makes absence of the optional argument the default.
    std::vector<std::pair<std::string, std::string>> members{
        {"text", R"("t")"}, {"n", "1"}, {"b", "2"}, {"u", "3"}, {"x", "4.5"}, {"list", R"(["a"])"}};
    // The first colon ends the key, so later colons in the value do no harm. For "n":-7 it is at
    // index 3: substr(1, 1) gives n without its quotes, and the value starts at index 4.
    auto colon = member.find(':');
    std::string key = member.substr(1, colon - 2), value = member.substr(colon + 1);
    bool replaced = false;
    for (auto& [k, v] : members) {
      // The comma operator puts both assignments under the `if`; splitting them into two
      // statements without braces would set `replaced` for every member.
      if (k == key) v = value, replaced = true;
    }
    // Reached for `flag`, which the defaults lack, so the member is added instead of replaced.
    if (!replaced) members.emplace_back(key, value);
    std::string out = "{";
    // The length exceeds 1 once a member follows the opening brace, so the first member gets no
    // comma before it.
    for (auto& [k, v] : members) out += (out.size() > 1 ? "," : "") + ("\"" + k + "\":") + v;
    return out + "}";
  };
  auto err = [](std::string_view key, std::string_view detail) { return arg_error(key, "%", detail); };
  // Pairs values at a type's limit with the next value beyond it: b 255 and 256, n -2147483648 and
  // -2147483649. An empty `text` gives an answer that starts with a space. The payload with n
  // "bad" and b -1 reports the missing `text`, because arguments are read in row order and reading
  // stops at the first failure.
  std::vector<Probe> probes{
      {R"({"text":"","n":-2147483648,"b":0,"u":18446744073709551615,"x":2,"list":[]})", true,
       text(" -2147483648 0 18446744073709551615 2.0 ~ []")},
      {with(R"("n":2147483647)"), true, text("t 2147483647 2 3 4.5 ~ [a]")},
      {with(R"("n":-2147483649)"), false, err("n", "invalid value: integer `-2147483649`, expected i32")},
      {with(R"("b":255)"), true, text("t 1 255 3 4.5 ~ [a]")},
      {with(R"("b":256)"), false, err("b", "invalid value: integer `256`, expected u8")},
      {with(R"("u":-1)"), false, err("u", "invalid value: integer `-1`, expected u64")},
      {with(R"("u":1.0)"), false, err("u", "invalid type: floating point `1.0`, expected u64")},
      {with(R"("x":"1")"), false, err("x", R"(invalid type: string "1", expected f64)")},
      {with(R"("x":-7)"), true, text("t 1 2 3 -7.0 ~ [a]")},
      {with(R"("flag":null)"), true, text("t 1 2 3 4.5 ~ [a]")},
      {with(R"("flag":false)"), true, text("t 1 2 3 4.5 false [a]")},
      {with(R"("flag":"yes")"), false, err("flag", R"(invalid type: string "yes", expected a boolean)")},
      {with(R"("list":[1])"), false, err("list", "invalid type: integer `1`, expected a string at [0]")},
      {with(R"("list":null)"), false, err("list", "invalid type: null, expected a sequence")},
      {R"({"n":"bad","b":-1})", false, missing("%", "text")},
      {R"({"text":"t","b":-1})", false, missing("%", "n")},
      {BYTES, false, bytes_error("%", "text")},
  };
  // The expected answers come from one list, so a rule that changed for only one kind of command
  // fails under that twin's name.
  for (const char* name : {"probe_sync", "probe_async"}) {
    std::vector<Case> cases;
    for (const auto& p : probes) {
      std::string answer = p.answer;
      // Loops because an argument error names the command twice. It ends because neither command
      // name contains a "%". Replacing inside finished JSON text is fine, as the names need no
      // escaping.
      for (std::size_t pos; (pos = answer.find('%')) != std::string::npos;) answer.replace(pos, 1, name);
      // The probe bodies leave no record, so `ran` stays empty for successful calls as well.
      cases.push_back({name, p.payload, p.ok, answer, ""});
    }
    SCOPED_TRACE(name);
    check(*this, cases, [this](auto& c, auto& payload) { return call(c, payload); });
  }
}

// Calls the backend without waiting, because the point is when and on which thread each answer
// comes. SYNC commands and unknown names have to be answered before invoke() returns; ASYNC
// commands answer from another thread, and that includes their argument errors.
TEST_F(CommandDispatch, SyncAnswersBeforeDispatchReturnsAsyncAnswersFromAWorker) {
  const auto main = std::this_thread::get_id();
  struct Seen {
    std::mutex m;
    std::vector<InvokeAnswer> answers;
  };
  // Shared with the callbacks, so an answer that arrives after a failed assertion has ended the
  // test still finds the list alive.
  auto seen = std::make_shared<Seen>();
  auto done = [seen](InvokeAnswer a) {
    std::lock_guard lock(seen->m);
    seen->answers.push_back(std::move(a));
  };
  // Takes the lock itself, so it must not be called while the test holds `seen->m`; std::mutex is
  // not recursive.
  auto count = [&] {
    std::lock_guard lock(seen->m);
    return seen->answers.size();
  };

  // The assertion directly after each call does no waiting: an answer that came later from a
  // worker would leave the count one short and fail.
  backend_->invoke("main", "pin_time_remaining", json_payload(R"({"value":"x"})"), done);
  ASSERT_EQ(count(), 1u) << "a SYNC argument error is answered within the dispatch";
  backend_->invoke("main", "pin_time_remaining", json_payload(R"({"value":60})"), done);
  ASSERT_EQ(count(), 2u) << "a SYNC body answers within the dispatch";
  backend_->invoke("main", "unknown_name", json_payload("{}"), done);
  ASSERT_EQ(count(), 3u) << "a refusal is answered within the dispatch";

  // Fails on the missing clientCode, yet is expected from a worker, which shows that ASYNC
  // arguments are not read on the calling thread.
  backend_->invoke("main", "get_account_cash_position", json_payload("{}"), done);
  backend_->invoke("main", "get_account_cash_position", json_payload(R"({"clientCode":"A"})"), done);
  // Bounds the polling, so a lost answer fails the count check after ten seconds instead of
  // hanging the test.
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (count() < 5 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  ASSERT_EQ(count(), 5u);
  // Held to the end of the test, which is why the checks below read `answers` directly and no
  // longer use count().
  std::lock_guard lock(seen->m);
  // Indexes 0 to 2 are certain, since each of those answers was awaited in order. The two ASYNC
  // answers may arrive in either order, so only their thread is checked.
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(seen->answers[i].thread, main) << i;
  for (std::size_t i = 3; i < 5; ++i)
    EXPECT_NE(seen->answers[i].thread, main) << "read and answered on a worker";
  EXPECT_FALSE(seen->answers[0].ok);
  EXPECT_TRUE(seen->answers[1].ok);
  EXPECT_EQ(seen->answers[2].json, not_found("unknown_name"));
}

// Starts the second run without waiting for the first, and both have to answer "together". If runs
// of one command were queued one after the other, the first could not meet its peer.
TEST_F(CommandDispatch, TwoRunsOfOneAsyncCommandOverlapAndEachIsAnsweredOnce) {
  // The counter is shared by the test commands and outlives a fixture, so a repeated run has to
  // start from zero.
  test::peers_running = 0;
  struct Seen {
    std::mutex m;
    // Keeps a list for each tag, so a second answer to the same call shows up as size 2 instead of
    // overwriting the first.
    std::map<std::string, std::vector<InvokeAnswer>> by_tag;
  };
  auto seen = std::make_shared<Seen>();
  for (std::string tag : {"first", "second"}) {
    // The tag goes into the payload and is also captured by the callback, which ties each answer
    // to its own call.
    backend_->invoke("main", "wait_for_peer", json_payload(R"({"tag":")" + tag + R"("})"),
                     [seen, tag](InvokeAnswer a) {
                       std::lock_guard lock(seen->m);
                       seen->by_tag[tag].push_back(std::move(a));
                     });
  }
  auto deadline = std::chrono::steady_clock::now() + 15s;
  // The size test comes first, so operator[] is reached only when both tags exist and adds no
  // empty entry while polling.
  auto answered = [&] {
    std::lock_guard lock(seen->m);
    return seen->by_tag.size() == 2 && seen->by_tag["first"].size() + seen->by_tag["second"].size() >= 2;
  };
  while (!answered() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  std::this_thread::sleep_for(50ms);  // room for a wrong second answer to arrive
  std::lock_guard lock(seen->m);
  // If the deadline passed without an answer, operator[] creates an empty list here and the size
  // check fails with 0.
  ASSERT_EQ(seen->by_tag["first"].size(), 1u);
  ASSERT_EQ(seen->by_tag["second"].size(), 1u);
  EXPECT_EQ(seen->by_tag["first"][0].json, text("first together"));
  EXPECT_EQ(seen->by_tag["second"][0].json, text("second together"));
}

// Calls dispatch() with an Invocation built by hand, to see what it leaves behind. It takes an
// rvalue, but for an unknown name it must not move from it, because the framework still has to
// answer that same invocation.
TEST(CommandDispatchDirect, AnUnknownNameLeavesTheInvocationToTheFramework) {
  auto backend = std::make_unique<HeadlessBackend>();
  auto app = framework::Builder().build({}, std::move(backend));
  ASSERT_TRUE(app);
  // Declared before `invocation`, so it is destroyed later; the resolvers write to it by
  // reference, even when they are dropped.
  std::vector<std::pair<bool, std::string>> answers;
  framework::Invocation invocation(*app, "get_order_list_switching_mf", json_payload("{}"), nullptr,
                                   framework::InvokeResolver([&](bool ok, std::string json) {
                                     answers.emplace_back(ok, std::move(json));
                                   }));
  // std::move is only a cast, so reading `invocation` afterwards is meaningful as long as
  // dispatch() returned false.
  EXPECT_FALSE(dispatch(test::test_commands(), std::move(invocation)));
  EXPECT_TRUE(invocation.resolver.pending()) << "the invocation is untouched";
  EXPECT_EQ(invocation.command, "get_order_list_switching_mf");
  EXPECT_TRUE(answers.empty());

  // Assigning over the pending invocation drops its resolver, and that sends the first answer. The
  // new one holds a name the table knows.
  invocation = framework::Invocation(*app, "is_dev", json_payload("{}"), nullptr,
                                     framework::InvokeResolver([&](bool ok, std::string json) {
                                       answers.emplace_back(ok, std::move(json));
                                     }));
  // True means that dispatch() took the invocation. Being SYNC, is_dev has already answered when
  // it returns, so the count can be checked at once.
  EXPECT_TRUE(dispatch(test::test_commands(), std::move(invocation)));
  // The first resolver, replaced unanswered, rejected; the second answered is_dev.
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0], (std::pair<bool, std::string>{false, text("the command ended without an answer")}));
  EXPECT_EQ(answers[1], (std::pair<bool, std::string>{true, "false"}));
}

// "login" is in the test table, but this app never connects that table, so the framework has to
// refuse it with the same text as for an unknown name.
TEST(CommandDispatchDirect, WithoutAnInvokeHandlerEveryNameIsNotFound) {
  auto backend = std::make_unique<HeadlessBackend>();
  // Taken before the move, as the unique_ptr is empty afterwards.
  auto* raw = backend.get();
  auto app = framework::Builder().build({}, std::move(backend));
  ASSERT_TRUE(app);
  // The window label is empty because this test creates no window.
  auto answer = raw->invoke_and_wait("", "login", json_payload("{}"));
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->ok);
  EXPECT_EQ(answer->json, not_found("login"));
}

// Checks the resolver through its three endings: answered several times, moved and then dropped,
// and rejected once. Each block ends the resolver's life, so an answer sent by its destructor is
// already in the list when the next block starts.
TEST(InvokeResolver, AnswersExactlyOnceAndNeverLeavesACallWaiting) {
  std::vector<std::pair<bool, std::string>> answers;
  // Passed as an lvalue, so each resolver gets a copy, and all copies append to the same list.
  auto sink = [&](bool ok, std::string json) { answers.emplace_back(ok, std::move(json)); };
  {
    framework::InvokeResolver r(sink);
    // Only this first answer may reach the sink; the later resolve and reject_text have to be
    // ignored without an error.
    r.resolve("1");
    r.resolve("2");
    r.reject_text("late");
    EXPECT_FALSE(r.pending());
  }
  {
    framework::InvokeResolver r(sink);
    // The duty to answer moves along. If the source stayed pending, both destructors would send a
    // rejection and the call would be answered twice.
    framework::InvokeResolver moved = std::move(r);
    EXPECT_FALSE(r.pending());
    EXPECT_TRUE(moved.pending());
  }  // dropped unanswered
  {
    framework::InvokeResolver r(sink);
    // The error object arrives as written, not quoted again as a string.
    r.reject(R"({"message":"x"})");
  }
  using A = std::pair<bool, std::string>;
  // Comparing the whole list proves both order and number: one entry for each block, with no trace
  // of "2", "late" or the moved-from resolver.
  EXPECT_EQ(answers, (std::vector<A>{{true, "1"},
                                     {false, text("the command ended without an answer")},
                                     {false, R"({"message":"x"})"}}));
}

}  // namespace
}  // namespace kovraplus::command
