/*
 * Checks how the attribute macros placed on described records, enums and variants change their
 * JSON form. The fixtures are plain types registered with Boost.Describe and then given a macro;
 * the tests decode literal texts into them and compare the record written again, or the exact
 * error message, with an expected string. Several tests also compare write(to_value(x)) with
 * encode(x), which ties the route through a JSON value to the direct writer, and some read from a
 * parsed value, where a fault is placed by a path instead of line and column. The tests share no
 * mutable state, so their order does not matter.
 */
#include "json/json.h"
#include "error_of.h"

#include <gtest/gtest.h>
#include <boost/describe/class.hpp>
#include <boost/describe/enum.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace fixtures {

struct CashFlowResponse {
  std::string subject;
  std::vector<std::string> y_type;
  std::optional<std::int64_t> not_before_policy;
};
// The rename below is keyed by the C++ names listed here; a member it does not mention, such as
// subject, keeps its own name on the wire.
BOOST_DESCRIBE_STRUCT(CashFlowResponse, (), (subject, y_type, not_before_policy))
KOVRAPLUS_JSON_RENAME(CashFlowResponse, (y_type, "y.type"), (not_before_policy, "not-before-policy"))

struct Level {
  double price;
  std::int64_t lot;
  std::optional<std::int64_t> queue;
};
// With the array form the position of a value is all that names it, so this order is part of the
// format: [9000,10,3] is price, lot, queue. Reordering the list changes what existing arrays mean.
BOOST_DESCRIBE_STRUCT(Level, (), (price, lot, queue))
KOVRAPLUS_JSON_AS_ARRAY(Level)

struct Book {
  std::string code;
  std::vector<Level> bid;
};
BOOST_DESCRIBE_STRUCT(Book, (), (code, bid))

struct HistoryQuery {
  std::optional<std::string> listaftertime;
  std::string stock;
};
BOOST_DESCRIBE_STRUCT(HistoryQuery, (), (listaftertime, stock))
KOVRAPLUS_JSON_OMIT_ABSENT(HistoryQuery)

struct Dividend {
  std::string stockCode;
  double amount;
};
BOOST_DESCRIBE_STRUCT(Dividend, (), (stockCode, amount))

struct Rups {
  std::string stockCode;
  std::optional<std::string> venue;
};
BOOST_DESCRIBE_STRUCT(Rups, (), (stockCode, venue))

using CorporateActionItem = std::variant<Dividend, Rups>;
// Tag names pair with the alternatives by position: DIVIDEND selects index 0, Dividend, and RUPS
// selects index 1, Rups. Adding or reordering an alternative means changing both lists together.
KOVRAPLUS_JSON_TAGGED(CorporateActionItem, "type", "DIVIDEND", "RUPS")

struct CorporateActions {
  std::string stock;
  std::vector<CorporateActionItem> list;
};
BOOST_DESCRIBE_STRUCT(CorporateActions, (), (stock, list))

struct IndexChartItem {
  std::int64_t t;
  double c;
};
BOOST_DESCRIBE_STRUCT(IndexChartItem, (), (t, c))

struct IndexChartNoData {
  std::string s;
};
BOOST_DESCRIBE_STRUCT(IndexChartNoData, (), (s))

using IndexChartResult = std::variant<std::vector<IndexChartItem>, IndexChartNoData>;
// No tag tells the two forms apart, so the reader goes by which alternative fits: an array of
// items, or an object holding s. Their order in the variant is the order of the attempts.
KOVRAPLUS_JSON_UNTAGGED(IndexChartResult)

struct Profile {
  std::map<std::string, std::string> labels;
  std::map<std::string, std::vector<double>> series;
};
BOOST_DESCRIBE_STRUCT(Profile, (), (labels, series))

enum class ActionKind { DIVIDEND, WARRANT, STOCK_SPLIT };
// STOCK_SPLIT needs the rename below because a hyphen cannot stand in a C++ identifier; the other
// two enumerators are written by their own names.
BOOST_DESCRIBE_ENUM(ActionKind, DIVIDEND, WARRANT, STOCK_SPLIT)
KOVRAPLUS_JSON_RENAME(ActionKind, (STOCK_SPLIT, "STOCK-SPLIT"))

struct Action {
  ActionKind kind;
  std::optional<ActionKind> previous;
};
BOOST_DESCRIBE_STRUCT(Action, (), (kind, previous))

struct Envelope {
  std::int64_t status;
  std::optional<boost::json::value> data;
};
// An optional untyped member does not tell a null from a missing member: both leave data empty,
// and empty is written as null.
BOOST_DESCRIBE_STRUCT(Envelope, (), (status, data))

struct Base {
  std::string id;
};
BOOST_DESCRIBE_STRUCT(Base, (), (id))

struct Derived : Base {
  std::int64_t n;
};
// The base has to be named in the second argument and be described itself; that is how id reaches
// the reader and the writer of Derived.
BOOST_DESCRIBE_STRUCT(Derived, (Base), (n))

struct ChartPoint {
  std::string time;
  std::int64_t lot = 0;
  double price = 7.5;  // a default of its own, kept when missing
};
BOOST_DESCRIBE_STRUCT(ChartPoint, (), (time, lot, price))
KOVRAPLUS_JSON_DEFAULTS(ChartPoint)

struct Carried {
  boost::json::value first;
  std::optional<boost::json::value> second;
  std::vector<Envelope> list;
};
// Holds untyped values at three kinds of place for the sorting test: a plain member, one inside an
// optional, and one inside the records of a list.
BOOST_DESCRIBE_STRUCT(Carried, (), (first, second, list))

// A union with an array form, two alternatives of one record and a fallback kind; records whose
// members fall back on null; a record read from objects only; an answer whose repeats are refused
// only where declared.
struct Meeting {
  std::string stockCode;
  std::optional<std::string> venue;
};
BOOST_DESCRIBE_STRUCT(Meeting, (), (stockCode, venue))

struct Split {
  std::string ratio;
  std::int64_t sort = 0;
};
BOOST_DESCRIBE_STRUCT(Split, (), (ratio, sort))
KOVRAPLUS_JSON_NULL_DEFAULTS(Split)

using Event = std::variant<Meeting, Split, Split, kovraplus::json::UnknownKind>;
// Split stands twice, so the type of the record cannot tell which tag was read; the variant's
// index does, 1 for Stock Split and 2 for Reverse Split. UnknownKind takes the last place, and its
// name Unknown is what gets written as the type of a kind not in the list.
KOVRAPLUS_JSON_TAGGED(Event, "type", "RUPS", "Stock Split", "Reverse Split", "Unknown")
KOVRAPLUS_JSON_TAGGED_ARRAYS(Event)

struct Calendar {
  std::string stock;
  std::vector<Event> list;
  boost::json::value extra;
  std::map<std::string, std::int64_t> counts;
};
// The attribute below sits on the outer record but also governs what is read inside it: the
// elements of list, the untyped extra and the map counts.
BOOST_DESCRIBE_STRUCT(Calendar, (), (stock, list, extra, counts))
KOVRAPLUS_JSON_DECLARED_REPEATS(Calendar)

struct Figures {
  double price = 0;
};
BOOST_DESCRIBE_STRUCT(Figures, (), (price))
KOVRAPLUS_JSON_OBJECT_ONLY(Figures)

// Required members, of which two read null as empty.
struct Season {
  std::string col;
  std::vector<double> rates;
  bool error = false;
};
BOOST_DESCRIBE_STRUCT(Season, (), (col, rates, error))
KOVRAPLUS_JSON_NULLABLE(Season, "col", "rates")

}  // namespace fixtures

namespace kovraplus::json {
namespace {

using namespace fixtures;

using testing::error_of;

// Once a member is renamed, its C++ name means nothing on the wire: the y_type in this text is
// skipped as an unknown key, so "lost" does not reach the record, and it does not clash with
// y.type as a repeat.
TEST(Rename, WireNamesThatAreNotIdentifiers) {
  auto r = decode<CashFlowResponse>(
      R"({"subject":"s","y_type":["lost"],"y.type":["a","b"],"not-before-policy":5})");
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->y_type, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(r->not_before_policy, 5);
  EXPECT_EQ(encode(*r), R"({"subject":"s","y.type":["a","b"],"not-before-policy":5})");
  EXPECT_EQ(write(to_value(*r)), encode(*r));

  // With only the C++ name given, the member counts as missing. The fault is placed at the closing
  // brace, column 27, since absence is known only once the object ends.
  EXPECT_EQ(error_of<CashFlowResponse>(R"({"subject":"s","y_type":[]})"),
            "missing field `y.type` at line 1 column 27");
  EXPECT_EQ(error_of<CashFlowResponse>(R"({"subject":"s","y.type":[1]})"),
            "invalid type: integer `1`, expected a string at line 1 column 26");
  // A parsed value has no text positions left, so the message gives a path instead, spelled with
  // the wire name: y.type[1] is the second element.
  auto v = parse(R"({"subject":"s","y.type":["a",1]})");
  EXPECT_EQ(from_value<CashFlowResponse>(*v).error().message,
            "invalid type: integer `1`, expected a string at y.type[1]");
}

// Level is written without member names, yet its reader takes an array or an object, even mixed in
// one list. In the object form the order is free: lot comes before price here, and the queue left
// out is absent.
TEST(AsArray, WrittenAsArrayAndReadFromEitherForm) {
  Book book{"BBCA", {{9000, 10, 3}, {8975.5, 1, std::nullopt}}};
  EXPECT_EQ(encode(book), R"({"code":"BBCA","bid":[[9000.0,10,3],[8975.5,1,null]]})");
  EXPECT_EQ(write(to_value(book)), encode(book));

  auto r = decode<Book>(R"({"code":"BBCA","bid":[[9000,10,3],{"lot":1,"price":8975.5}]})");
  ASSERT_TRUE(r) << r.error().message;
  ASSERT_EQ(r->bid.size(), 2u);
  EXPECT_EQ(r->bid[0].price, 9000.0);
  EXPECT_EQ(r->bid[0].queue, 3);
  EXPECT_EQ(r->bid[1].lot, 1);
  EXPECT_FALSE(r->bid[1].queue);
  // An array has no names by which to see that queue was left out, so even an optional member
  // needs its place: 9000 and 10 make two of the three elements. The column is that of the inner
  // closing bracket.
  EXPECT_EQ(error_of<Book>(R"({"code":"BBCA","bid":[[9000,10]]})"),
            "invalid length 2, expected struct Level with 3 elements at line 1 column 31");
  EXPECT_EQ(error_of<Book>(R"({"code":"BBCA","bid":[[9000,1.5,1]]})"),
            "invalid type: floating point `1.5`, expected i64 at line 1 column 31");
}

// An absent member leaves no trace here: its name goes along with its null. The value route has to
// drop it as well, or the two writers would disagree.
TEST(OmitAbsent, AbsentOptionalsLeftOutOnlyWhereAsked) {
  EXPECT_EQ(encode(HistoryQuery{std::nullopt, "BBCA"}), R"({"stock":"BBCA"})");
  EXPECT_EQ(encode(HistoryQuery{"10:00", "BBCA"}), R"({"listaftertime":"10:00","stock":"BBCA"})");
  EXPECT_EQ(write(to_value(HistoryQuery{std::nullopt, "BBCA"})), R"({"stock":"BBCA"})");
  // Records without the attribute write null.
  EXPECT_EQ(encode(Rups{"BBCA", std::nullopt}), R"({"stockCode":"BBCA","venue":null})");
}

// Defaults stand in for what is missing: {"lot":3,"x":1} sets lot, skips x and keeps price at 7.5.
// An array may stop early for the same reason, so ["09:00"] fills time alone, but a fourth element
// has no member to go to and fails at column 16. Null is a given value and is checked against the
// type.
TEST(Defaults, MissingMembersKeepTheRecordsDefaultsButNullIsRefused) {
  struct Case {
    const char* text;
    const char* written;  // or the reader's message
  };
  const Case cases[] = {
      {"{}", R"({"time":"","lot":0,"price":7.5})"},
      {R"({"lot":3,"x":1})", R"({"time":"","lot":3,"price":7.5})"},
      {R"(["09:00"])", R"({"time":"09:00","lot":0,"price":7.5})"},
      {"[]", R"({"time":"","lot":0,"price":7.5})"},
      {R"(["09:00",1,2.0,4])", "trailing characters at line 1 column 16"},
      {R"({"lot":null})", "invalid type: null, expected i64 at line 1 column 11"},
      {R"({"lot":1,"lot":2})", "duplicate field `lot` at line 1 column 14"},
  };
  for (const Case& c : cases) {
    auto r = decode<ChartPoint>(c.text);
    // One table serves both outcomes: a success is compared as the text written again, a failure
    // as its message.
    EXPECT_EQ(r ? encode(*r) : r.error().message, c.written) << c.text;
  }
  // Without the attribute a missing member is still refused.
  EXPECT_EQ(error_of<Dividend>(R"({"stockCode":"X"})"), "missing field `amount` at line 1 column 17");
}

// Sorting reaches into nested objects and objects inside arrays, through the optional and through
// the list's records. The members of Carried and Envelope themselves stay in declared order:
// first, second, list and status, data.
TEST(SortMembersWithin, EveryUntypedValueOfARecordIsSorted) {
  auto r = decode<Carried>(R"({"first":{"b":1,"a":{"d":1,"c":2}},"second":{"z":0,"y":[{"n":1,"m":2}]},)"
                           R"("list":[{"status":1,"data":{"q":1,"p":2}}]})");
  ASSERT_TRUE(r) << r.error().message;
  sort_members_within(*r);
  EXPECT_EQ(encode(*r), R"({"first":{"a":{"c":2,"d":1},"b":1},"second":{"y":[{"m":2,"n":1}],"z":0},)"
                        R"("list":[{"status":1,"data":{"p":2,"q":1}}]})");
}

TEST(Tagged, ChosenByTagMember) {
  // In the first element the tag comes after amount, so the reader cannot rely on seeing it before
  // the members it governs. The writer puts it first.
  auto r = decode<CorporateActions>(
      R"({"stock":"BBCA","list":[{"amount":2,"type":"DIVIDEND","stockCode":"BBCA"},{"type":"RUPS","stockCode":"BBCA","venue":"Jakarta"}]})");
  ASSERT_TRUE(r) << r.error().message;
  ASSERT_EQ(r->list.size(), 2u);
  ASSERT_EQ(r->list[0].index(), 0u);
  EXPECT_EQ(std::get<Dividend>(r->list[0]).amount, 2.0);
  ASSERT_EQ(r->list[1].index(), 1u);
  EXPECT_EQ(std::get<Rups>(r->list[1]).venue, "Jakarta");
  EXPECT_EQ(encode(*r), R"({"stock":"BBCA","list":[{"type":"DIVIDEND","stockCode":"BBCA","amount":2.0},)"
                        R"({"type":"RUPS","stockCode":"BBCA","venue":"Jakarta"}]})");
  EXPECT_EQ(write(to_value(*r)), encode(*r));

  // The tag's faults have places of their own: an unknown name is reported at the end of the tag's
  // value, column 17, a missing tag at the object's closing brace. Once the tag is known, faults
  // of the chosen record come through as they are, as with amount below.
  EXPECT_EQ(error_of<CorporateActionItem>(R"({"type":"WARRANT","stockCode":"X"})"),
            "unknown variant `WARRANT`, expected `DIVIDEND` or `RUPS` at line 1 column 17");
  EXPECT_EQ(error_of<CorporateActionItem>(R"({"stockCode":"X"})"),
            "missing field `type` at line 1 column 17");
  EXPECT_EQ(error_of<CorporateActionItem>(R"({"type":1})"),
            "invalid type: integer `1`, expected variant identifier at line 1 column 9");
  EXPECT_EQ(error_of<CorporateActionItem>(R"({"type":"DIVIDEND","stockCode":"X"})"),
            "missing field `amount` at line 1 column 35");
  EXPECT_EQ(error_of<CorporateActionItem>("[]"),
            "invalid type: sequence, expected internally tagged enum CorporateActionItem at line 1 column 1");
}

TEST(Untagged, AlternativesTriedInOrder) {
  auto list = decode<IndexChartResult>(R"([{"t":1,"c":2.5}])");
  ASSERT_TRUE(list) << list.error().message;
  ASSERT_EQ(list->index(), 0u);
  EXPECT_EQ(std::get<0>(*list)[0].c, 2.5);
  auto none = decode<IndexChartResult>(R"({"s":"no_data"})");
  ASSERT_TRUE(none) << none.error().message;
  ASSERT_EQ(none->index(), 1u);
  EXPECT_EQ(encode(*none), R"({"s":"no_data"})");
  EXPECT_EQ(encode(*list), R"([{"t":1,"c":2.5}])");
  // 1.5 is no integer for t, so the list fails, and the array does not fit IndexChartNoData
  // either. The single message names neither cause and points to the end of the whole value, the
  // closing bracket at column 17.
  EXPECT_EQ(error_of<IndexChartResult>(R"([{"t":1.5,"c":2}])"),
            "data did not match any variant of untagged enum IndexChartResult at line 1 column 17");
}

// std::map keeps its keys sorted, so b, a in the text comes out as a, b; the order of the source
// is lost, unlike in an untyped value.
TEST(TextMap, ObjectsOfTextKeys) {
  auto r = decode<Profile>(R"({"labels":{"b":"2","a":"1"},"series":{"x":[1,2.5],"y":[]}})");
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->labels.at("a"), "1");
  EXPECT_EQ(r->series.at("x"), (std::vector<double>{1.0, 2.5}));
  EXPECT_EQ(encode(*r), R"({"labels":{"a":"1","b":"2"},"series":{"x":[1.0,2.5],"y":[]}})");
  EXPECT_EQ(error_of<Profile>(R"({"labels":[],"series":{}})"),
            "invalid type: sequence, expected a map at line 1 column 11");
  EXPECT_EQ(from_value<Profile>(*parse(R"({"labels":{"k":5},"series":{}})")).error().message,
            "invalid type: integer `5`, expected a string at labels.k");
}

TEST(Enum, DescribedEnumsAreStrings) {
  auto r = decode<Action>(R"({"kind":"STOCK-SPLIT","previous":"DIVIDEND"})");
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->kind, ActionKind::STOCK_SPLIT);
  EXPECT_EQ(r->previous, ActionKind::DIVIDEND);
  EXPECT_EQ(encode(*r), R"({"kind":"STOCK-SPLIT","previous":"DIVIDEND"})");
  EXPECT_EQ(write(to_value(Action{ActionKind::WARRANT, std::nullopt})),
            R"({"kind":"WARRANT","previous":null})");
  // A renamed enumerator answers to its wire name alone, so STOCK_SPLIT is refused although the
  // code uses it. Three names are listed after "expected one of"; two, as in the tagged union
  // above, are joined by "or".
  EXPECT_EQ(error_of<Action>(R"({"kind":"STOCK_SPLIT"})"),
            "unknown variant `STOCK_SPLIT`, expected one of `DIVIDEND`, `WARRANT`, `STOCK-SPLIT` at line 1 "
            "column 21");
  EXPECT_EQ(error_of<Action>(R"({"kind":1})"),
            "invalid type: integer `1`, expected enum ActionKind at line 1 column 9");
}

// Untyped data keeps the source's member order and the difference between integers and reals, but
// not the spelling: 2.50 is written as 2.5 and 1E0 as 1.0. The sign of -0.0 survives.
TEST(RawValue, PassedThroughWithOrderAndKinds) {
  auto r = decode<Envelope>(R"({"status":1,"data":{"z":1,"a":2.50,"n":null,"l":[1E0,-0.0]}})");
  ASSERT_TRUE(r) << r.error().message;
  ASSERT_TRUE(r->data);
  EXPECT_EQ(encode(*r), R"({"status":1,"data":{"z":1,"a":2.5,"n":null,"l":[1.0,-0.0]}})");
  auto null_data = decode<Envelope>(R"({"status":1,"data":null})");
  ASSERT_TRUE(null_data);
  EXPECT_FALSE(null_data->data);
  EXPECT_EQ(encode(*null_data), R"({"status":1,"data":null})");
  // The kept value outlives the text and the parse.
  Envelope kept;
  {
    std::string text = R"({"status":2,"data":["a long enough text to need its own allocation"]})";
    kept = *decode<Envelope>(text);
    // Overwriting the buffer before the block ends shows that kept owns its characters; a view
    // into text would no longer find them.
    text.assign(text.size(), 'x');
  }
  EXPECT_EQ(write(*kept.data), R"(["a long enough text to need its own allocation"])");
}

// The text gives n first, but the writer takes the base's id before the derived member. A missing
// base member is reported like one of the record's own.
TEST(Inheritance, BaseMembersFirst) {
  auto r = decode<Derived>(R"({"n":2,"id":"a"})");
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->id, "a");
  EXPECT_EQ(encode(*r), R"({"id":"a","n":2})");
  EXPECT_EQ(error_of<Derived>(R"({"n":2})"), "missing field `id` at line 1 column 7");
}


// In array form the tag takes the first place and the record's members follow. Lengths in messages
// count those members alone: ["RUPS"] is length 0 of Meeting's 2, and the 3 in ["Stock
// Split","1",2,3] is one too many. Tags are matched with case, so "rups" falls to the unknown
// kind, which keeps the whole element, tag included, in raw.
TEST(Tagged, ArrayFormsFallbacksAndTwoAlternativesOfOneRecord) {
  struct Case {
    const char* text;
    const char* written;  // or the reader's message
  };
  const Case cases[] = {
      {R"({"stock":"A","list":[["RUPS","A","Hall"],{"ratio":"1:2","type":"Reverse Split"},["Stock Split",null,4]],"extra":0,"counts":{}})",
       R"({"stock":"A","list":[{"type":"RUPS","stockCode":"A","venue":"Hall"},{"type":"Reverse Split","ratio":"1:2","sort":0},)"
       R"({"type":"Stock Split","ratio":"","sort":4}],"extra":0,"counts":{}})"},
      // An unknown kind keeps the element as it came, in either form.
      {R"({"stock":"A","list":[{"venue":[1],"type":"MERGER"},["rups","A"]],"extra":0,"counts":{}})",
       R"({"stock":"A","list":[{"type":"Unknown","raw":{"venue":[1],"type":"MERGER"}},{"type":"Unknown","raw":["rups","A"]}],)"
       R"("extra":0,"counts":{}})"},
      {R"({"stock":"A","list":[["RUPS"]],"extra":0,"counts":{}})",
       "invalid length 0, expected struct Meeting with 2 elements at line 1 column 29"},
      {R"({"stock":"A","list":[["Stock Split","1",2,3]],"extra":0,"counts":{}})", "trailing characters at line 1 column 43"},
      {R"({"stock":"A","list":[[]],"extra":0,"counts":{}})", "missing field `type` at line 1 column 23"},
      {R"({"stock":"A","list":[[null]],"extra":0,"counts":{}})",
       "invalid type: null, expected variant identifier at line 1 column 26"},
      {R"({"stock":"A","list":[{"stockCode":"A"}],"extra":0,"counts":{}})", "missing field `type` at line 1 column 38"},
  };
  for (const Case& c : cases) {
    auto r = decode<fixtures::Calendar>(c.text);
    EXPECT_EQ(r ? encode(*r) : r.error().message, c.written) << c.text;
  }
  auto r = decode<fixtures::Calendar>(cases[0].text);
  ASSERT_TRUE(r);
  // list[1] came as Reverse Split. At index 1 it would hold an equal record but be written with
  // the tag Stock Split.
  EXPECT_EQ(r->list[1].index(), 2u);  // the alternative read, not the first of its record
  EXPECT_EQ(write(to_value(*r)), encode(*r));
  // Without the attribute, a tagged union is read from objects only.
  EXPECT_EQ(error_of<CorporateActionItem>(R"(["RUPS","A",null])"),
            "invalid type: sequence, expected internally tagged enum CorporateActionItem at line 1 column 1");
}

// A key that a record declares, the tag included, may come once; a second one fails even when it
// is null. Repeats of other keys are let through and the first value stays, so extra ends as
// {"a":1} and counts as {"c":1}.
TEST(DeclaredRepeats, OnlyADeclaredKeyGivenTwiceFails) {
  const std::pair<const char*, const char*> cases[] = {
      // Repeats of skipped keys: in the answer, in an element, in a kind nobody knows, in an untyped
      // member (which keeps the first) and in a map.
      {R"({"stock":"A","x":1,"x":2,"list":[{"type":"RUPS","stockCode":"A","n":1,"n":2},{"type":"M","k":1,"k":2}],)"
       R"("extra":{"a":1,"a":2},"counts":{"c":1,"c":2}})",
       R"({"stock":"A","list":[{"type":"RUPS","stockCode":"A","venue":null},{"type":"Unknown","raw":{"type":"M","k":1}}],)"
       R"("extra":{"a":1},"counts":{"c":1}})"},
      {R"({"stock":"A","stock":"B","list":[],"extra":0,"counts":{}})", "duplicate field `stock`"},
      {R"({"stock":"A","list":[{"type":"RUPS","stockCode":"A","venue":"x","venue":null}],"extra":0,"counts":{}})",
       "duplicate field `venue`"},
      {R"({"stock":"A","list":[{"type":"M","type":"M"}],"extra":0,"counts":{}})", "duplicate field `type`"},
      {R"({"stock":"A","list":[{"type":"Stock Split","sort":1,"sort":null}],"extra":0,"counts":{}})", "duplicate field `sort`"},
  };
  for (const auto& [text, written] : cases) {
    auto r = decode<fixtures::Calendar>(text);
    const std::string found = r ? encode(*r) : r.error().message;
    // Comparing the start lets the failing rows give a message without its position; rows that
    // decode spell out the whole text.
    EXPECT_TRUE(found.starts_with(written)) << text << ": " << found;
  }
  // Elsewhere every repeat still fails.
  EXPECT_FALSE(decode<fixtures::Meeting>(R"({"stockCode":"A","x":1,"x":2})"));
}

// [null] shows both rules at once: null gives ratio its default, and the missing second element
// gives sort its own. The attribute relaxes null and absence but not the types, so the integer 2
// is still refused as a ratio.
TEST(NullDefaults, NullAndMissingKeepTheDefaultObjectOnlyRefusesArrays) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"ratio":null,"sort":null})", R"({"ratio":"","sort":0})"},
      {"{}", R"({"ratio":"","sort":0})"},
      {"[null]", R"({"ratio":"","sort":0})"},
      {R"(["2",-3])", R"({"ratio":"2","sort":-3})"},
      {R"({"ratio":2})", "invalid type: integer `2`, expected a string at line 1 column 10"},
      {R"(["2",1,0])", "trailing characters at line 1 column 8"},
  };
  for (const auto& [text, written] : cases) {
    auto r = decode<fixtures::Split>(text);
    EXPECT_EQ(r ? encode(*r) : r.error().message, written) << text;
  }
  EXPECT_TRUE(decode<fixtures::Figures>(R"({"price":1})"));
  // The array is refused at its opening bracket, although its one number would fit the record's
  // one member.
  EXPECT_EQ(error_of<fixtures::Figures>("[1]"), "invalid type: sequence, expected struct Figures at line 1 column 1");
}

// Null is accepted for the listed member itself, not for what it holds: rates may be null, but a
// null inside rates is no number and fails at column 27. The unlisted error refuses null in spite
// of its initializer, and a listed member left out is still missing.
TEST(Nullable, ListedMembersReadNullAsEmptyAndStayRequired) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"col":null,"rates":null,"error":true})", R"({"col":"","rates":[],"error":true})"},
      {R"([null,[1,2.5],false])", R"({"col":"","rates":[1.0,2.5],"error":false})"},
      {R"({"col":"2024","rates":[null],"error":false})",
       "invalid type: null, expected f64 at line 1 column 27"},
      {R"({"col":null,"rates":[],"error":null})", "invalid type: null, expected a boolean at line 1 column 35"},
      {R"({"col":null,"error":false})", "missing field `rates` at line 1 column 26"},
  };
  for (const auto& [text, written] : cases) {
    auto r = decode<fixtures::Season>(text);
    EXPECT_EQ(r ? encode(*r) : r.error().message, written) << text;
  }
}

}  // namespace
}  // namespace kovraplus::json
