// What the page receives from the feature configuration, the last-update dates, the saved
// workspaces and the alert settings: the records decoded strictly and written again, every member
// of a record written (absent ones as null), members the records lack dropped.
#include <memory>
#include <string>
#include <string_view>

#include <boost/json.hpp>

#include "features/settings/commands.h"
#include "support/feature_test.h"

namespace kovraplus::settings::testing {
namespace {

using kovraplus::test::AnswerCase;
using kovraplus::test::FakeResponse;
using SettingsTest = kovraplus::test::FeatureTest<&commands>;

constexpr const char* CONFIG = "/kp-feature-config/v1/feature/config";
constexpr const char* BROKER = "/kp-feature-config/v1/last-date/broker-summary";
constexpr const char* MARKET = "/kp-feature-config/v1/last-date/market-info";
// One fixed answer for every decoding failure: it names neither the member at fault nor the HTTP
// status, so the refused cases below can all share it.
constexpr const char* UNDECODABLE = R"({"body":"error decoding response body","message":"Struct Deserialization error"})";

// The number limits are tested at their edges. A length of 18446744073709551615, the largest
// unsigned 64-bit value, passes, while -1 and 1.0 do not; a status of 2147483648 is one past the
// signed 32-bit range and is refused. An empty list is a valid answer, but null data or an entry
// without its feature name fails the whole answer. An HTTP 500 is reported with the raw body and
// with its status as a string.
TEST_F(SettingsTest, FeatureConfigKeepsEveryEntryAndItsValue) {
  const AnswerCase cases[] = {
      // Any JSON value; an object's members ascending; two entries of one name both kept; keys
      // the records do not name dropped; the body's status not checked.
      {"get_feature_config", "{}", CONFIG,
       FakeResponse::json(200, R"({"status":500,"message":"m","length":18446744073709551615,"x":1,"data":[)"
                               R"({"feature":"PIN_LIFE_TIME","config":30,"y":2},{"feature":"A","config":null},)"
                               R"({"feature":"B","config":[true,"t",1.5]},{"feature":"C","config":{"b":{"d":1,"c":2},"a":0}},)"
                               R"({"feature":"A","config":"again"}]})"),
       true,
       R"({"status":500,"message":"m","length":18446744073709551615,"data":[{"feature":"PIN_LIFE_TIME","config":30},)"
       R"({"feature":"A","config":null},{"feature":"B","config":[true,"t",1.5]},)"
       R"({"feature":"C","config":{"a":0,"b":{"c":2,"d":1}}},{"feature":"A","config":"again"}]})"},
      {"get_feature_config", "{}", CONFIG, FakeResponse::json(200, R"({"status":0,"message":"","length":0,"data":[]})"),
       true, R"({"status":0,"message":"","length":0,"data":[]})"},
      {"get_feature_config", "{}", CONFIG, FakeResponse::json(200, R"({"status":0,"message":"","length":-1,"data":[]})"),
       false, UNDECODABLE},
      {"get_feature_config", "{}", CONFIG, FakeResponse::json(200, R"({"status":0,"message":"","length":1.0,"data":[]})"),
       false, UNDECODABLE},
      {"get_feature_config", "{}", CONFIG,
       FakeResponse::json(200, R"({"status":2147483648,"message":"","length":0,"data":[]})"), false, UNDECODABLE},
      {"get_feature_config", "{}", CONFIG, FakeResponse::json(200, R"({"status":0,"message":"","length":0,"data":null})"),
       false, UNDECODABLE},
      {"get_feature_config", "{}", CONFIG,
       FakeResponse::json(200, R"({"status":0,"message":"","length":0,"data":[{"config":1}]})"), false, UNDECODABLE},
      {"get_feature_config", "{}", CONFIG, FakeResponse::text(500, "down"), false,
       R"({"body":"down","message":"Internal server error","status":"500"})"},
  };
  expect_answers(cases);
}

// The date is plain text and is not parsed, so even an empty string passes. Null is not text and
// is refused, and so is an answer that lacks length, which shows that the envelope members are
// required here too.
TEST_F(SettingsTest, LastDatesPassTheirTextThrough) {
  const AnswerCase cases[] = {
      {"get_last_date_broker_summary", "{}", BROKER,
       FakeResponse::json(200, R"({"data":"15-12-2026","length":1,"message":"ok","status":200})"), true,
       R"({"status":200,"message":"ok","length":1,"data":"15-12-2026"})"},
      {"get_last_date_market_info", "{}", MARKET, FakeResponse::json(200, R"({"status":0,"message":"","length":0,"data":""})"),
       true, R"({"status":0,"message":"","length":0,"data":""})"},
      {"get_last_date_market_info", "{}", MARKET,
       FakeResponse::json(200, R"({"status":0,"message":"","length":0,"data":null})"), false, UNDECODABLE},
      {"get_last_date_broker_summary", "{}", BROKER, FakeResponse::json(200, R"({"status":0,"message":"","data":"x"})"),
       false, UNDECODABLE},
  };
  expect_answers(cases);
}

constexpr const char* WORKSPACES = "/kp-workspace/v1/workspace";
constexpr const char* TEMPLATES = "/kp-workspace/v1/workspace-template";
constexpr const char* SAVE = "/kp-workspace/v1/workspace/save";
constexpr const char* ALERT = "/kp-account-setting-alert/v1/oltuserprofile/alert/";
constexpr const char* SUBSCRIBE = "/kp-account-setting-alert/v1/oltuserprofile/alert/subs";
// Only the members the page must give, so that the save cases depend on their answers alone. The
// layout is itself JSON carried as a string, here an empty list.
constexpr const char* SAVE_ARGS =
    R"({"workspace":{"workspaceName":"a","defaultWorkspace":false,"layoutData":"[]","active":true}})";
// Leaves out alertKey and alertInput, both of which may be absent from an alert.
constexpr const char* ALERT_ARGS =
    R"({"body":{"subsType":1,"alertInfo":{"alertData":{"alertType":1,"parameter":"P","inputType":0,"alertOnOff":true}}}})";

// Decoding is all or nothing: in the two-element case the first workspace is complete, but the
// second lacks defaultWorkspace, so neither reaches the page. A member given twice, a lone object
// in place of the list and an empty body are refused as well. An HTTP failure is a separate path,
// which hands on the server's body as an escaped string instead of the decoding error.
TEST_F(SettingsTest, WorkspaceListsKeepTheirSevenMembersAndLoseTheWholeListOnOneBadElement) {
  const AnswerCase cases[] = {
      {"get_workspace", "{}", WORKSPACES, FakeResponse::json(200, "[]"), true, "[]"},
      // A null description and a missing thumbnail both reach the page as null; the server's
      // other members do not reach it.
      {"get_workspace", "{}", WORKSPACES,
       FakeResponse::json(200, R"([{"userId":"u","id":"1","workspaceName":"W","description":null,"defaultWorkspace":true,)"
                               R"("layoutData":"{\"k\":[]}","active":true,"createdAt":"2026","thumbnailDir":"http://x/1.png"}])"),
       true,
       R"([{"id":"1","workspaceName":"W","description":null,"defaultWorkspace":true,"layoutData":"{\"k\":[]}",)"
       R"("thumbnail":null,"thumbnailDir":"http://x/1.png"}])"},
      {"get_workspace_template", "{}", TEMPLATES,
       FakeResponse::json(200, R"([{"id":"t","workspaceName":"T","defaultWorkspace":false,"layoutData":"","thumbnail":"data:,"}])"),
       true,
       R"([{"id":"t","workspaceName":"T","description":null,"defaultWorkspace":false,"layoutData":"","thumbnail":"data:,","thumbnailDir":null}])"},
      {"get_workspace", "{}", WORKSPACES, FakeResponse::json(200, R"({"id":"1"})"), false, UNDECODABLE},
      {"get_workspace_template", "{}", TEMPLATES,
       FakeResponse::json(200, R"([{"id":"1","workspaceName":"W","defaultWorkspace":true,"layoutData":""},)"
                               R"({"id":"2","workspaceName":"V","layoutData":""}])"),
       false, UNDECODABLE},
      {"get_workspace", "{}", WORKSPACES,
       FakeResponse::json(200, R"([{"id":"1","id":"2","workspaceName":"W","defaultWorkspace":true,"layoutData":""}])"), false,
       UNDECODABLE},
      {"get_workspace", "{}", WORKSPACES, FakeResponse::json(200, ""), false, UNDECODABLE},
      {"get_workspace", "{}", WORKSPACES, FakeResponse::text(500, R"({"message":"down"})"), false,
       R"({"body":"{\"message\":\"down\"}","message":"Internal server error","status":"500"})"},
  };
  expect_answers(cases);
}

// The save record is also accepted as a list of its members in order, so ["w9"] gives the same
// answer as an object with that id, while an object without an id is refused. Unlike the delete, a
// save does turn an HTTP 400 into a rejection. The delete's answer is one JSON string, so a JSON
// body comes back quoted and escaped, and an empty body as an empty string.
TEST_F(SettingsTest, SaveAnswersTheNewIdAndDeleteAnswersAnyBodyAsText) {
  const AnswerCase cases[] = {
      {"save_workspace", SAVE_ARGS, SAVE, FakeResponse::json(200, R"({"id":"w9","userId":"u"})"), true, R"({"id":"w9"})", "POST"},
      {"save_workspace", SAVE_ARGS, SAVE, FakeResponse::json(200, R"({"status":200})"), false, UNDECODABLE, "POST"},
      {"save_workspace", SAVE_ARGS, SAVE, FakeResponse::json(200, R"(["w9"])"), true, R"({"id":"w9"})", "POST"},
      {"save_workspace", SAVE_ARGS, SAVE, FakeResponse::text(400, "bad"), false,
       R"({"body":"bad","message":"There was a problem with your request","status":"400"})", "POST"},
      // The delete reports no HTTP status: the body, whatever it holds, is the answer.
      {"delete_workspace", R"({"id":"w9"})", WORKSPACES, FakeResponse::text(500, R"({"message":"gone wrong"})"), true,
       R"("{\"message\":\"gone wrong\"}")", "DELETE"},
      {"delete_workspace", R"({"id":"w9"})", WORKSPACES, FakeResponse::text(404, ""), true, R"("")", "DELETE"},
      {"delete_workspace", R"({"id":"w9"})", WORKSPACES, FakeResponse::json(200, R"({"status":200})"), true,
       R"("{\"status\":200}")", "DELETE"},
  };
  expect_answers(cases);
}

// Layouts and screenshots of several megabytes pass both ways byte for byte: no size limit of the
// reader short of the transport's, no text shortened or re-escaped.
TEST_F(SettingsTest, MultiMegabyteLayoutsAndThumbnailsPassThroughUnchanged) {
  std::string layout = "[";
  // Grows until the text reaches 5 << 20, that is 5242880 bytes, so the number of elements follows
  // from their size. Taking i modulo 97 keeps x to one or two digits.
  for (int i = 0; layout.size() < (5u << 20); ++i) {
    if (i) layout += ',';
    layout += R"({"kind":"stk-running-trade","x":)" + std::to_string(i % 97) + R"(,"name":"\u00e9\"q\""})";
    // Now and then a tab, U+2028 and UTF-8 between them: the core never reads the text.
    if (i % 1000 == 0) layout += "\t\xe2\x80\xa8 \xc3\xa9";
  }
  layout += ']';
  const std::string thumbnail = "data:image/png;base64," + std::string(3u << 20, 'A');
  // The layout as a JSON string member, escaped as JSON writes it.
  std::string escaped;
  // Builds the exact text expected both in the request and in the page's answer. Quotes and
  // backslashes gain a backslash, so the two characters \" become the four \\\". Tab and U+2028
  // become escapes, while the bytes of other non-ASCII characters are copied as they are.
  for (std::size_t i = 0; i < layout.size(); ++i) {
    const char c = layout[i];
    if (c == '\t') {
      escaped += "\\t";
    } else if (layout.compare(i, 3, "\xe2\x80\xa8") == 0) {
      escaped += "\\u2028";
      // U+2028 takes three bytes; two are skipped here and the loop's own step skips the third.
      i += 2;
    } else {
      if (c == '"' || c == '\\') escaped += '\\';
      escaped += c;
    }
  }

  gateway.on("POST", SAVE, FakeResponse::json(200, R"({"id":"big"})"));
  auto saved = call("save_workspace", R"({"workspace":{"workspaceName":"Big","defaultWorkspace":false,"layoutData":")" +
                                          escaped + R"(","thumbnail":")" + thumbnail + R"(","active":true}})");
  // Cuts the failure text to 300 characters, since an answer here can run to megabytes.
  ASSERT_TRUE(saved.ok) << saved.json.substr(0, 300);
  EXPECT_EQ(saved.json, R"({"id":"big"})");
  ASSERT_EQ(gateway.requests().size(), 1u);
  // Members the page left out are still sent, as null, and in the record's fixed order. The
  // comparison is of whole texts, so a changed order or another way of escaping would fail it too.
  const std::string expected_body = R"({"id":null,"workspaceName":"Big","description":null,"defaultWorkspace":false,"layoutData":")" +
                                    escaped + R"(","thumbnail":")" + thumbnail +
                                    R"(","thumbnailDir":null,"userId":null,"active":true,"createdAt":null,"updatedAt":null})";
  // Compared inside EXPECT_TRUE so that a mismatch prints the two sizes; EXPECT_EQ would print
  // both megabyte strings.
  EXPECT_TRUE(gateway.requests()[0].body == expected_body) << "the body's size " << gateway.requests()[0].body.size()
                                                           << ", expected " << expected_body.size();

  // The list element has seven members, without the userId, active and date members of the saved
  // body. As it is already in the form the page gets, input and expected output can be the same
  // text.
  const std::string element = R"({"id":"big","workspaceName":"Big","description":null,"defaultWorkspace":false,"layoutData":")" +
                              escaped + R"(","thumbnail":")" + thumbnail + R"(","thumbnailDir":null})";
  gateway.on("GET", WORKSPACES, FakeResponse::json(200, "[" + element + "]"));
  auto listed = call("get_workspace", "{}");
  ASSERT_TRUE(listed.ok) << listed.json.substr(0, 300);
  EXPECT_TRUE(listed.json == "[" + element + "]") << "the answer's size " << listed.json.size();
}

// The server's own way of writing a JSON text: every non-ASCII character and '/' escaped, as
// \uXXXX (surrogate pairs past U+FFFF) and "\/". Neither stands outside a string, so the whole text
// can be rewritten.
std::string escaped_as_ascii(std::string_view json) {
  std::string out;
  static constexpr char HEX[] = "0123456789abcdef";
  auto unit = [&](unsigned u) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += HEX[(u >> shift) & 0xF];
  };
  // The loop header does not advance i; each branch moves it past what it has consumed, as a
  // character may take one to four bytes.
  for (std::size_t i = 0; i < json.size();) {
    const auto lead = static_cast<unsigned char>(json[i]);
    if (lead == '/') {
      out += "\\/";
      ++i;
      continue;
    }
    if (lead < 0x80) {
      out += json[i++];
      continue;
    }
    // The lead byte alone decides the length, so the input must be well-formed UTF-8: the
    // continuation bytes are read without checking that they are there.
    const std::size_t length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // The mask strips the length marker from the lead byte: 0x1F for two bytes, 0x0F for three,
    // 0x07 for four. For c3 a9 this leaves 3, and adding the low six bits of a9 gives (3 << 6) |
    // 0x29 = 0xE9.
    unsigned c = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(json[i + k]) & 0x3F);
    i += length;
    if (c < 0x10000) {
      unit(c);
    } else {
      // Beyond U+FFFF the value less 0x10000 is split into two halves of ten bits. U+1F600 leaves
      // 0xF600, whose upper part 0x3D gives d83d and lower part 0x200 gives de00.
      unit(0xD800 + ((c - 0x10000) >> 10));
      unit(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  return out;
}

// A layout of megabytes full of quotes, backslashes, escapes written out as text, NUL, non-ASCII
// and line separators, saved and listed again, comes back to the page character for character
// however the server escapes it, and the page's answer holds no raw line separator.
TEST_F(SettingsTest, SavedLayoutsComeBackCharacterForCharacter) {
  std::string layout = "[";
  for (int i = 0; layout.size() < (5u << 20); ++i) {
    if (i) layout += ',';
    // The escapes in this raw string are characters of the layout, among them a surrogate pair
    // spelt out as text. The next line adds the real characters, of two, three and four bytes,
    // with a tab, U+2028 and a slash. A server or reader that mixes up the two kinds would change
    // the text.
    layout += R"({"i":"stk-)" + std::to_string(i) + R"(","note":"say \"hi\" at C:\\dir\\","esc":"\u00e9\ud83d\ude00",)";
    layout += "\"raw\":\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\t\xe2\x80\xa8/\"}";
    // The length has to be given: appended as a plain literal, "\0" would count as an empty string
    // and add nothing.
    if (i % 1000 == 0) layout += std::string("\0", 1);
  }
  // Ends the layout in a single backslash, so that its escaped form stands right before the
  // closing quote of the JSON string, where a wrong escape would swallow the quote.
  layout += "]\\";
  // The library does the escaping here, so the layout can be written as the page holds it.
  const std::string args = boost::json::serialize(boost::json::object{
      {"workspace", boost::json::object{
                        {"workspaceName", "Big"}, {"defaultWorkspace", false}, {"layoutData", layout}, {"active", true}}}});

  // The saved body names the workspace's id first, as null: the server gives it one.
  struct Server {
    const char* name;
    std::string (*list)(std::string saved);  // the list's answer, from the saved body
  };
  // Three ways for a server to give back the same layout. The first and third replace the ten
  // characters {"id":null at the start of the saved body with an id and leave the rest as text;
  // the second parses the body and writes it anew, so its escaping is the library's own.
  const Server servers[] = {
      {"the saved text as it came", [](std::string saved) { return "[" + saved.replace(0, 10, R"({"id":"w")") + "]"; }},
      {"written again by another writer",
       [](std::string saved) {
         boost::json::value element = boost::json::parse(saved);
         element.as_object()["id"] = "w";
         return "[" + boost::json::serialize(element) + "]";
       }},
      {"with every non-ASCII character escaped",
       [](std::string saved) { return "[" + escaped_as_ascii(saved.replace(0, 10, R"({"id":"w")")) + "]"; }},
  };
  for (const Server& server : servers) {
    SCOPED_TRACE(server.name);
    // Shared by both handlers: the save stores the body and the later list reads it. The handlers
    // own it jointly because they stay registered with the gateway after this pass of the loop has
    // ended.
    auto saved = std::make_shared<std::string>();
    gateway.on_handler("POST", SAVE, [saved](const kovraplus::https::Request& request) {
      *saved = request.body;
      return FakeResponse::json(200, R"({"id":"w"})");
    });
    gateway.on_handler("GET", WORKSPACES, [saved, list = server.list](const kovraplus::https::Request&) {
      return FakeResponse::json(200, list(*saved));
    });
    auto answer = call("save_workspace", args);
    ASSERT_TRUE(answer.ok) << answer.json.substr(0, 300);
    // Guards the fixed ten-character replacement above: if the body began in another way, the list
    // would be built from broken text and the later failures would mislead.
    ASSERT_TRUE(saved->starts_with(R"({"id":null,)")) << saved->substr(0, 100);
    auto listed = call("get_workspace", "{}");
    ASSERT_TRUE(listed.ok) << listed.json.substr(0, 300);
    // Searches for the three raw bytes of U+2028. The layout is full of them, so they must have
    // been escaped in the answer, even when the server sent them raw.
    EXPECT_EQ(listed.json.find("\xe2\x80\xa8"), std::string::npos) << "a line separator left raw";
    // Compares the layout after decoding, because the right result is the same characters, not the
    // same escapes.
    boost::json::value page = boost::json::parse(listed.json);
    const boost::json::string& back = page.at(0).at("layoutData").as_string();
    // The view is given its size because the layout holds NUL characters, at which a C string
    // would end.
    EXPECT_TRUE(std::string_view(back.data(), back.size()) == layout)
        << "the layout's size " << back.size() << ", saved " << layout.size();
    EXPECT_EQ(page.at(0).at("workspaceName"), boost::json::value("Big"));
  }
}

// These records differ from the feature configuration's: length is signed, so -1 passes, and an
// alertKey object keeps the order b, a in which it came instead of being sorted. alertType is
// unsigned and reaches 4294967295, the largest 32-bit value. Missing data and a missing
// inputAlertInfo become null, whereas an empty onOffAlertInfo stays an empty list.
TEST_F(SettingsTest, AlertAnswersPassEveryFieldWithAbsentOnesAsNull) {
  const AnswerCase cases[] = {
      {"get_alert", "{}", ALERT, FakeResponse::json(200, R"({"status":200,"message":"success","length":0})"), true,
       R"({"status":200,"message":"success","length":0,"data":null})"},
      // Each key form of an on/off alert passed on as received, a missing one as null; the
      // unsigned boundary accepted; an input alert's list entries with their optional members.
      {"get_alert", "{}", ALERT,
       FakeResponse::json(200, R"({"status":-3,"message":"m","length":-1,"extra":1,"data":{"userId":"U1","onOffAlertInfo":[)"
                               R"({"alertKey":{"b":1,"a":[2]},"alertData":{"alertType":4294967295,"parameter":"P1","inputType":0}},)"
                               R"({"alertKey":7,"alertData":{"alertType":1,"parameter":"P2","inputType":0,"alertOnOff":true}},)"
                               R"({"alertKey":"k","alertData":{"alertType":1,"parameter":"P3","inputType":0,"alertOnOff":null}},)"
                               R"({"alertData":{"alertType":1,"parameter":"P4","inputType":0,"alertOnOff":false,"alertInput":null}}],)"
                               R"("inputAlertInfo":[{"alertKey":"IK","alertData":{"alertType":2,"parameter":"BBCA","inputType":1,)"
                               R"("alertInput":[{"inputName":"price","inputVal":"9000","dataType":"number"},{"inputName":"dir","inputVal":"up"}]}}]}})"),
       true,
       R"({"status":-3,"message":"m","length":-1,"data":{"userId":"U1","onOffAlertInfo":[)"
       R"({"alertKey":{"b":1,"a":[2]},"alertData":{"alertType":4294967295,"parameter":"P1","inputType":0,"alertOnOff":null,"alertInput":null}},)"
       R"({"alertKey":7,"alertData":{"alertType":1,"parameter":"P2","inputType":0,"alertOnOff":true,"alertInput":null}},)"
       R"({"alertKey":"k","alertData":{"alertType":1,"parameter":"P3","inputType":0,"alertOnOff":null,"alertInput":null}},)"
       R"({"alertKey":null,"alertData":{"alertType":1,"parameter":"P4","inputType":0,"alertOnOff":false,"alertInput":null}}],)"
       R"("inputAlertInfo":[{"alertKey":"IK","alertData":{"alertType":2,"parameter":"BBCA","inputType":1,"alertOnOff":null,)"
       R"("alertInput":[{"inputName":"price","inputVal":"9000","dataType":"number","selection":null},)"
       R"({"inputName":"dir","inputVal":"up","dataType":null,"selection":null}]}}]}})"},
      {"get_alert", "{}", ALERT,
       FakeResponse::json(200, R"({"status":200,"message":"success","length":0,"data":{"userId":"U","onOffAlertInfo":[]}})"), true,
       R"({"status":200,"message":"success","length":0,"data":{"userId":"U","onOffAlertInfo":[],"inputAlertInfo":null}})"},
      // A refusal inside a 200 answer is still the page's answer to judge.
      {"set_alert", ALERT_ARGS, SUBSCRIBE, FakeResponse::json(200, R"({"status":500,"message":"failed","length":0,"data":null})"),
       true, R"({"status":500,"message":"failed","length":0,"data":null})", "PUT"},
      {"set_alert", ALERT_ARGS, SUBSCRIBE, FakeResponse::text(500, R"({"message":"no"})"), false,
       R"({"body":"{\"message\":\"no\"}","message":"Internal server error","status":"500"})", "PUT"},
  };
  expect_answers(cases);
}

// The counterpart of the leniency above. onOffAlertInfo may be neither null nor missing, though
// inputAlertInfo may be absent; userId is required once data is present. Numbers with a fraction
// are refused, and alertType fails on both sides of its range, at -1 and at 4294967296. The last
// body has an input alert with neither alertKey nor alertInput, although an on/off alert may lack
// either.
TEST_F(SettingsTest, AlertAnswersThatBreakTheirRecordsAreUndecodable) {
  const char* bodies[] = {
      R"({"status":200,"message":"s","length":0,"data":{"userId":"U","onOffAlertInfo":null}})",
      R"({"status":200,"message":"s","length":0,"data":{"userId":"U"}})",
      R"({"status":200,"message":null,"length":0,"data":null})",
      R"({"status":1.5,"message":"s","length":0,"data":null})",
      R"({"status":200,"message":"s","length":1.5,"data":null})",
      R"({"status":200,"message":"s","length":0,"data":{"onOffAlertInfo":[]}})",
      R"({"status":200,"message":"s","length":0,"data":{"userId":"U","onOffAlertInfo":[{"alertData":{"alertType":-1,"parameter":"P","inputType":0}}]}})",
      R"({"status":200,"message":"s","length":0,"data":{"userId":"U","onOffAlertInfo":[{"alertData":{"alertType":4294967296,"parameter":"P","inputType":0}}]}})",
      R"({"status":200,"message":"s","length":0,"data":{"userId":"U","onOffAlertInfo":[],"inputAlertInfo":[{"alertData":{"alertType":1,"parameter":"P","inputType":0}}]}})",
  };
  for (const char* body : bodies) {
    // A table of one row for each body, as they differ in nothing but the reply.
    const AnswerCase c[] = {{"get_alert", "{}", ALERT, FakeResponse::json(200, body), false, UNDECODABLE}};
    expect_answers(c);
  }
}

// A 403 has two effects: the call is rejected with a message of its own, and the event that asks
// for the PIN form goes out.
TEST_F(SettingsTest, ForbiddenAsksForThePinAndRejects) {
  std::atomic<int> pin_forms = 0;
  // Listening has to start before the call, or the event would be missed.
  app->listen("show_pin_form_immediately", [&pin_forms](const std::string&) { ++pin_forms; });
  gateway.on("GET", CONFIG, FakeResponse::json(403, "{}"));
  auto answer = call("get_feature_config", "{}");
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.json, R"({"body":"{}","message":"This endpoint requires a token","status":"403"})");
  // Exactly one event is expected, so a form requested twice for one refusal would fail as well.
  EXPECT_EQ(pin_forms.load(), 1);
}

}  // namespace
}  // namespace kovraplus::settings::testing
