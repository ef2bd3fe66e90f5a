// The feature configuration holds every setting the page reads, a value the options set replaces
// the built-in one, and the last-update dates are the market's last trading day; each user's saved
// workspaces and alert settings are their own and kept in the state file, the templates are read as
// the client reads them, and a price alert fires once the market reaches its price.
#include "features/settings/records.h"
#include "market/snapshot.h"
#include "routes/fixture.h"
#include "routes/settings.h"
#include "support/temp_dir.h"

namespace {

using namespace kovraplus::sandbox::route_tests;
namespace mk = kovraplus::sandbox::market;
namespace settings = kovraplus::settings;

// Both checks are non-fatal. A bad reply is reported together with its body, and the caller still
// receives a valid object, empty when the body did not parse to one.
boost::json::object answer_of(const HttpsReply& reply) {
  EXPECT_EQ(reply.status, 200) << reply.body;
  auto value = json::parse(reply.body);
  EXPECT_TRUE(value && value->is_object()) << reply.body;
  return value && value->is_object() ? value->as_object() : boost::json::object{};
}

// Reads the whole configuration before and after the options change it, and compares the two
// readings. The changes go straight into the broker's state, so this also shows that the route
// reads that state on each request instead of a copy taken at start.
TEST_F(SandboxRoutes, FeatureConfigHoldsWhatThePageReadsAndWhatTheOptionsSet) {
  const std::vector<std::string> app = {bearer(app_token())};
  // Each call sends a fresh request. Every config is kept as its serialized JSON, so the number
  // 180 reads as 180 without quotes, while a JSON string would keep its quotes.
  auto settings = [&] {
    std::map<std::string, std::string> out;
    auto answer = answer_of(send("GET", "/kp-feature-config/v1/feature/config", app));
    for (const auto& entry : answer["data"].as_array()) {
      out[text_of(entry.as_object().at("feature"))] = json::write(entry.as_object().at("config"));
    }
    // The count is held against the array and not the map, because a feature listed twice would
    // collapse into one map entry and hide the difference.
    EXPECT_EQ(answer["length"].as_int64(), static_cast<std::int64_t>(answer["data"].as_array().size()));
    return out;
  };
  auto built_in = settings();
  for (const char* name : {"ADVANCED_ORDER", "PIN_LIFE_TIME", "MAX_ORDER_LIMIT_DAYS", "SPLIT_ORDER", "FAST_ORDER",
                           "MIN_ORDER_FEE_PERCENT", "BASE_URL_LOGO_PRODUCT", "BASE_URL_LOGO_COMMODITY",
                           "BASE_URL_LOGO_INDEX", "BASE_URL_LOGO_BANK", "BASE_URL_LOGO_CURRENCY"}) {
    // Uses contains because operator[] would insert a missing name, which would hide the gap and
    // also raise the size that is compared further down.
    EXPECT_TRUE(built_in.contains(name)) << name;
  }
  EXPECT_EQ(built_in["PIN_LIFE_TIME"], "180");

  // The value arrives as text and is read as JSON: the blanks around 30 are gone when the route
  // serves it, and the second value is a whole object.
  ASSERT_TRUE(kovraplus::sandbox::set_feature_config(broker_->state(), "PIN_LIFE_TIME", " 30 "));
  ASSERT_TRUE(kovraplus::sandbox::set_feature_config(broker_->state(), "NEW_SWITCH", R"({"b":1})"));
  // A bare word is not JSON, so the call returns false and must leave the 30 set before it in
  // place, which the next reading confirms.
  EXPECT_FALSE(kovraplus::sandbox::set_feature_config(broker_->state(), "PIN_LIFE_TIME", "thirty"));
  auto set = settings();
  EXPECT_EQ(set["PIN_LIFE_TIME"], "30");
  EXPECT_EQ(set["NEW_SWITCH"], R"({"b":1})");
  // Replacing PIN_LIFE_TIME adds no entry and NEW_SWITCH adds one, hence exactly one more than
  // before.
  EXPECT_EQ(set.size(), built_in.size() + 1);
  // Puts back the value that was checked as the built-in one above.
  ASSERT_TRUE(kovraplus::sandbox::set_feature_config(broker_->state(), "PIN_LIFE_TIME", "180"));

  EXPECT_EQ(send("GET", "/kp-feature-config/v1/feature/config").status, 401);
}

TEST_F(SandboxRoutes, LastDatesAreTheLastTradingDay) {
  const std::vector<std::string> app = {bearer(app_token())};
  for (const char* path : {"/kp-feature-config/v1/last-date/broker-summary", "/kp-feature-config/v1/last-date/market-info"}) {
    auto answer = answer_of(send("GET", path, app));
    const std::string date = text_of(answer["data"]);
    ASSERT_EQ(date.size(), 10u) << date;
    // The answer puts the day first, with one separator after the day and one after the month. The
    // pieces are joined as year, month, day: characters 6 to 9, then 3 and 4, then 0 and 1.
    auto day = kovraplus::sandbox::brokerage::parse_date_text(date.substr(6, 4) + date.substr(3, 2) + date.substr(0, 2));
    // Fatal, since the day is dereferenced right after.
    ASSERT_TRUE(day) << date;
    const std::chrono::weekday weekday(*day);
    EXPECT_NE(weekday, std::chrono::Saturday) << date;
    EXPECT_NE(weekday, std::chrono::Sunday) << date;
    // Read after the answer came, so if midnight passes in between, today can only be later than
    // the answer's day and the upper bound still holds.
    const auto today = kovraplus::sandbox::brokerage::trading_time(Clock::now()).date;
    EXPECT_LE(*day, today);
    // The strict bound admits today and the two days before it. On a Sunday the last trading day
    // is Friday, two days back, which still passes.
    EXPECT_GT(*day, today - std::chrono::days(3));
    EXPECT_EQ(send("GET", path).status, 401);
  }
}

constexpr const char* WORKSPACES = "/kp-workspace/v1/workspace";
constexpr const char* SAVE = "/kp-workspace/v1/workspace/save";
constexpr const char* ALERT = "/kp-account-setting-alert/v1/oltuserprofile/alert/";
constexpr const char* SUBSCRIBE = "/kp-account-setting-alert/v1/oltuserprofile/alert/subs";

// The answer's body of a call that must answer 200.
std::string ok_body(const UserCalls& calls, const char* method, const std::string& target, const std::string& body = {}) {
  const HttpsReply reply = calls.raw(method, target, body);
  EXPECT_TRUE(reply.transferred) << method << " " << target << ": " << reply.error;
  // Only the first 300 characters are printed, as some bodies in these tests run to megabytes.
  EXPECT_EQ(reply.status, 200) << method << " " << target << ": " << reply.body.substr(0, 300);
  return reply.body;
}

// Decodes with the client's own record. The error text is evaluated only when the check fails, and
// a failed decode gives an empty list so that the caller can go on to its own checks.
settings::WorkspaceList listed(const UserCalls& calls, const char* path = WORKSPACES) {
  auto list = json::decode<settings::WorkspaceList>(ok_body(calls, "GET", path));
  EXPECT_TRUE(list) << list.error().message;
  return list ? std::move(*list) : settings::WorkspaceList{};
}

// Posts to the same route for a new workspace and for an overwrite; what decides is whether the
// workspace carries an id. Returns the id the server answered, or an empty string when the answer
// cannot be decoded.
std::string saved_id(const UserCalls& calls, const settings::WorkspaceRequestData& workspace) {
  auto answer = json::decode<settings::WorkspaceSaveResponseData>(ok_body(calls, "POST", SAVE, json::encode(workspace)));
  EXPECT_TRUE(answer) << answer.error().message;
  return answer ? answer->id : std::string();
}

// Leaves the id, description and thumbnail unset. Without an id a save creates a new workspace, so
// a caller that wants an overwrite sets the id itself.
settings::WorkspaceRequestData workspace_named(std::string name, std::string layout) {
  return {.workspaceName = std::move(name), .defaultWorkspace = false, .layoutData = std::move(layout), .active = true};
}

// Runs two gateways one after the other over the same state file: the first takes all the writes
// and refusals, the second only reads what was kept.
TEST(SandboxSettingsWorkspaces, EachUsersWorkspacesAreSavedOverwrittenDeletedAndKeptAcrossARestart) {
  kovraplus::test::TempDir dir;
  // Each start opens the same state.db. The directory is declared before both gateways and is
  // therefore destroyed after them.
  auto start = [&] { return start_broker(dir.path() / "state.db"); };
  // A layout and a picture of several megabytes come back byte for byte.
  const std::string big_layout = "[" + std::string(5u << 20, ' ') + R"({"id":"stk-index","q":"\"é\""}])";
  // The blanks in the layout, 5 x 1,048,576 = 5,242,880 of them, are valid JSON that parsing and
  // rewriting would drop, so the later comparison shows that the text is stored as sent. Its
  // escaped quotes and accented letter do the same for string escaping.
  const std::string picture = "data:image/png;base64," + std::string(2u << 20, 'Q');
  std::string first, second;
  {
    // The inner scope ends this gateway before the second one opens the same file.
    auto gateway = start();
    const UserCalls demo(*gateway, "demo"), demo2(*gateway, "demo2");
    EXPECT_TRUE(listed(demo).empty());
    first = saved_id(demo, workspace_named("Morning", "[]"));
    auto big = workspace_named("Big", big_layout);
    big.thumbnail = picture;
    second = saved_id(demo, big);
    EXPECT_NE(first, second);
    EXPECT_TRUE(listed(demo2).empty());

    // An overwrite by id keeps the workspace's place and id.
    auto renamed = workspace_named("Morning 2", R"([{"id":"stk-live-trade"}])");
    // With an id that belongs to the caller, the save overwrites that workspace and must answer
    // the same id.
    renamed.id = first;
    renamed.description = "d";
    EXPECT_EQ(saved_id(demo, renamed), first);

    // One request that must be refused: the pointer picks the signed-in user who sends it, and the
    // status is the one expected.
    struct Refusal {
      const UserCalls* calls;
      const char* method;
      std::string target;
      std::string body;
      unsigned status;
    };
    // The second user presents the first user's id. The save must be refused, and the name read
    // after the restart shows that the workspace was not changed.
    auto foreign = workspace_named("X", "[]");
    foreign.id = first;
    const Refusal refusals[] = {
        {&demo2, "POST", SAVE, json::encode(foreign), 400},  // another user's id
        {&demo, "POST", SAVE, json::encode(workspace_named("", "[]")), 400},
        {&demo, "POST", SAVE, R"({"workspaceName":"a"})", 400},
        {&demo2, "DELETE", std::string(WORKSPACES) + "?id=" + first, "", 404},
        {&demo, "DELETE", std::string(WORKSPACES) + "?id=NOPE", "", 404},
        {&demo, "DELETE", WORKSPACES, "", 400},
    };
    // Deleting another user's workspace gets the same 404 as an id that does not exist, while a
    // delete without any id is a malformed request and gets 400.
    for (const Refusal& r : refusals) {
      const HttpsReply reply = r.calls->raw(r.method, r.target, r.body);
      EXPECT_EQ(reply.status, r.status) << r.method << " " << r.target << " " << reply.body;
    }
    // Saved and deleted before the restart, so the later count of two also shows that a deletion
    // lasts. A second delete of the same id finds nothing.
    const std::string third = saved_id(demo, workspace_named("Gone", "[]"));
    ok_body(demo, "DELETE", std::string(WORKSPACES) + "?id=" + third);
    EXPECT_EQ(demo.raw("DELETE", std::string(WORKSPACES) + "?id=" + third).status, 404);
  }
  auto gateway = start();
  const UserCalls demo(*gateway, "demo");
  const auto list = listed(demo);
  // Fatal, because the entries are read by index below. The overwritten workspace must still come
  // first, ahead of the one saved after it.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].id, first);
  EXPECT_EQ(list[0].workspaceName, "Morning 2");
  EXPECT_EQ(list[0].description, "d");
  EXPECT_EQ(list[0].layoutData, R"([{"id":"stk-live-trade"}])");
  EXPECT_EQ(list[1].id, second);
  // Compared inside EXPECT_TRUE so that a mismatch prints the size and not megabytes of layout;
  // EXPECT_EQ would print both texts.
  EXPECT_TRUE(list[1].layoutData == big_layout) << list[1].layoutData.size();
  EXPECT_TRUE(list[1].thumbnail == picture);
  // The stored members the client drops are there too.
  auto raw = json::parse(ok_body(demo, "GET", WORKSPACES));
  ASSERT_TRUE(raw);
  EXPECT_EQ(text_of(raw->as_array()[0].as_object().at("userId")), "demo");
  EXPECT_FALSE(text_of(raw->as_array()[0].as_object().at("createdAt")).empty());
}

// Templates use the same record as saved workspaces, so the same helper reads them from another
// path.
TEST_F(SandboxRoutes, TemplatesCarryALayoutOfKnownWidgetsAndAPicture) {
  const UserCalls demo(*broker_, "demo");
  const auto templates = listed(demo, "/kp-workspace/v1/workspace-template");
  ASSERT_GE(templates.size(), 3u);
  for (const auto& t : templates) {
    SCOPED_TRACE(t.workspaceName);
    EXPECT_TRUE(t.thumbnail && t.thumbnail->starts_with("data:image/")) << t.thumbnail.value_or("");
    // The layout is a string that itself holds JSON, so it needs a second parse after the answer
    // was decoded.
    auto layout = json::parse(t.layoutData);
    ASSERT_TRUE(layout && layout->is_array() && !layout->as_array().empty()) << t.layoutData;
    for (const auto& widget : layout->as_array()) {
      const auto& w = widget.as_object();
      EXPECT_TRUE(text_of(w.at("id")).starts_with("stk-"));
      EXPECT_EQ(text_of(w.at("window_id")), "main");
      EXPECT_GT(w.at("width").as_int64(), 0);
    }
  }
  // The application token alone does not open these routes, neither for the templates nor for the
  // workspaces; they need a signed-in user.
  EXPECT_EQ(send("GET", "/kp-workspace/v1/workspace-template", {bearer(app_token())}).status, 401);
  EXPECT_EQ(send("GET", WORKSPACES, {bearer(app_token())}).status, 401);
}

// Takes the body and not the request, so it serves reads, changes and refusals alike: a refusal
// has the same shape, with its data left out.
settings::SetAlertResponse alerts_of(const std::string& body) {
  auto answer = json::decode<settings::SetAlertResponse>(body);
  EXPECT_TRUE(answer) << answer.error().message << " " << body;
  return answer ? std::move(*answer) : settings::SetAlertResponse{};
}

// Both type members are 1 for an on/off alert, which is found by its name in parameter and needs
// neither key nor input value.
std::string on_off(const char* parameter, bool on) {
  return json::encode(settings::SetAlertRequest{
      .subsType = 1, .alertInfo = {.alertKey = std::nullopt, .alertData = {1, parameter, 0, on, std::nullopt}}});
}

// Both type members are 2 for a price alert. The parameter is the stock and the price travels as
// text, so 100 is sent as "100". Without a key it asks for a new alert.
std::string price_alert(const std::string& stock, std::int64_t price) {
  return json::encode(settings::SetAlertRequest{
      .subsType = 2, .alertInfo = {.alertKey = std::nullopt, .alertData = {2, stock, 1, true, std::to_string(price)}}});
}

// A refusal the route can explain comes with status 200, a message other than success and no data.
// Only a body that lacks a required part gets 400.
TEST_F(SandboxRoutes, OnOffAlertsAreEachUsersOwnAndRefusalsComeInsideTheAnswer) {
  const UserCalls demo(*broker_, "demo"), demo2(*broker_, "demo2");
  // Maps each alert's name to its state, reading a missing flag as off. It dereferences data, so
  // it must not be given a refused answer.
  auto switches = [](const settings::SetAlertResponse& answer) {
    std::map<std::string, bool> out;
    for (const auto& a : answer.data->onOffAlertInfo) out[a.alertData.parameter] = a.alertData.alertOnOff.value_or(false);
    return out;
  };
  auto before = alerts_of(ok_body(demo, "GET", ALERT));
  ASSERT_TRUE(before.data);
  EXPECT_EQ(before.data->userId, "demo");
  EXPECT_EQ(switches(before).size(), 6u);
  for (const auto& [name, on] : switches(before)) EXPECT_FALSE(on) << name;

  auto set = alerts_of(ok_body(demo, "PUT", SUBSCRIBE, on_off("eq_trade", true)));
  EXPECT_EQ(set.message, "success");
  EXPECT_TRUE(switches(set)["eq_trade"]);
  EXPECT_TRUE(switches(alerts_of(ok_body(demo, "GET", ALERT)))["eq_trade"]);
  // The same alert stays off for the second user.
  EXPECT_FALSE(switches(alerts_of(ok_body(demo2, "GET", ALERT)))["eq_trade"]);

  // An unknown alert name, an unlisted stock and a price of zero, each in an otherwise well-formed
  // request.
  const std::string refused_bodies[] = {on_off("no-such-alert", true), price_alert("NOPE", 100), price_alert("BBCA", 0)};
  for (const std::string& body : refused_bodies) {
    auto answer = alerts_of(ok_body(demo, "PUT", SUBSCRIBE, body));
    EXPECT_NE(answer.message, "success") << body;
    EXPECT_FALSE(answer.data) << body;
  }
  EXPECT_EQ(demo.raw("PUT", SUBSCRIBE, R"({"subsType":1})").status, 400);
  // Switches the alert off again, so the user ends the test with the state found at its start.
  ok_body(demo, "PUT", SUBSCRIBE, on_off("eq_trade", false));
  EXPECT_FALSE(switches(alerts_of(ok_body(demo, "GET", ALERT)))["eq_trade"]);
  EXPECT_EQ(send("GET", ALERT, {bearer(app_token())}).status, 401);
}

// The price alert set between two of the seeded market's ticks fires at the later one, with the
// price it fired at; a switched-off one is gone.
TEST(SandboxSettingsAlerts, APriceAlertFiresOnceTheMarketReachesItsPrice) {
  // A gateway of its own, since the test replaces the running market and would otherwise move the
  // prices the other routes' tests see.
  auto gateway = start_broker();
  const UserCalls demo(*gateway, "demo");
  // Both markets start from the same listings and their generators from the same seed, so the
  // later one passes through the early one's 40 steps and goes on to 400. Its prices are the early
  // market's own future.
  mk::Market early(mk::built_in_listings()), later(mk::built_in_listings());
  mk::Rng early_rng(11), later_rng(11);
  mk::Tick early_tick, later_tick;
  for (int i = 0; i < 40; ++i) early_tick = early.step({0, mk::OPEN_PIN + i}, early_rng);
  for (int i = 0; i < 400; ++i) later_tick = later.step({0, mk::OPEN_PIN + i}, later_rng);
  // A stock whose price moved between the two ticks.
  std::string code;
  std::int64_t target = 0;
  // Takes the first stock with a positive price in both markets and a different one in the later.
  // The target is the later price itself, so it is reached exactly, whether the stock rose or
  // fell.
  for (const mk::Stock& s : early.stocks()) {
    const mk::Stock* then = later.find(s.listing.code);
    if (then && s.last > 0 && then->last > 0 && then->last != s.last) {
      code = s.listing.code;
      target = then->last;
      break;
    }
  }
  ASSERT_FALSE(code.empty());
  // The early market must be in place before the alert is set, so that the alert starts from a
  // price other than its target.
  gateway->state().market().update(early, early_tick);
  auto set = alerts_of(ok_body(demo, "PUT", SUBSCRIBE, price_alert(code, target)));
  ASSERT_TRUE(set.data && set.data->inputAlertInfo);
  ASSERT_EQ(set.data->inputAlertInfo->size(), 1u);
  // Refers into the decoded answer, which lives to the end of the test, so the key can be compared
  // and reused below.
  const auto& alert = set.data->inputAlertInfo->front();
  EXPECT_EQ(alert.alertData.parameter, code);
  EXPECT_EQ(alert.alertData.alertOnOff, true);
  // Turns an alert's named inputs into a map, empty when it has none. Each call builds a new map,
  // so looking up a missing name in one does not affect the next check.
  auto inputs = [](const settings::InputAlertInfo& a) {
    std::map<std::string, std::string> out;
    for (const auto& i : a.alertData.alertInput.value_or(std::vector<settings::AlertInput>{})) out[i.inputName] = i.inputVal;
    return out;
  };
  EXPECT_EQ(inputs(alert)["price"], std::to_string(target));
  EXPECT_FALSE(inputs(alert).contains("firedPrice"));
  // Read again at the same tick: not reached.
  EXPECT_FALSE(inputs(alerts_of(ok_body(demo, "GET", ALERT)).data->inputAlertInfo->front()).contains("firedPrice"));

  // The market jumps straight to the later tick, so the price the alert fires at is the target and
  // not one from the steps between.
  gateway->state().market().update(later, later_tick);
  auto fired = alerts_of(ok_body(demo, "GET", ALERT));
  ASSERT_EQ(fired.data->inputAlertInfo->size(), 1u);
  const auto& after = fired.data->inputAlertInfo->front();
  // A fired alert stays listed under its key, but switched off and with the price and time of
  // firing added to its inputs.
  EXPECT_EQ(after.alertKey, alert.alertKey);
  EXPECT_EQ(after.alertData.alertOnOff, false);
  EXPECT_EQ(inputs(after)["firedPrice"], std::to_string(target));
  EXPECT_FALSE(inputs(after)["firedTime"].empty());

  // Switched off by its key: gone.
  const std::string off = json::encode(settings::SetAlertRequest{
      .subsType = 2, .alertInfo = {.alertKey = alert.alertKey, .alertData = {2, code, 1, false, std::nullopt}}});
  auto gone = alerts_of(ok_body(demo, "PUT", SUBSCRIBE, off));
  // The list is still present in the answer, only empty.
  EXPECT_TRUE(gone.data->inputAlertInfo->empty());
}

}  // namespace
