// The pieces of a declarative REST command that need no server: path slots and their encoders,
// query pairs, bodies, and the answer shapes. The order-lists tests send real requests.
#include <gtest/gtest.h>

#include <boost/describe/class.hpp>
#include <boost/json/value.hpp>

#include "api/client.h"
#include "command/rest.h"
#include "command/rest_record.h"
#include "support/log_capture.h"

namespace kovraplus::command::rest {
namespace {

// Target record of the typed shapes. x has to be present and a JSON integer, while label may be
// missing and is then written as null, so {"x":1} comes back as {"x":1,"label":null}.
struct Point {
  std::int64_t x = 0;
  std::optional<std::string> label;
};
// Answers and bodies list the members in the order given here, x before label, whatever order the
// input had. Keys that are not described, such as "extra" or "y", drop out.
BOOST_DESCRIBE_STRUCT(Point, (), (x, label))

Answer count_of(Point&& p) {
  // Doubles x so that a result that went through the hook differs from the record itself: {"x":21}
  // becomes 42, not {"x":21}.
  return to_answer(p.x * 2);
}

// Entry i describes element i of Values::view(), so both lists must keep one order. Endpoints
// refer to an argument by the key given here, which is why the body text is "requestBody" and not
// the member name request_body. The third field marks note as optional.
const ArgInfo ARGS[] = {{"code", ArgType::text}, {"page", ArgType::int64}, {"price", ArgType::number},
                        {"flag", ArgType::boolean}, {"note", ArgType::text, true}, {"any", ArgType::json},
                        {"requestBody", ArgType::text}};

struct Values {
  // Space, slash and dots are the characters on which the path encoders differ.
  std::string code = "a b/..";
  std::int64_t page = -3;
  // A whole number held as a double has to come out as 1.0, not 1, in queries and in bodies.
  double price = 1.0;
  bool flag = true;
  std::optional<std::string> note;
  // Keys are out of order on both levels, so a sorted result shows that inner objects are sorted
  // too.
  boost::json::value any = boost::json::object{{"z", 1}, {"a", boost::json::object{{"y", 2}, {"b", 3}}}};
  std::string request_body = R"({"x":5,"label":"p","extra":true})";

  std::array<Value, 7> view() const {
    return {value_of(code), value_of(page), value_of(price), value_of(flag), value_of(note), value_of(any),
            value_of(request_body)};
  }
};

// Builds the request without sending it. The values are handed over by position, so view() must
// yield all seven in the order of ARGS.
Result<RequestParts, api::ApiError> parts(const Endpoint& e, const Values& v = {}) {
  auto values = v.view();
  return request_parts(e, ARGS, values);
}

TEST(RestRequest, PathSlotsEncodeEachValueAsTheirEncoderSays) {
  // A plain slot turns the slash into %2F, so "a b/.." stays one segment; its dots are kept, but a
  // value that is only ".." becomes %2E%2E and cannot be read as a step to the parent. The alnum
  // encoder escapes everything but letters and digits, form writes a space as + and keeps *, and
  // query escapes & and # but leaves the dot.
  const struct {
    const char* path;
    const char* code;
    const char* expected;
  } cases[] = {
      {"list/{code}/{page}", "a b/..", "list/a%20b%2F../-3"},
      {"list/{code}", "..", "list/%2E%2E"},
      {"list/{code}", "C-1.x_~", "list/C-1.x_~"},
      {"watchlist/{code:alnum}", "My list-1.~", "watchlist/My%20list%2D1%2E%7E"},
      {"find?name={code:form}", "a b&c*", "find?name=a+b%26c*"},
      {"notation?stock={code:query}", "A&B#C.", "notation?stock=A%26B%23C."},
      {"rpcoms?x=0", "ignored", "rpcoms?x=0"},
  };
  for (const auto& c : cases) {
    Values v;
    v.code = c.code;
    auto p = parts(Endpoint{.path = c.path, .answer = untyped}, v);
    ASSERT_TRUE(p) << c.path;
    EXPECT_EQ(p->path, c.expected) << c.path;
  }
}

TEST(RestRequest, QueryPairsAreSortedFormEncodedAndAppendedAfterAFixedQuery) {
  Values v;
  v.code = "a b&c";
  // A pair with one name uses it both as query name and as argument key. {"code", "page"} is sent
  // as code but takes its value from page, hence code=-3 in the result. The path already has a
  // "?", so the pairs are joined on with "&".
  constexpr Endpoint e{.path = "rpcoms?x=0",
                       .query = {{"page"}, {"code"}, {"flag"}, {"price"}, {"note"}, {"code", "page"}},
                       .answer = untyped};
  auto p = parts(e, v);
  ASSERT_TRUE(p);
  EXPECT_FALSE(p->body);
  // An absent optional sends no pair; of two pairs named "code" the later one stays.
  EXPECT_EQ(api::append_query(p->path, api::build_query_map(p->query)),
            "rpcoms?x=0&code=-3&flag=true&page=-3&price=1.0");

  constexpr Endpoint none{.path = "list", .answer = untyped};
  // Without declared pairs the query is absent, not an empty map.
  EXPECT_FALSE(parts(none)->query);
}

TEST(RestRequest, JsonQueryValuesMustBeTextNumbersOrBooleans) {
  constexpr Endpoint e{.path = "q", .query = {{"any"}}, .answer = untyped};
  const std::pair<boost::json::value, const char*> cases[] = {
      {boost::json::value("t x"), "q?any=t+x"},
      {boost::json::value(2), "q?any=2"},
      {boost::json::value(2.5), "q?any=2.5"},
      {boost::json::value(false), "q?any=false"},
  };
  for (const auto& [any, expected] : cases) {
    Values v;
    v.any = any;
    auto p = parts(e, v);
    ASSERT_TRUE(p);
    EXPECT_EQ(api::append_query(p->path, api::build_query_map(p->query)), expected);
  }
  // Null, arrays and objects have no single text to put in a query, so building the request fails
  // and the page gets only the general message.
  for (boost::json::value refused : {boost::json::value(nullptr), boost::json::value(boost::json::array{1}),
                                     boost::json::value(boost::json::object{})}) {
    Values v;
    v.any = refused;
    auto p = parts(e, v);
    ASSERT_FALSE(p);
    EXPECT_EQ(api::page_json(p.error()), R"({"message":"Something went wrong handling this request"})");
  }
}

TEST(RestRequest, BodiesFromArguments) {
  // A record body writes its members in the order of args, unsorted, and an absent optional
  // becomes null.
  constexpr Endpoint record{.method = Method::post,
                            .path = "p",
                            .body = {.kind = BodyKind::record, .args = {"page", "code", "note", "price"}},
                            .answer = untyped};
  EXPECT_EQ(parts(record)->body, R"({"page":-3,"code":"a b/..","note":null,"price":1.0})");

  // Here the one argument is the whole body, not a member of it, and its keys are sorted at each
  // level.
  constexpr Endpoint sorted{.path = "p", .body = {.kind = BodyKind::sorted, .args = {"any"}}, .answer = untyped};
  EXPECT_EQ(parts(sorted)->body, R"({"a":{"b":3,"y":2},"z":1})");

  // The text is read into a Point and written anew rather than passed on, which is why "extra" is
  // missing from the result.
  constexpr Endpoint text{.path = "p",
                          .body = {.kind = BodyKind::json_text, .args = {"requestBody"}, .parse = request_record<Point>},
                          .answer = untyped};
  EXPECT_EQ(parts(text)->body, R"({"x":5,"label":"p"})");

  kovraplus::test::LogCapture::install({"kovraplus::command"});
  // In order: a fraction for an integer, text that is not JSON, a repeated key, a text for an
  // integer, and a list for a text.
  for (const char* bad : {R"({"x":1.5,"label":"secret-typed"})", "secret-typed", R"({"x":1,"x":2})",
                          R"({"x":"secret-typed"})", R"({"x":1,"label":["secret-typed"]})"}) {
    // A new capture for each input, so the count of one line below covers this failure alone.
    kovraplus::test::LogCapture log("kovraplus::command");
    Values v;
    v.request_body = bad;
    auto p = parts(text, v);
    ASSERT_FALSE(p) << bad;
    EXPECT_EQ(api::page_json(p.error()), R"({"message":"Unable to process JSON request"})");
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u) << bad;
    EXPECT_TRUE(lines[0].starts_with("Error parse_request: ")) << lines[0];
    // What the user typed must stay out of the log. The line gives only its size: {"x":1,"x":2} is
    // logged as 13 bytes.
    EXPECT_EQ(lines[0].find("secret-typed"), std::string::npos) << lines[0];
    EXPECT_TRUE(lines[0].ends_with("(request text of " + std::to_string(std::string_view(bad).size()) + " bytes)"))
        << lines[0];
  }
}

TEST(RestRequest, FixedAndDefaultedPairsAndBodiesWithoutAbsentMembers) {
  const ArgInfo args[] = {{"code", ArgType::text}, {"note", ArgType::text, true}, {"codes", ArgType::text_list}};
  const std::string code = "a b";
  const std::vector<std::string> codes{"X", "Y"};
  // A pair takes its value from a fixed text or from an argument, with absent as the fallback, so
  // interval is 1 without a note. An empty fixed text still sends "x=". In the body, "list=codes"
  // writes argument codes as member list, and omit_absent leaves note out instead of writing null.
  constexpr Endpoint e{.method = Method::post,
                       .path = "p",
                       .query = {{.name = "type", .fixed = "CHART"},
                                 {.name = "interval", .arg = "note", .absent = "1"},
                                 {.name = "x", .fixed = ""}},
                       .body = {.kind = BodyKind::record, .args = {"note", "list=codes", "code"}, .omit_absent = true},
                       .answer = untyped};
  for (const std::optional<std::string>& note : {std::optional<std::string>(), std::optional<std::string>("5")}) {
    const std::array<Value, 3> values{value_of(code), value_of(note), value_of(codes)};
    auto p = request_parts(e, args, values);
    ASSERT_TRUE(p);
    EXPECT_EQ(api::append_query(p->path, api::build_query_map(p->query)),
              note ? "p?interval=5&type=CHART&x=" : "p?interval=1&type=CHART&x=");
    EXPECT_EQ(p->body, note ? R"({"note":"5","list":["X","Y"],"code":"a b"})" : R"({"list":["X","Y"],"code":"a b"})");
  }
  // A list holds no one query value.
  constexpr Endpoint listed{.path = "p", .query = {{.name = "codes"}}, .answer = untyped};
  const std::optional<std::string> none;
  const std::array<Value, 3> values{value_of(code), value_of(none), value_of(codes)};
  EXPECT_FALSE(request_parts(listed, args, values));
}

TEST(RestAnswer, EachShapeOfA200Body) {
  // untyped sorts keys and keeps the last of a repeated one; plain_text quotes the body without
  // parsing it. typed fails on a mismatch, whereas checked stays ok: a body that fits goes under
  // "Point", and other JSON goes whole under "Json".
  const struct {
    ShapeFn shape;
    const char* body;
    bool ok;
    const char* page;
  } cases[] = {
      {untyped, R"({"b":[{"d":1,"c":2}],"a":1,"b":null})", true, R"({"a":1,"b":null})"},
      {untyped, "7", true, "7"},
      {untyped, "{", false, R"({"body":"error decoding response body","message":"Struct Deserialization error"})"},
      {plain_text, "a\"b\n", true, R"("a\"b\n")"},
      {typed<Point>, R"({"label":"p","x":1,"y":0})", true, R"({"x":1,"label":"p"})"},
      {typed<Point>, R"({"x":"1"})", false,
       R"({"body":"error decoding response body","message":"Struct Deserialization error"})"},
      {typed_then<Point, count_of>, R"({"x":21})", true, "42"},
      {checked<"Point", Point>, R"({"x":1})", true, R"({"Point":{"x":1,"label":null}})"},
      {checked<"Point", Point>, R"({"x":1,"x":2})", true, R"({"Point":{"x":2,"label":null}})"},
      {checked<"Point", Point>, R"({"y":[1,{"b":1,"a":2}]})", true, R"({"Json":{"y":[1,{"a":2,"b":1}]}})"},
  };
  for (const auto& c : cases) {
    Answer a = c.shape(c.body);
    EXPECT_EQ(a.ok, c.ok) << c.body;
    EXPECT_EQ(a.json, c.page) << c.body;
  }
  // Even a body that is not JSON gives an ok answer here; the error travels as text under "Json".
  Answer broken = checked<"Point", Point>("not json");
  EXPECT_TRUE(broken.ok);
  EXPECT_EQ(broken.json,
            R"({"Json":{"error":"Error: ApiError { message: \"Struct Deserialization error\", status: None, data: Some(\"error decoding response body\") }"}})");
  Answer failed = checked_error(api::ApiError{.message = "Not found", .status = 404, .data = "a\"\\\n\x01"});
  EXPECT_TRUE(failed.ok);
  EXPECT_EQ(failed.json,
            R"({"Json":{"error":"Error: ApiError { message: \"Not found\", status: Some(404), data: Some(\"a\\\"\\\\\\n\\u{1}\") }"}})");
}

}  // namespace
}  // namespace kovraplus::command::rest

// The explicit instantiations a feature's records.cpp writes.
KOVRAPLUS_REST_CHECKED("Point", kovraplus::command::rest::Point)
KOVRAPLUS_REST_HOOK(kovraplus::command::rest::Point, kovraplus::command::rest::count_of)
