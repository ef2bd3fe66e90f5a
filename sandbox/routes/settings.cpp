// The feature configuration (every setting the page reads, each replaceable through the settings
// rows of the state, as `--feature-config NAME=JSON` writes them), the last-update dates of market
// information and broker summary from the market's clock, each user's saved workspaces beside the
// built-in templates, and each user's alert settings: the on/off switches and the price alerts,
// which fire once the market's last price reaches them.
#include <boost/describe.hpp>
#include <boost/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "api/envelope.h"
#include "brokerage/desk.h"
#include "common/base64.h"
#include "market/snapshot.h"
#include "features/settings/records.h"
#include "json/json.h"
#include "routes/helpers.h"
#include "routes/registry.h"
#include "routes/settings.h"

namespace kovraplus::sandbox {
namespace {

// Setting rows are keyed by feature name and hold JSON text. The reader feature_config and the
// writer set_feature_config meet through this owner name, so a change must reach both. The
// per-user rows further down use owners that end in the username, which keeps them out of this
// list.
constexpr std::string_view FEATURE_CONFIG_OWNER = "feature-config";

using FeatureEntry = settings::FeatureConfig;

// The settings the page reads, with the values a broker would run the desktop client with.
std::vector<FeatureEntry> built_in_features() {
  // A value may be a JSON boolean, number or string. The order here is the order of the answer,
  // and a stored row replaces the value in place whatever its type was.
  return {
      {"ADVANCED_ORDER", true},
      {"PIN_LIFE_TIME", 180},
      {"MAX_ORDER_LIMIT_DAYS", 90},
      {"SPLIT_ORDER", true},
      {"FAST_ORDER", true},
      {"MIN_ORDER_FEE_PERCENT", 0.3},
      {"BASE_URL_LOGO_PRODUCT", "https://logo.sandbox.localhost/product/"},
      {"BASE_URL_LOGO_COMMODITY", "https://logo.sandbox.localhost/commodity/"},
      {"BASE_URL_LOGO_INDEX", "https://logo.sandbox.localhost/index/"},
      {"BASE_URL_LOGO_BANK", "https://logo.sandbox.localhost/bank/"},
      {"BASE_URL_LOGO_CURRENCY", "https://logo.sandbox.localhost/currency/"},
  };
}

// Starts from the built-in list and lays the stored rows over it. A row SPLIT_ORDER=false changes
// the fourth entry and the length stays 11; a row with a name not in the list is appended and
// makes it 12. The app's bearer is enough here, no signed-in user is needed.
https::Response feature_config(const SandboxState& state, const FeatureStore& store, const https::Request& request) {
  if (!has_app_bearer(state, request)) return unauthorized();
  std::vector<FeatureEntry> data = built_in_features();
  auto set = store.list(FEATURE_CONFIG_OWNER);
  if (!set) return json_answer(500, error_record(500, set.error().message));
  for (auto& [name, text] : *set) {
    auto value = json::parse(text);
    if (!value) continue;  // written checked; a hand-edited row that is no JSON is left out
    auto it = std::find_if(data.begin(), data.end(), [&](const FeatureEntry& e) { return e.feature == name; });
    if (it != data.end()) {
      it->config = std::move(*value);
    } else {
      data.push_back({name, std::move(*value)});
    }
  }
  // Counted before `data` is moved into the envelope, and after the merge, so that appended
  // settings are included.
  const auto length = static_cast<std::int64_t>(data.size());
  return json_answer(200, json::encode(api::Envelope<std::vector<FeatureEntry>>{
                              .status = 200, .message = "success", .length = length, .data = std::move(data)}));
}

// The last trading day up to today, as "DD-MM-YYYY": the market's data of that day is the latest.
std::string last_trading_day() {
  auto day = brokerage::trading_time(Clock::now()).date;
  // A Sunday takes two steps back to Friday, a Saturday one, a weekday none. The loop looks at
  // weekends alone, so a weekday holiday is not stepped over here.
  while (std::chrono::weekday(day) == std::chrono::Saturday || std::chrono::weekday(day) == std::chrono::Sunday) {
    day -= std::chrono::days(1);
  }
  const std::string text = brokerage::date_text(day);  // YYYYMMDD
  // Cuts the fixed-width text by position: "20250314" gives "14", "03" and "2025", joined as
  // "14-03-2025".
  return text.substr(6, 2) + "-" + text.substr(4, 2) + "-" + text.substr(0, 4);
}

// Serves both last-date paths, broker summary and market information, which therefore give the
// same day.
https::Response last_date(const SandboxState& state, const https::Request& request) {
  if (!has_app_bearer(state, request)) return unauthorized();
  return json_answer(200, json::encode(api::Envelope<std::string>{
                              .status = 200, .message = "success", .length = 1, .data = last_trading_day()}));
}

// ---- saved workspaces and templates ----

constexpr std::string_view WORKSPACE_BASE = "/kp-workspace/v1/";
// Owner of the single counter row "last". It belongs to no user, and price alerts draw from it
// too, so a number is not handed out twice across users or between the two kinds of id.
constexpr std::string_view WORKSPACE_IDS = "workspace-ids";

// The username is part of the owner, so a lookup by id reaches the signed-in user's rows and
// another user's id reads as not found.
std::string workspace_owner(const DemoUser& user) {
  return "workspaces:" + user.username;
}

// UTC in ISO 8601 form, such as "2025-03-14T09:30:00Z": 20 characters and the terminator, well
// within the buffer. gmtime_r fills the local `parts` instead of a shared static one, so
// concurrent calls do not disturb each other.
std::string utc_now_text() {
  const std::time_t now = Clock::to_time_t(Clock::now());
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

// One widget of a template's layout, in the page's layout form.
struct TemplateWidget {
  // The pointers refer to string literals, so the struct owns nothing and copies freely.
  const char* id;
  const char* label;
  // Canvas units. template_layout passes them on unchanged and template_thumbnail draws with the
  // same coordinates, so layout and picture agree.
  int x, y, width, height;
};

// Fixed content compiled into the program: templates are not kept in the store, and the save and
// delete handlers look up ids in the user's rows alone.
struct BuiltInTemplate {
  const char* id;
  const char* name;
  const char* description;
  std::vector<TemplateWidget> widgets;
};

// Built on the first call and kept for the life of the process, so the returned reference stays
// valid. Widgets must stay within the 1800 × 830 canvas that the thumbnail shows: in the first
// template the widest row ends at 776 + 1000 = 1776.
const std::vector<BuiltInTemplate>& built_in_templates() {
  static const std::vector<BuiltInTemplate> templates{
      {"TPL-MARKET",
       "Market Overview",
       "Indices, the running trade and the most active stocks",
       {{"stk-index", "Index", 0, 0, 364, 470},
        {"stk-live-trade", "Running Trade", 370, 0, 400, 556},
        {"stk-top-50-stocks", "Top 50 Regular Stocks", 776, 0, 1000, 354}}},
      {"TPL-BROKER",
       "Broker Watch",
       "The day's broker summary beside the top brokers",
       {{"stk-broker-summary", "Broker Summary", 0, 0, 764, 415},
        {"stk-top-broker", "Top Broker", 770, 0, 380, 350},
        {"stk-index", "Index", 770, 356, 364, 470}}},
      {"TPL-CALENDAR",
       "Corporate Calendar",
       "Corporate actions of the month and the indices",
       {{"stk-calendar", "Calendar", 0, 0, 762, 408}, {"stk-index", "Index", 770, 0, 364, 470}}},
  };
  return templates;
}

// Returns the layout as JSON text, not as a nested array, because `layoutData` is a text field in
// the workspace records, for templates and saved workspaces alike.
std::string template_layout(const BuiltInTemplate& t) {
  boost::json::array layout;
  // Raised before each use, so the first widget gets 61, the second 62, and later widgets stack
  // above earlier ones.
  int z = 60;
  for (const TemplateWidget& w : t.widgets) {
    layout.push_back(boost::json::object{{"id", w.id},
                                         {"label", w.label},
                                         {"window_id", "main"},
                                         {"position_x", w.x},
                                         {"position_y", w.y},
                                         {"width", w.width},
                                         {"height", w.height},
                                         {"z_index", ++z},
                                         {"is_max", false},
                                         {"is_min", false},
                                         {"active", false},
                                         {"is_pin_required", false},
                                         {"is_hidden", false}});
  }
  return json::write(layout);
}

// A picture of the template's widgets on its canvas, as an image data URL.
std::string template_thumbnail(const BuiltInTemplate& t) {
  // 4:3, as the chooser's tiles show pictures, the canvas's 1800 × 830 band in its middle.
  std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 -260 1800 1350" width="360" height="270">)"
                    R"(<rect y="-260" width="1800" height="1350" fill="#161a25"/>)";
  // Each box is inset by 4 units on every side. The 6-unit stroke reaches 3 units outwards from
  // the edge and so stays within the widget's own area. An index widget of 364 × 470 at 0, 0 is
  // drawn as 356 × 462 at 4, 4.
  for (const TemplateWidget& w : t.widgets) {
    svg += "<rect x=\"" + std::to_string(w.x + 4) + "\" y=\"" + std::to_string(w.y + 4) + "\" width=\"" +
           std::to_string(w.width - 8) + "\" height=\"" + std::to_string(w.height - 8) +
           R"(" rx="12" fill="#232837" stroke="#f28c28" stroke-width="6"/>)";
    // The label goes into the SVG as it is, so a template's label must hold no "&" or "<", which
    // would break the XML.
    svg += "<text x=\"" + std::to_string(w.x + 30) + "\" y=\"" + std::to_string(w.y + 86) +
           R"(" font-family="sans-serif" font-size="64" fill="#e8e8e8">)" + w.label + "</text>";
  }
  svg += "</svg>";
  // Base64 lets the quotes, spaces and "#" of the SVG stand in a URL without percent-encoding.
  return "data:image/svg+xml;base64," + base64_encode(svg);
}

// Works from the built-in list alone and marks each entry as a default workspace. The answer is a
// bare JSON array without the status envelope, as it is for the user's own workspaces.
https::Response workspace_templates() {
  std::vector<settings::WorkspaceResponseData> list;
  for (const BuiltInTemplate& t : built_in_templates()) {
    list.push_back({.id = t.id,
                    .workspaceName = t.name,
                    .description = t.description,
                    .defaultWorkspace = true,
                    .layoutData = template_layout(t),
                    .thumbnail = template_thumbnail(t),
                    .thumbnailDir = std::nullopt});
  }
  return json_answer(200, json::encode(list));
}

// The user's workspaces as stored, in the order they were first saved (ids grow).
Result<std::vector<settings::WorkspaceRequestData>> stored_workspaces(const FeatureStore& store, const DemoUser& user) {
  // A store failure is passed to the caller, whereas a row that does not decode is dropped, so one
  // bad row does not hide the user's other workspaces.
  auto rows = store.list(workspace_owner(user));
  if (!rows) return fail(rows.error());
  std::vector<settings::WorkspaceRequestData> out;
  for (auto& [id, text] : *rows) {
    auto workspace = json::decode<settings::WorkspaceRequestData>(text);
    if (workspace) out.push_back(std::move(*workspace));  // written checked: a hand-edited row is left out
  }
  return out;
}

https::Response list_workspaces(const FeatureStore& store, const DemoUser& user) {
  auto list = stored_workspaces(store, user);
  if (!list) return store_failure(list.error());
  // An estimate of the encoded size for json::encode: the layout and thumbnail texts make up the
  // bulk, and 512 bytes per workspace cover the remaining fields.
  std::size_t size = 0;
  for (const auto& w : *list) size += w.layoutData.size() + w.thumbnail.value_or("").size() + 512;
  return json_answer(200, json::encode(*list, size));
}

// A new id: the next number of the sandbox's counter, zero-padded so that the store's key order is
// the order of saving.
Result<std::string> next_workspace_id(FeatureStore& store) {
  // Reading and writing the counter are separate steps, so the caller must hold the settings lock,
  // or two requests could get the same number. With no row yet, counting starts at 1.
  auto last = store.get(WORKSPACE_IDS, "last");
  if (!last) return fail(last.error());
  const std::uint64_t next = (*last ? std::stoull(**last) : 0) + 1;
  // The counter is stored before the id is handed out. If the caller's own save then fails, the
  // number is skipped and not reused.
  if (auto put = store.put(WORKSPACE_IDS, "last", std::to_string(next)); !put) return fail(put.error());
  std::string digits = std::to_string(next);
  // 42 becomes "WS00000042". Text order equals number order for up to eight digits; a longer
  // number is left unpadded, and the size check keeps the unsigned subtraction from wrapping.
  return "WS" + std::string(digits.size() < 8 ? 8 - digits.size() : 0, '0') + digits;
}

// An id in the body means an update of that workspace, no id means a new one. Both ways end in the
// same put, which replaces the whole row, so the request must carry the complete workspace and not
// just the changed fields.
https::Response save_workspace(FeatureStore& store, const DemoUser& user, const https::Request& request) {
  auto workspace = json::decode<settings::WorkspaceRequestData>(request.body);
  if (!workspace) return refused(400, "Invalid workspace: " + workspace.error().message);
  if (workspace->workspaceName.empty()) return refused(400, "Workspace name is required");
  const std::string owner = workspace_owner(user);
  const std::string now = utc_now_text();
  // The lookup comes first because put alone would create a row under whatever id the client sent.
  if (workspace->id) {
    auto known = store.get(owner, *workspace->id);
    if (!known) return store_failure(known.error());
    // A broker answers an id it does not hold (a template deleted meanwhile) with 400: the page
    // then saves the workspace as a new one.
    if (!*known) return refused(400, "Workspace not found");
    auto before = json::decode<settings::WorkspaceRequestData>(**known);
    // The creation time comes from the stored row, not from the request. If the old row does not
    // decode, the time of this save takes its place.
    workspace->createdAt = before ? before->createdAt : now;
  } else {
    auto id = next_workspace_id(store);
    if (!id) return store_failure(id.error());
    workspace->id = std::move(*id);
    workspace->createdAt = now;
  }
  // Owner and times are set here after decoding, so whatever the client put in these fields is
  // overwritten.
  workspace->userId = user.username;
  workspace->updatedAt = now;
  // The body's length plus 256 is the size estimate, as the stored text is the request with a few
  // fields filled in.
  const std::string text = json::encode(*workspace, request.body.size() + 256);
  if (auto put = store.put(owner, *workspace->id, text); !put) return store_failure(put.error());
  // Hands back the id so that the client can send it with the next save and update the row instead
  // of adding another.
  return json_answer(200, json::encode(settings::WorkspaceSaveResponseData{.id = *workspace->id}));
}

// Looks the id up before erasing, so that an id the user does not hold gets a 404 and not a
// success.
https::Response delete_workspace(FeatureStore& store, const DemoUser& user, const https::Request& request) {
  const std::optional<std::string> id = decoded_form_value(query_of(request), "id");
  if (!id || id->empty()) return refused(400, "Workspace id is required");
  const std::string owner = workspace_owner(user);
  auto known = store.get(owner, *id);
  if (!known) return store_failure(known.error());
  if (!*known) return refused(404, "Workspace not found");
  if (auto erased = store.erase(owner, *id); !erased) return store_failure(erased.error());
  return json_answer(200, R"({"status":200,"message":"success","data":null})");
}

// ---- alert settings ----

constexpr std::string_view ALERT_BASE = "/kp-account-setting-alert/v1/oltuserprofile/alert/";

// The on/off alerts every user has; parameter, then whether it is on before the user sets it.
constexpr std::string_view ON_OFF_ALERTS[] = {"alert-corporate-action-calendar", "alert-marketing-campaign",
                                              "alert-ipo-and-tender-offer",      "eq_trade",
                                              "alert-rebalancing-reminder",      "alert-trading-ideas"};
// Reported as the alert type of a switch. Requests are told apart by their subscription type
// instead, and a switch request's own alert type is not looked at.
constexpr std::uint32_t ON_OFF_TYPE = 1;
constexpr std::int32_t SUBS_ON_OFF = 1;
// A price alert: subscription type 2, alert type 2 on a stock code (the parameter), its price the
// alert's input; the alert's key names it once set.
constexpr std::int32_t SUBS_PRICE = 2;
// Unsigned as the answer uses it; set_price_alert casts it to compare it with the signed type of
// the request.
constexpr std::uint32_t PRICE_TYPE = 2;

// Rows map an alert parameter to the text "true" or "false". A switch the user has not touched has
// no row.
std::string switches_owner(const DemoUser& user) {
  return "alert-switches:" + user.username;
}
// Rows map an alert key to a PriceAlert as JSON, one row for each alert.
std::string price_alerts_owner(const DemoUser& user) {
  return "price-alerts:" + user.username;
}

// A price alert as kept: the price to reach and from which side, and once reached, when and at what.
struct PriceAlert {
  // Repeats the key of the store row, so that the answer can be built from the decoded value
  // alone. The two must stay equal.
  std::string key;
  std::string stock;
  // A whole number above zero; set_price_alert refuses anything else before an alert is built.
  std::int64_t price = 0;
  bool rising = true;  // set below the price: fires when the last price reaches it from below
  // Turns false when the alert fires. A request to switch an alert off erases its row instead of
  // storing false.
  bool on = true;
  // Set together with `fired_time`: alert_settings reads the time without a check once it has seen
  // this value.
  std::optional<std::int64_t> fired_at;
  std::optional<std::string> fired_time;
};
// Boost.Describe shows generic code just the members listed here, so a new member has to be added
// to this list as well.
BOOST_DESCRIBE_STRUCT(PriceAlert, (), (key, stock, price, rising, on, fired_at, fired_time))

// The price an alert is checked against: the running market's last (else previous) price, else the
// opening list's.
std::optional<std::int64_t> alert_price(const market::MarketView& view, std::string_view stock) {
  // A last price of 0 stands for no trade yet, and then the previous price is taken. The opening
  // list is searched only for a stock the view does not hold. An empty result means the stock is
  // unknown, not that its price is zero.
  if (const market::Stock* s = view.find(stock)) return s->last ? s->last : s->prev;
  for (const market::Stock& s : opening_stocks()) {
    if (s.listing.code == stock) return s.last ? s.last : s.prev;
  }
  return std::nullopt;
}

// Marks the user's live price alerts that the running market's last price has reached as fired.
Result<> fire_reached_alerts(FeatureStore& store, const SandboxState& state, const DemoUser& user) {
  // Runs when the user's alerts are read or a price alert is set. What counts is the last price at
  // that moment, not the prices passed between two reads.
  const auto view = state.market().view();
  // At tick 0 nothing can fire, and the store is not even read.
  if (view->tick == 0) return {};
  const std::string owner = price_alerts_owner(user);
  auto rows = store.list(owner);
  if (!rows) return fail(rows.error());
  for (auto& [key, text] : *rows) {
    auto alert = json::decode<PriceAlert>(text);
    // A fired alert is skipped, so its recorded price and time stay those of the first time it was
    // reached.
    if (!alert || !alert->on || alert->fired_at) continue;
    const market::Stock* s = view->find(alert->stock);
    // Without this check a last price of 0 would satisfy the "at or below" test of each falling
    // alert. For the same reason the previous price is no substitute here, unlike in alert_price.
    if (!s || s->last == 0) continue;
    // The alert's own price counts as reached. A rising alert at 5000 fires with the last price at
    // 5025 and records 5025; a falling one at 4800 fires at 4800 or lower.
    const bool reached = alert->rising ? s->last >= alert->price : s->last <= alert->price;
    if (!reached) continue;
    alert->fired_at = s->last;
    alert->fired_time = utc_now_text();
    alert->on = false;
    // Each alert is written on its own. A failure ends the loop, but those already written stay
    // fired, and the rest are checked again on the next read.
    if (auto put = store.put(owner, key, json::encode(*alert)); !put) return put;
  }
  return {};
}

// Reads without changing anything. The switches come from the fixed list and not from the store,
// so each known switch appears in the same order, set or not, and a stored row of another name is
// ignored.
Result<settings::GetAlertResponseData> alert_settings(const FeatureStore& store, const DemoUser& user) {
  settings::GetAlertResponseData data{.userId = user.username, .onOffAlertInfo = {}, .inputAlertInfo = std::vector<settings::InputAlertInfo>{}};
  auto switches = store.list(switches_owner(user));
  if (!switches) return fail(switches.error());
  for (std::string_view parameter : ON_OFF_ALERTS) {
    // Off until a row says "true"; any other stored text counts as off as well.
    bool on = false;
    for (const auto& [name, value] : *switches) {
      if (name == parameter) on = value == "true";
    }
    data.onOffAlertInfo.push_back({.alertKey = boost::json::value(std::string(parameter)),
                                   .alertData = {.alertType = ON_OFF_TYPE,
                                                 .parameter = std::string(parameter),
                                                 .inputType = 0,
                                                 .alertOnOff = on,
                                                 .alertInput = std::nullopt}});
  }
  auto prices = store.list(price_alerts_owner(user));
  if (!prices) return fail(prices.error());
  for (const auto& [key, text] : *prices) {
    auto alert = json::decode<PriceAlert>(text);
    if (!alert) continue;
    // The alert's figures travel as named texts. Price and condition are present for each alert;
    // the fired price and time follow once it has fired, which lets the reader tell a fired alert
    // from a waiting one.
    std::vector<settings::AlertInput> inputs{
        {.inputName = "price", .inputVal = std::to_string(alert->price), .dataType = "number", .selection = std::nullopt},
        {.inputName = "condition", .inputVal = alert->rising ? ">=" : "<=", .dataType = "text", .selection = std::nullopt}};
    if (alert->fired_at) {
      inputs.push_back({.inputName = "firedPrice", .inputVal = std::to_string(*alert->fired_at), .dataType = "number",
                        .selection = std::nullopt});
      inputs.push_back(
          {.inputName = "firedTime", .inputVal = *alert->fired_time, .dataType = "text", .selection = std::nullopt});
    }
    data.inputAlertInfo->push_back({.alertKey = alert->key,
                                    .alertData = {.alertType = PRICE_TYPE,
                                                  .parameter = alert->stock,
                                                  .inputType = 1,
                                                  .alertOnOff = alert->on,
                                                  .alertInput = std::move(inputs)}});
  }
  return data;
}

// Answers with the user's complete alert settings, after a change as well as on a read, so the
// client needs no second request. It does not check prices; get_alert does that first.
https::Response alert_answer(const FeatureStore& store, const DemoUser& user) {
  auto data = alert_settings(store, user);
  if (!data) return store_failure(data.error());
  return json_answer(200, json::encode(settings::SetAlertResponse{
                              {.status = 200, .message = "success", .length = 1, .data = std::move(*data)}}));
}

https::Response get_alert(FeatureStore& store, const SandboxState& state, const DemoUser& user) {
  // Must come before the read, so that an alert reached just now already shows as fired in this
  // answer.
  if (auto fired = fire_reached_alerts(store, state, user); !fired) return store_failure(fired.error());
  return alert_answer(store, user);
}

// A refusal inside a 200 answer, as the service answers a subscription it does not take.
https::Response alert_refusal(std::string message) {
  return json_answer(200, json::encode(settings::SetAlertResponse{
                              {.status = 400, .message = std::move(message), .length = 0, .data = std::nullopt}}));
}

https::Response set_price_alert(FeatureStore& store, const SandboxState& state, const DemoUser& user,
                                const settings::SetAlertRequest& body) {
  const auto& data = body.alertInfo.alertData;
  const std::string owner = price_alerts_owner(user);
  // Switching off an alert that has a key removes it. This comes before the type and price checks,
  // so a removal needs no price.
  if (body.alertInfo.alertKey && !data.alertOnOff) {
    auto known = store.get(owner, *body.alertInfo.alertKey);
    if (!known) return store_failure(known.error());
    if (!*known) return alert_refusal("Alert not found");
    if (auto erased = store.erase(owner, *body.alertInfo.alertKey); !erased) return store_failure(erased.error());
    return alert_answer(store, user);
  }
  if (data.alertType != static_cast<std::int32_t>(PRICE_TYPE)) return alert_refusal("Unknown alert type");
  std::int64_t price = 0;
  const std::string input = data.alertInput.value_or("");
  // stoll stops at the first character it cannot use: "5000x" gives 5000 with 4 of 5 characters
  // used, which the length check turns into 0. Empty and overflowing texts throw. Each of these
  // cases ends as price 0 and is refused below.
  try {
    std::size_t used = 0;
    price = std::stoll(input, &used);
    if (used != input.size()) price = 0;
  } catch (const std::exception&) {
    price = 0;
  }
  if (price <= 0) return alert_refusal("Price is required");
  const auto view = state.market().view();
  // The current price is needed to decide from which side the alert will be reached, so an alert
  // cannot be set on an unknown stock.
  const std::optional<std::int64_t> last = alert_price(*view, data.parameter);
  if (!last) return alert_refusal("Stock not found");
  std::string key = body.alertInfo.alertKey.value_or("");
  if (key.empty()) {
    auto id = next_workspace_id(store);  // one counter for the feature's ids
    if (!id) return store_failure(id.error());
    // Swaps the prefix and keeps the digits: "WS00000007" becomes "PA00000007".
    key = "PA" + id->substr(2);
  }
  // With a last price of 4900, an alert at 5000 is rising, while one at 4900 or 4800 is falling.
  // The fired fields are left empty, so setting an alert again under its old key arms it anew.
  const PriceAlert alert{.key = key, .stock = data.parameter, .price = price, .rising = price > *last, .on = true};
  if (auto put = store.put(owner, key, json::encode(alert)); !put) return store_failure(put.error());
  // Goes through get_alert and not alert_answer, so an alert whose price is already reached, such
  // as one set at the last price itself, can come back as fired at once.
  return get_alert(store, state, user);
}

// A body that does not decode gets a real 400. A well-formed request for something unknown gets a
// 200 whose content carries the refusal.
https::Response set_alert(FeatureStore& store, const SandboxState& state, const DemoUser& user,
                          const https::Request& request) {
  auto body = json::decode<settings::SetAlertRequest>(request.body);
  if (!body) return refused(400, "Invalid alert: " + body.error().message);
  const auto& data = body->alertInfo.alertData;
  if (body->subsType == SUBS_PRICE) return set_price_alert(store, state, user, *body);
  if (body->subsType != SUBS_ON_OFF) return alert_refusal("Unknown subscription type");
  // Keeps names outside the fixed list out of the store, where they would become rows that no
  // answer shows.
  if (std::find(std::begin(ON_OFF_ALERTS), std::end(ON_OFF_ALERTS), data.parameter) == std::end(ON_OFF_ALERTS)) {
    return alert_refusal("Unknown alert");
  }
  // Writes exactly the texts that alert_settings compares with.
  if (auto put = store.put(switches_owner(user), data.parameter, data.alertOnOff ? "true" : "false"); !put) {
    return store_failure(put.error());
  }
  return alert_answer(store, user);
}

// The handler for the signed-in user, one at a time: ids and alerts are read and written in steps.
template <class F>
Handler for_settings_user(const SandboxState& state, std::shared_ptr<std::mutex> lock, F answer) {
  // Each handler holds a share of the same mutex, so it lives as long as any of them. One lock
  // serves all users, because the id counter is common to them. `state` is held by reference and
  // must outlive the handler.
  return [&state, lock = std::move(lock), answer](const https::Request& request) {
    const DemoUser* user = signed_in_user(state, request);
    if (!user) return unauthorized();
    // Taken after the sign-in check, so refused requests do not wait, and held until the answer is
    // complete.
    std::lock_guard hold(*lock);
    return answer(*user, request);
  };
}

}  // namespace

Result<> set_feature_config(SandboxState& state, std::string_view feature, std::string_view config) {
  auto value = json::parse(config);
  if (!value) return fail("the setting " + std::string(feature) + " is no JSON: " + value.error().message);
  // Stores the parsed value written out again, not the caller's text, so the row is JSON that
  // feature_config can parse.
  return state.feature_store("settings").put(FEATURE_CONFIG_OWNER, feature, json::write(*value));
}

void install_settings_routes(const RouteSetup& setup) {
  // The lambdas capture these references by reference, which binds them to the objects themselves
  // and not to this function's locals. They remain valid after the return as long as the state and
  // the store outlive the server.
  const SandboxState& state = setup.state;
  const FeatureStore& store = setup.store;
  add_route(setup.server, "GET", "/kp-feature-config/v1/feature/config",
            [&state, &store](const https::Request& request) { return feature_config(state, store, request); });
  for (const char* path : {"/kp-feature-config/v1/last-date/broker-summary", "/kp-feature-config/v1/last-date/market-info"}) {
    add_route(setup.server, "GET", path, [&state](const https::Request& request) { return last_date(state, request); });
  }

  // The same store as `store` above, without const, for the handlers that write.
  FeatureStore& own = setup.store;
  // One mutex for the workspace and alert routes together. Separate ones would let a workspace
  // save and a new price alert draw the same number from the counter.
  auto lock = std::make_shared<std::mutex>();
  const std::string workspace(WORKSPACE_BASE);
  add_route(setup.server, "GET", workspace + "workspace",
            for_settings_user(state, lock, [&own](const DemoUser& user, const https::Request&) {
              return list_workspaces(own, user);
            }));
  add_route(setup.server, "GET", workspace + "workspace-template",
            for_settings_user(state, lock, [](const DemoUser&, const https::Request&) { return workspace_templates(); }));
  add_route(setup.server, "POST", workspace + "workspace/save",
            for_settings_user(state, lock, [&own](const DemoUser& user, const https::Request& request) {
              return save_workspace(own, user, request);
            }));
  add_route(setup.server, "DELETE", workspace + "workspace",
            for_settings_user(state, lock, [&own](const DemoUser& user, const https::Request& request) {
              return delete_workspace(own, user, request);
            }));
  const std::string alert(ALERT_BASE);
  add_route(setup.server, "GET", alert, for_settings_user(state, lock, [&own, &state](const DemoUser& user, const https::Request&) {
              return get_alert(own, state, user);
            }));
  add_route(setup.server, "PUT", alert + "subs",
            for_settings_user(state, lock, [&own, &state](const DemoUser& user, const https::Request& request) {
              return set_alert(own, state, user, request);
            }));
}

}  // namespace kovraplus::sandbox
