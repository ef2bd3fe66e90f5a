/*
 * Checks the JSON reader and writer on records described with Boost.Describe: strict types, error
 * texts with their places, repeated keys, long strings, and the round trip back to text. Two
 * routes have to agree, text to record by decode, and text to value by parse followed by
 * from_value; records are written by encode or through to_value. decode_viewing is a third way in,
 * handing a callback a record whose strings may point into the source. Long strings are read
 * differently from short ones, so several tests put texts of 20000 characters or more beside short
 * or empty ones.
 */
#include "json/json.h"
#include "error_of.h"

#include <gtest/gtest.h>
#include <boost/describe/class.hpp>
#include <boost/describe/enum.hpp>

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace fixtures {

// The defaulted comparison lets tests compare whole items, and the defaulted operator== of
// Everything depends on it through its nested member.
struct Item {
  std::string code;
  std::int64_t qty;
  friend bool operator==(const Item&, const Item&) = default;
};
BOOST_DESCRIBE_STRUCT(Item, (), (code, qty))

struct CashPositionResponse {
  std::string clientCode;
  std::optional<double> cashBalance;
  std::vector<Item> items;
  std::optional<std::string> note;
};
// clientCode and items are required, cashBalance and note are optional; the tests of missing
// members and of short arrays rely on this mix and on this order.
BOOST_DESCRIBE_STRUCT(CashPositionResponse, (), (clientCode, cashBalance, items, note))

// Declared out of alphabetical order on purpose.
struct Ordered {
  std::int64_t z;
  bool a;
  std::optional<std::int64_t> m;
  std::string b;
};
// The order z, a, m, b is not sorted and differs from that of the text the writer test reads, so
// output in this order has to come from the declaration.
BOOST_DESCRIBE_STRUCT(Ordered, (), (z, a, m, b))

struct Everything {
  bool flag;
  std::int8_t i8;
  std::int16_t i16;
  std::int32_t i32;
  std::int64_t i64;
  std::uint8_t u8;
  std::uint16_t u16;
  std::uint32_t u32;
  std::uint64_t u64;
  double real;
  float single;
  std::string text;
  std::optional<std::int64_t> maybe;
  std::optional<Item> nested;
  std::vector<std::vector<double>> grid;
  std::vector<bool> bits;
  boost::json::value raw;
  std::optional<boost::json::value> data;
  friend bool operator==(const Everything&, const Everything&) = default;
};
// The last test reads this record from an array of 18 elements in this order, so a member added
// here has to be added there and to the expected texts as well.
BOOST_DESCRIBE_STRUCT(Everything, (),
                      (flag, i8, i16, i32, i64, u8, u16, u32, u64, real, single, text, maybe, nested, grid,
                       bits, raw, data))

// A report's shape: long texts in plain members, lists and untyped members, beside short and empty ones.
struct Report {
  std::string name;
  std::string data;
  std::optional<std::string> note;
  std::vector<std::string> parts;
  boost::json::value raw;
};
BOOST_DESCRIBE_STRUCT(Report, (), (name, data, note, parts, raw))

// The same shape over views, as a record passed on without a copy of its texts.
struct ReportView {
  std::string_view name;
  std::string_view data;
  std::optional<std::string_view> note;
  std::vector<std::string_view> parts;
  boost::json::value raw;
};
// The string_view members own nothing: they are usable only while the source text and the parsed
// tree behind them are alive.
BOOST_DESCRIBE_STRUCT(ReportView, (), (name, data, note, parts, raw))

// The same shape over texts passed on as they stand in what they are read from.
struct ReportPassed {
  kovraplus::json::TextView name;
  kovraplus::json::TextView data;
  std::optional<kovraplus::json::TextView> note;
  std::vector<kovraplus::json::TextView> parts;
};
// There is no raw member here, so the reader skips raw in the source, and the text written again
// lacks it.
BOOST_DESCRIBE_STRUCT(ReportPassed, (), (name, data, note, parts))

enum class Kind { daily, monthly };
BOOST_DESCRIBE_ENUM(Kind, daily, monthly)

using ItemOrText = std::variant<Item, std::string>;

// A table: a head and rows of column key to cell text, beside a record of its own.
struct Table {
  std::map<std::string, std::string> header;
  std::vector<std::map<std::string, std::string>> data;
  std::optional<std::map<std::string, Item>> items;
  std::string name;
};
// header, the rows of data and items are read as maps with text keys, while the keys of Table
// itself and of an Item follow the rules for records. The difference matters when a key is
// repeated.
BOOST_DESCRIBE_STRUCT(Table, (), (header, data, items, name))
KOVRAPLUS_JSON_UNTAGGED(ItemOrText)

}  // namespace fixtures

namespace kovraplus::json {
namespace {

using fixtures::CashPositionResponse;
using fixtures::Everything;
using fixtures::Item;
using fixtures::Ordered;
using fixtures::Report;

using testing::error_of;

// error_of<T> has the same signature for each T, so one table can hold readers of different types.
// A wrong kind gives "invalid type" and a right kind out of range "invalid value": 2.0 is no i64
// although it is whole, while 256 is an integer that u8 cannot hold.
TEST(Reader, StrictIntegers) {
  struct Case {
    std::string (*read)(std::string_view);
    const char* text;
    const char* error;  // nullptr: decodes
  };
  // A scalar's fault is placed at its last character, as for 2.0 at column 3, and that of an array
  // or object at its opening bracket. A real number is shown as it was read, not as typed, so 1e3
  // appears as 1000.0.
  const Case cases[] = {
      {error_of<std::int64_t>, "2", nullptr},
      {error_of<std::int64_t>, "9223372036854775807", nullptr},
      {error_of<std::int64_t>, "-9223372036854775808", nullptr},
      {error_of<std::int64_t>, "2.0", "invalid type: floating point `2.0`, expected i64 at line 1 column 3"},
      {error_of<std::int64_t>, "1.5", "invalid type: floating point `1.5`, expected i64 at line 1 column 3"},
      {error_of<std::int64_t>, "1e3",
       "invalid type: floating point `1000.0`, expected i64 at line 1 column 3"},
      {error_of<std::int64_t>, "18446744073709551615",
       "invalid value: integer `18446744073709551615`, expected i64 at line 1 column 20"},
      {error_of<std::int64_t>, "\"2\"", "invalid type: string \"2\", expected i64 at line 1 column 3"},
      {error_of<std::int64_t>, " true", "invalid type: boolean `true`, expected i64 at line 1 column 5"},
      {error_of<std::int64_t>, "null", "invalid type: null, expected i64 at line 1 column 4"},
      {error_of<std::int64_t>, "[1]", "invalid type: sequence, expected i64 at line 1 column 1"},
      {error_of<std::int64_t>, "  {}", "invalid type: map, expected i64 at line 1 column 3"},
      {error_of<std::uint64_t>, "18446744073709551615", nullptr},
      {error_of<std::uint64_t>, "-1", "invalid value: integer `-1`, expected u64 at line 1 column 2"},
      {error_of<std::uint8_t>, "255", nullptr},
      {error_of<std::uint8_t>, "256", "invalid value: integer `256`, expected u8 at line 1 column 3"},
      {error_of<std::int8_t>, "-129", "invalid value: integer `-129`, expected i8 at line 1 column 4"},
      {error_of<std::int32_t>, "2147483648",
       "invalid value: integer `2147483648`, expected i32 at line 1 column 10"},
      {error_of<std::uint16_t>, "65536", "invalid value: integer `65536`, expected u16 at line 1 column 5"},
      {error_of<std::uint32_t>, "-0", nullptr},
      {error_of<double>, "2", nullptr},
      {error_of<double>, "18446744073709551615", nullptr},
      {error_of<double>, "\"2.5\"", "invalid type: string \"2.5\", expected f64 at line 1 column 5"},
      {error_of<double>, "1e400", "number out of range at line 1 column 5"},
      {error_of<float>, "1.5", nullptr},
      {error_of<float>, "3.4028235e+38", nullptr},
      {error_of<float>, "-1e39", "invalid value: floating point `-1e+39`, expected f32 at line 1 column 5"},
      {error_of<bool>, "1", "invalid type: integer `1`, expected a boolean at line 1 column 1"},
      {error_of<std::string>, "1", "invalid type: integer `1`, expected a string at line 1 column 1"},
      {error_of<std::string>, "null", "invalid type: null, expected a string at line 1 column 4"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.read(c.text), c.error ? c.error : "<decoded>") << c.text;
  }
  // The table tells only that these texts decode; the values are checked here, mostly at the ends
  // of their ranges, where a detour through a double or a signed type would change them.
  EXPECT_EQ(*decode<std::uint64_t>("18446744073709551615"), 18446744073709551615u);
  EXPECT_EQ(*decode<double>("2"), 2.0);
  // The largest float survives being written and read. In the table above, -1e39 fits a double and
  // fails only as f32, while 1e400 is already out of range for a double.
  EXPECT_EQ(*decode<float>(encode(std::numeric_limits<float>::max())), std::numeric_limits<float>::max());
  EXPECT_EQ(*decode<std::int64_t>("-9223372036854775808"), INT64_MIN);
}

TEST(Reader, OptionalMissingOrNullIsAbsentAndUnknownMembersAreSkipped) {
  // The unknown member holds an array, an object and a null, so skipping has to pass over a whole
  // nested value to find clientCode behind it. In the item, qty comes before code and the extra
  // key more is skipped too.
  auto r = decode<CashPositionResponse>(
      R"({"unknown":{"deep":[1,{"x":null}]},"clientCode":"A","cashBalance":null,"items":[{"qty":2,"code":"X","more":true}]})");
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->clientCode, "A");
  EXPECT_FALSE(r->cashBalance);
  EXPECT_FALSE(r->note);
  ASSERT_EQ(r->items.size(), 1u);
  EXPECT_EQ(r->items[0].code, "X");
  EXPECT_EQ(r->items[0].qty, 2);

  r = decode<CashPositionResponse>(R"({"clientCode":"A","cashBalance":3,"items":[],"note":"n"})");
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->cashBalance, 3.0);
  EXPECT_EQ(r->note, "n");

  // Only optional members take null; names are matched with case.
  EXPECT_EQ(error_of<CashPositionResponse>(R"({"clientCode":null,"items":[]})"),
            "invalid type: null, expected a string at line 1 column 18");
  // clientcode is a different name: it is skipped as unknown, and clientCode is then missing at
  // the closing brace, column 29.
  EXPECT_EQ(error_of<CashPositionResponse>(R"({"clientcode":"A","items":[]})"),
            "missing field `clientCode` at line 1 column 29");
  EXPECT_EQ(error_of<CashPositionResponse>(R"({"clientCode":"A","items":null})"),
            "invalid type: null, expected a sequence at line 1 column 30");
}

// Whether a member is missing is settled at the closing brace, so that is the place reported.
// Optional members do not count: with clientCode given, the next one named is items, although
// cashBalance is declared before it.
TEST(Reader, MissingFieldIsTheFirstInDeclarationOrderAfterTheObject) {
  EXPECT_EQ(error_of<CashPositionResponse>("{}"), "missing field `clientCode` at line 1 column 2");
  EXPECT_EQ(error_of<CashPositionResponse>(R"({"note":"x", "clientCode":"A"})"),
            "missing field `items` at line 1 column 30");
  // A fault inside a member read before the end of the object wins over a missing member.
  EXPECT_EQ(error_of<CashPositionResponse>(R"({"items":[{"code":1}]})"),
            "invalid type: integer `1`, expected a string at line 1 column 19");
}

TEST(Reader, NestedFaultsCarryLineAndColumnOrPath) {
  const char* text = R"({"clientCode":"A","items":[{"code":"X","qty":1},{"code":"Y","qty":1.5}]})";
  EXPECT_EQ(error_of<CashPositionResponse>(text),
            "invalid type: floating point `1.5`, expected i64 at line 1 column 69");

  const char* lines =
      "{\n"
      "  \"clientCode\": \"A\",\n"
      "  \"items\": [\n"
      "    {\"code\": \"X\"}\n"
      "  ]\n"
      "}\n";
  EXPECT_EQ(error_of<CashPositionResponse>(lines), "missing field `qty` at line 4 column 17");

  // The same faults from a value name the path; a fault of the top value has none.
  auto v = parse(text);
  ASSERT_TRUE(v);
  // Indexes in a path count from zero, so the second item is items[1]. A missing member is
  // reported against the object that lacks it, items[0] below, and is named in the message instead
  // of the path.
  auto r = from_value<CashPositionResponse>(*v);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "invalid type: floating point `1.5`, expected i64 at items[1].qty");
  EXPECT_EQ(from_value<CashPositionResponse>(*parse(lines)).error().message,
            "missing field `qty` at items[0]");
  EXPECT_EQ(from_value<std::int64_t>(boost::json::value("2")).error().message,
            "invalid type: string \"2\", expected i64");
  EXPECT_EQ(from_value<CashPositionResponse>(boost::json::object{}).error().message,
            "missing field `clientCode`");
  EXPECT_EQ(from_value<std::vector<std::uint8_t>>(*parse("[1,256]")).error().message,
            "invalid value: integer `256`, expected u8 at [1]");
}

// For logs of what a user typed: the found value goes, the kind, the expected type and the place stay.
TEST(Reader, MessagesWithoutTheirFoundValues) {
  // The first case has ", expected " inside the quoted string, so cutting at the first such text
  // would leave part of the value behind. Backquoted names go only where they are the found value:
  // qty in a missing field and the list of accepted variants stay.
  const std::pair<std::string, std::string> cases[] = {
      {"invalid type: string \"C1, expected x\", expected i64 at line 1 column 9",
       "invalid type: string, expected i64 at line 1 column 9"},
      {"invalid type: floating point `1.5`, expected i64 at items[1].qty",
       "invalid type: floating point, expected i64 at items[1].qty"},
      {"invalid value: integer `256`, expected u8 at [1]", "invalid value: integer, expected u8 at [1]"},
      {"invalid type: boolean `true`, expected a string", "invalid type: boolean, expected a string"},
      {"invalid type: null, expected a string at line 1 column 4", "invalid type: null, expected a string at line 1 column 4"},
      {"invalid type: map, expected struct Point", "invalid type: map, expected struct Point"},
      {"unknown variant `Secret`, expected `a` or `b`", "unknown variant, expected `a` or `b`"},
      {"missing field `qty` at line 4 column 17", "missing field `qty` at line 4 column 17"},
      {"invalid length 8, expected struct AmendRequest with 9 elements",
       "invalid length 8, expected struct AmendRequest with 9 elements"},
      {"expected value at line 1 column 1", "expected value at line 1 column 1"},
  };
  for (const auto& [message, kept] : cases) EXPECT_EQ(without_found_values(message), kept) << message;
  // From the reader itself.
  EXPECT_EQ(without_found_values(error_of<CashPositionResponse>(R"({"clientCode":7})")),
            "invalid type: integer, expected a string at line 1 column 15");
}

// The forms may be mixed at each level: the outer record is an array, its first item an array and
// its second an object. The null at the end fills the place of the absent note.
TEST(Reader, RecordsReadFromArraysOfTheirMembers) {
  auto r = decode<CashPositionResponse>(R"(["A", 1.5, [["X", 2], {"code":"Y","qty":3}], null])");
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->clientCode, "A");
  EXPECT_EQ(r->cashBalance, 1.5);
  ASSERT_EQ(r->items.size(), 2u);
  EXPECT_EQ(r->items[0].qty, 2);
  EXPECT_EQ(r->items[1].code, "Y");
  EXPECT_FALSE(r->note);

  // Every member must be there, optional ones too.
  EXPECT_EQ(error_of<CashPositionResponse>(R"(["A", 1.5, []])"),
            "invalid length 3, expected struct CashPositionResponse with 4 elements at line 1 column 14");
  EXPECT_EQ(error_of<CashPositionResponse>(R"(["A", 1.5, [], null, 7])"),
            "trailing characters at line 1 column 22");
  EXPECT_EQ(error_of<CashPositionResponse>(R"(["A", 1.5, [["X"]], null])"),
            "invalid length 1, expected struct Item with 2 elements at line 1 column 17");
  EXPECT_EQ(error_of<CashPositionResponse>(R"("A")"),
            "invalid type: string \"A\", expected struct CashPositionResponse at line 1 column 3");
  EXPECT_EQ(error_of<std::vector<Item>>(R"([{"code":"X","qty":1}, 5])"),
            "invalid type: integer `5`, expected struct Item at line 1 column 24");
}

TEST(Reader, RepeatedKeysAreRefusedAnywhere) {
  // A repeat is placed at the end of the second key, not at its value: column 30 is the closing
  // quote of the second clientCode.
  EXPECT_EQ(error_of<CashPositionResponse>(R"({"clientCode":"A","clientCode":"B","items":[]})"),
            "duplicate field `clientCode` at line 1 column 30");
  // Also when the first value was null, inside a member nobody reads, or spelled with an escape.
  EXPECT_EQ(error_of<CashPositionResponse>(R"({"note":null,"clientCode":"A","items":[],"note":"x"})"),
            "duplicate field `note` at line 1 column 47");
  // Two objects hold a repeat here. The inner c comes first in the text and is the one reported,
  // although it lies in a member the record does not declare.
  EXPECT_EQ(error_of<CashPositionResponse>(R"({"x":[{},{"a":1,"b":{"c":1,"c":2}}],"a":1,"a":1})"),
            "duplicate field `c` at line 1 column 30");
  EXPECT_EQ(error_of<boost::json::value>(R"({"ab":1,"a\u0062":2})"),
            "duplicate field `ab` at line 1 column 17");
  EXPECT_FALSE(parse(R"([{"k":1},{"k":2,"k":3}])"));

  // The same key in different objects is fine; keep_last reads like Boost.JSON does.
  EXPECT_TRUE(parse(R"([{"k":1},{"k":2},{"k":{"k":3}}])"));
  auto kept = parse(R"({"k":1,"k":2})", Duplicates::keep_last);
  ASSERT_TRUE(kept);
  EXPECT_EQ(write(*kept), R"({"k":2})");
}

// In an object read as a map a repeated key keeps its last value; everywhere else around it,
// record keys and the records inside the map included, a repeat is still refused.
TEST(Reader, TextMapsKeepTheLastValueOfARepeatedKey) {
  struct Case {
    const char* text;
    const char* written;  // or the reader's message
  };
  // A later value replaces the earlier one whole: k ends as code B with qty 2 and keeps nothing of
  // its first record. Each value is still checked, so the integer 2 under a repeated key fails at
  // column 24. The repeat inside other is refused because Table does not declare other and so does
  // not read it as a map.
  const Case cases[] = {
      {R"({"header":{"1":"a","2":"b","1":"c"},"data":[{"x":"1","x":"2"},{"x":"3"}],"name":"n"})",
       R"({"header":{"1":"c","2":"b"},"data":[{"x":"2"},{"x":"3"}],"items":null,"name":"n"})"},
      {R"({"header":{},"data":[],"items":{"k":{"code":"A","qty":1},"k":["B",2]},"name":"n"})",
       R"({"header":{},"data":[],"items":{"k":{"code":"B","qty":2}},"name":"n"})"},
      // As an array of the members, too.
      {R"([{"h":"1","h":"2"},[],null,"n"])", R"({"header":{"h":"2"},"data":[],"items":null,"name":"n"})"},
      {R"({"header":{},"data":[],"name":"a","name":"b"})", "duplicate field `name` at line 1 column 40"},
      {R"({"header":{},"data":[],"name":"a","other":{"o":1,"o":2}})", "duplicate field `o` at line 1 column 52"},
      {R"({"header":{},"data":[],"items":{"k":{"code":"A","code":"B","qty":1}},"name":"n"})",
       "duplicate field `code` at line 1 column 54"},
      {R"({"header":{"1":"a","1":2},"data":[],"name":"n"})",
       "invalid type: integer `2`, expected a string at line 1 column 24"},
  };
  for (const Case& c : cases) {
    auto r = decode<fixtures::Table>(c.text);
    EXPECT_EQ(r ? encode(*r) : r.error().message, c.written) << c.text;
  }
  // A long cell beside a repeated key reads whole, in its own place.
  const std::string long_cell(20000, 'q');
  auto r = decode<fixtures::Table>(R"({"header":{"1":1,"2":")" + long_cell + R"(","1":"x"},"data":[],"name":"n"})");
  ASSERT_FALSE(r) << "an integer cell is refused even when a later value replaces it";
  // The repeated key 1 stands on both sides of the long cell under key 2, so a string matched to
  // the wrong key would show in one of the two lookups below.
  r = decode<fixtures::Table>(R"({"header":{"1":"a","2":")" + long_cell + R"(","1":"x"},"data":[],"name":"n"})");
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->header.at("1"), "x");
  EXPECT_EQ(r->header.at("2"), long_cell);
}

// Long strings are read from the text rather than from the parsed tree; whatever reads them, the
// record and the messages hold their characters, and a short or empty string beside them keeps its own.
TEST(Reader, LongStringsReadAsAnyOther) {
  std::string base64;
  // 7919 is odd, so the index runs through all 64 characters before it repeats. The two halves
  // differ because 20000 is not a multiple of 64: a starts with A and b with index 32, the letter
  // g, so swapping them cannot go unseen.
  for (std::size_t i = 0; base64.size() < 40000; ++i) base64 += "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"[(i * 7919) % 64];
  const std::string a = base64.substr(0, 20000), b = base64.substr(20000);
  const std::string quoted_a = "\"" + a + "\"", quoted_b = "\"" + b + "\"";

  // The long strings fill a plain member, an optional, a list and the untyped value in the order
  // a, b, b, a, a, b, with short and empty ones among them. A string handed to the wrong place
  // would change the text written again.
  const std::string report = R"({"name":"","data":)" + quoted_a + R"(,"note":)" + quoted_b + R"(,"parts":["",)" +
                             quoted_b + R"(,"x",)" + quoted_a + R"(],"raw":{"z":[)" + quoted_a + R"(,""],"a":{"b":)" +
                             quoted_b + R"(},"c":""}})";
  auto read = decode<Report>(report);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(read->data, a);
  EXPECT_EQ(read->note, b);
  EXPECT_EQ(read->parts, (std::vector<std::string>{"", b, "x", a}));
  EXPECT_EQ(encode(*read), report);

  // An escaped one reads unescaped.
  auto escaped = decode<Report>(R"({"name":"n","data":")" + a + R"(\/\u0041","parts":[],"raw":")" + b + R"(\n"})");
  ASSERT_TRUE(escaped) << escaped.error().message;
  EXPECT_EQ(escaped->data, a + "/A");
  EXPECT_EQ(escaped->raw, boost::json::value(b + "\n"));

  EXPECT_EQ(*decode<Item>("[" + quoted_a + ",5]"), (Item{a, 5}));
  // Item is tried first and refuses a bare string, so the failed attempt must leave the long
  // string readable for the second alternative.
  auto either = decode<std::vector<fixtures::ItemOrText>>("[" + quoted_b + "]");
  ASSERT_TRUE(either);
  EXPECT_EQ(std::get<std::string>(either->at(0)), b);

  struct Case {
    std::string (*read)(std::string_view);
    std::string text;
    std::string error;
  };
  // The opening bracket takes column 1 and the string with its quotes the next 20002, so the fault
  // falls on the closing quote at 20003. The sums below count the same way: 15 is the 8 characters
  // up to the first value plus the 7 from its comma up to the next value or the end of the next
  // key.
  const std::string column = std::to_string(1 + quoted_a.size());
  const Case faults[] = {
      {error_of<std::vector<std::int64_t>>, "[" + quoted_a + "]",
       "invalid type: string " + quoted_a + ", expected i64 at line 1 column " + column},
      {error_of<std::vector<fixtures::Kind>>, "[" + quoted_a + "]",
       "unknown variant `" + a + "`, expected `daily` or `monthly` at line 1 column " + column},
      {error_of<Item>, R"({"code":)" + quoted_a + R"(,"qty":)" + quoted_b + "}",
       "invalid type: string " + quoted_b + ", expected i64 at line 1 column " +
           std::to_string(15 + quoted_a.size() + quoted_b.size())},
      {error_of<Report>, R"({"data":)" + quoted_a + R"(,"data":)" + quoted_a + "}",
       "duplicate field `data` at line 1 column " + std::to_string(15 + quoted_a.size())},
  };
  for (const Case& c : faults) {
    const std::string found = c.read(c.text);
    // The added note is the tail of the message, which holds the expected type and the place;
    // std::min keeps the start of substr in range when the message is shorter than 60.
    EXPECT_EQ(found, c.error) << found.substr(found.size() - std::min<std::size_t>(found.size(), 60));
  }
}

// A record of views sees the texts of what it is read from while it is written again: the long
// ones in the text itself, the short and the escaped ones in the parsed tree; its faults read as
// the owning record's.
TEST(Reader, ViewRecordsSeeTheirTextWhileItIsWrittenAgain) {
  const std::string long_text(40000, 'L');
  const std::string text = R"({"name":"n","data":")" + long_text + R"(","note":"a\"b\u00e9\n","parts":["",")" +
                           long_text + R"(","\/x"],"raw":{"k":")" + long_text + R"("}})";
  // What the callback returns becomes the result of decode_viewing. It returns an owned string
  // here, because some of the record's views point into the parsed tree and must not be kept
  // beyond the callback.
  auto written = decode_viewing<fixtures::ReportView>(text, [&](const fixtures::ReportView& r) {
    EXPECT_GE(r.data.data(), text.data());
    EXPECT_LE(r.data.data() + r.data.size(), text.data() + text.size()) << "a long text is viewed where it stands";
    // The note takes 12 characters in the source and stands for 6 bytes, so no slice of the source
    // could serve as this view.
    EXPECT_EQ(r.note, std::optional<std::string_view>("a\"b\xc3\xa9\n"));
    EXPECT_EQ(r.parts, (std::vector<std::string_view>{"", long_text, "/x"}));
    return encode(r, size_bound(r));
  });
  ASSERT_TRUE(written) << written.error().message;
  auto owned = decode<Report>(text);
  ASSERT_TRUE(owned);
  // Compared inside EXPECT_TRUE, so that a failure does not print two texts of over 120000
  // characters.
  EXPECT_TRUE(*written == encode(*owned));

  // In turn: a wrong type, a missing data, a repeated data and a text cut off inside the object.
  // The callback must not run for them, since it would see an incomplete record; the counter has
  // to stay at 0.
  const char* faults[] = {R"({"name":1,"data":"","parts":[],"raw":null})", R"({"name":"","parts":[],"raw":null})",
                          R"({"name":"","data":"","data":"","parts":[],"raw":null})", R"({"name":"")"};
  for (const char* fault : faults) {
    int called = 0;
    auto failed = decode_viewing<fixtures::ReportView>(fault, [&](const fixtures::ReportView&) { return ++called; });
    ASSERT_FALSE(failed) << fault;
    EXPECT_EQ(failed.error().message, decode<Report>(fault).error().message);
    EXPECT_EQ(called, 0) << fault;
  }
}

// A long string that holds escapes is passed on as it stands in the text, still escaped, and only
// there: read as characters anywhere else (a text, a view, an untyped value, a message) it reads
// unescaped, and a short one is read as any other.
TEST(Reader, LongEscapedStringsPassThroughAsTheyStand) {
  struct Case {
    const char* name;
    std::string unit;     // as it stands in JSON, repeated past the long-string length
    std::string chars;    // the unit's characters
    std::string written;  // the unit as written again, when not as it stands
  };
  const Case cases[] = {
      {"quotes and backslashes", R"(\"k\":[\\\"x\\\"],)", R"("k":[\"x\"],)", ""},
      {"ending in an escaped backslash", R"(ab\\)", R"(ab\)", ""},
      {"ending in an escaped quote", R"(ab\")", R"(ab")", ""},
      {"every short escape", R"(\b\f\n\r\t\/\\\")", "\b\f\n\r\t/\\\"", ""},
      {"NUL", R"(\u0000)", std::string("\0", 1), ""},
      {"surrogate pairs", R"(\ud83d\ude00\uD83D\uDE01)", "\xf0\x9f\x98\x80\xf0\x9f\x98\x81", ""},
      {"escaped and raw non-ASCII", "\\u00e9\xc3\xa9\\u20ac\xe2\x82\xac", "\xc3\xa9\xc3\xa9\xe2\x82\xac\xe2\x82\xac", ""},
      {"a quote and a colon, as a key would end", R"(a\": b)", R"(a": b)", ""},
      {"raw line separators", "x\\n\xe2\x80\xa8\xe2\x80\xa9", "x\n\xe2\x80\xa8\xe2\x80\xa9", R"(x\n\u2028\u2029)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string escaped, chars, written;
    // Whole units are appended, so no escape is cut in two, and the three strings stay in step:
    // what stands in the source, the characters it means, and what the writer should give.
    while (escaped.size() < 20000) {
      escaped += c.unit;
      chars += c.chars;
      written += c.written.empty() ? c.unit : c.written;
    }
    const std::string quoted = "\"" + escaped + "\"";
    // Nested in a list and an optional, beside short escaped strings and a long key that holds
    // escapes, with white space before a colon and a comma.
    const std::string key = R"(\")" + std::string(20000, 'k');
    // The unknown member's key and value are the same long escaped text. Both have to be passed
    // over without being taken for data, the next long string, and the space before the colon must
    // not hide that the first one is a key.
    const std::string source = R"({"name":"n\u00e9",")" + key + R"(" :")" + key + R"(","data":)" + quoted +
                               R"(,"note":)" + quoted + R"(,"parts":["\"", )" + quoted + R"( ,"x"],"raw":null})";

    auto passed = decode_viewing<fixtures::ReportPassed>(source, [&](const fixtures::ReportPassed& r) {
      EXPECT_TRUE(r.data.escaped);
      EXPECT_TRUE(r.data.text.data() > source.data() && r.data.text.data() < source.data() + source.size())
          << "viewed where it stands";
      // text is the slice of the source with its escapes still in it, and chars() gives the
      // unescaped characters; the escaped flag tells which of the two text holds.
      EXPECT_TRUE(r.data.text == escaped);
      EXPECT_TRUE(r.data.chars() == chars);
      EXPECT_TRUE(r.note && r.note->escaped && r.note->text == escaped);
      EXPECT_TRUE(r.parts.size() == 3 && r.parts[1].escaped && r.parts[1].text == escaped);
      EXPECT_FALSE(r.name.escaped) << "a short string is read through the tree";
      EXPECT_EQ(r.name.text, "n\xc3\xa9");
      EXPECT_EQ(r.parts[0], (TextView{"\"", false}));
      EXPECT_EQ(r.data, (TextView{chars, false})) << "equal characters, however each is held";
      EXPECT_EQ(to_value(r.data), boost::json::value(chars));
      return encode(r, size_bound(r));
    });
    ASSERT_TRUE(passed) << passed.error().message;
    const std::string expected = R"({"name":"n)" "\xc3\xa9" R"(","data":")" + written + R"(","note":")" + written +
                                 R"(","parts":["\"",")" + written + R"(","x"]})";
    EXPECT_TRUE(*passed == expected) << "written as it stands: " << passed->substr(0, 200);
    // Passing a text on must not add another layer of escapes: the characters have to be the same
    // after a second reading.
    auto again = decode_viewing<fixtures::ReportPassed>(
        *passed, [&](const fixtures::ReportPassed& r) { return r.data.chars() == chars && r.parts.at(1) == r.data; });
    EXPECT_TRUE(again && *again) << "and reads again";

    // Read as characters, it is unescaped: the same characters as a text, a view, an untyped value
    // and in a message.
    auto owned = decode<Report>(source);
    ASSERT_TRUE(owned) << owned.error().message;
    EXPECT_TRUE(owned->data == chars);
    EXPECT_TRUE(owned->note == chars);
    EXPECT_TRUE(owned->parts.at(1) == chars);
    auto untyped = decode<Report>(R"({"name":"","data":"","parts":[],"raw":{"k":[)" + quoted + R"(]}})");
    ASSERT_TRUE(untyped) << untyped.error().message;
    EXPECT_TRUE(untyped->raw == *parse(R"({"k":[)" + quoted + "]}"));
    // A string_view has no flag to say that its text is still escaped, so it has to show the
    // unescaped characters, which do not stand in the source in that form.
    auto viewed = decode_viewing<fixtures::ReportView>(R"({"name":"","data":)" + quoted + R"(,"parts":[],"raw":null})",
                                                       [&](const fixtures::ReportView& r) { return r.data == chars; });
    ASSERT_TRUE(viewed) << viewed.error().message;
    EXPECT_TRUE(*viewed);
    // The message quotes the string as the writer would encode it, which can differ from the
    // source: an escaped surrogate pair appears as raw UTF-8. The column is still counted in the
    // source, escapes included.
    EXPECT_EQ(error_of<std::vector<std::int64_t>>("[" + quoted + "]"),
              "invalid type: string " + encode(chars) + ", expected i64 at line 1 column " +
                  std::to_string(1 + quoted.size()));
  }
}

TEST(Reader, SyntaxFaults) {
  struct Case {
    std::string text;
    const char* error;
  };
  // Where the text ends too early, the column is the number of characters taken so far: 0 for an
  // empty text and 3 for "[1,". After that comma a value is due, while "[1" ends inside a list, so
  // the messages differ. A raw newline in a string is reported at column 0 of the line it begins.
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {R"({"a":1} x)", "trailing characters at line 1 column 9"},
      {"[1]]", "trailing characters at line 1 column 4"},
      {"[1,2,]", "trailing comma at line 1 column 6"},
      {R"({"a":1,})", "trailing comma at line 1 column 8"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {R"({"a":1 "b":2})", "expected `,` or `}` at line 1 column 8"},
      {R"({"a" 1})", "expected `:` at line 1 column 6"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"[x]", "expected value at line 1 column 2"},
      {"[tx]", "expected ident at line 1 column 3"},
      {"[-x]", "invalid number at line 1 column 3"},
      {"[1,", "EOF while parsing a value at line 1 column 3"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {R"({"a":1)", "EOF while parsing an object at line 1 column 6"},
      {R"({"a")", "EOF while parsing an object at line 1 column 4"},
      {R"({"a":)", "EOF while parsing a value at line 1 column 5"},
      {"tru", "EOF while parsing a value at line 1 column 3"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"\"a\\qb\"", "invalid escape at line 1 column 4"},
      {"\"\\u12G4\"", "invalid escape at line 1 column 6"},
      {"\"\\ud800\"", "lone leading surrogate in hex escape at line 1 column 8"},
      {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
      {"\"\xff\"", "invalid unicode code point at line 1 column 2"},
      {"[1e400]", "number out of range at line 1 column 6"},
      {std::string(200, '['), "recursion limit exceeded at line 1 column 129"},
  };
  for (const Case& c : cases) {
    auto r = parse(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().message, c.error) << c.text;
    // The typed reader gives the same message although a text such as [1 2] would not fit the
    // record either: the syntax fault comes before any mismatch of types.
    EXPECT_EQ(error_of<CashPositionResponse>(c.text), c.error) << c.text;
  }
  EXPECT_TRUE(parse(" \t\r\n{\"a\":[]} \n"));
  // A depth of 128 is still read; the 200 brackets in the table fail on the 129th.
  EXPECT_TRUE(parse(std::string(128, '[') + std::string(128, ']')));
}

// The absent m keeps its place as null instead of being left out, and the order z, a, m, b holds
// for records built here and for one read from a text in another order.
TEST(Writer, MembersInDeclarationOrderAndAbsentAsNull) {
  EXPECT_EQ(encode(Ordered{.z = 1, .a = true, .m = std::nullopt, .b = "x"}),
            R"({"z":1,"a":true,"m":null,"b":"x"})");
  EXPECT_EQ(encode(Ordered{.z = -1, .a = false, .m = 5, .b = ""}), R"({"z":-1,"a":false,"m":5,"b":""})");
  // Reading ignores the order of the text.
  auto r = decode<Ordered>(R"({"b":"x","m":7,"a":true,"z":3})");
  ASSERT_TRUE(r);
  EXPECT_EQ(encode(*r), R"({"z":3,"a":true,"m":7,"b":"x"})");
  // The value form keeps the same order.
  EXPECT_EQ(write(to_value(*r)), encode(*r));
}

// What a writer reserves for a text holds all of it: exact for texts (every escape, U+2028 and
// U+2029 too), at least the written size for everything else.
TEST(Writer, SizeBoundHoldsTheWholeText) {
  // The explicit length 4 keeps the NUL at the end of its entry. U+2027 is one code point below
  // the two separators and shares their first two bytes, and the lone \xe2 at the end begins such
  // a sequence without finishing it, so a look ahead has to mind the end of the text.
  const std::string texts[] = {"",
                               "plain",
                               "\"\\\b\f\n\r\t",
                               std::string("\x01\x1f\x7f\0", 4),
                               "\xe2\x80\xa8 \xe2\x80\xa9 \xe2\x80\xa7 \xe2",
                               "\xc3\xa9\xf0\x9f\x98\x80",
                               std::string(70000, '"')};
  // For texts the size has to be equal, not just large enough: 70000 quotes become 140000
  // characters and, with the pair around them, 140002.
  for (const std::string& t : texts) EXPECT_EQ(size_bound(t), encode(t).size()) << encode(t);

  // The numbers are chosen for their long spellings: INT64_MIN takes 20 characters and
  // -2.2250738585072014e-308 takes 24. Members not named here start out as zero, false or empty.
  const Everything extremes{.i64 = INT64_MIN, .u64 = UINT64_MAX, .real = -2.2250738585072014e-308, .single = -1e-38f,
                            .text = texts[2] + texts[4], .maybe = INT64_MIN, .nested = Item{texts[3], -1},
                            .grid = {{-1e-300, 1.5}, {}}, .bits = {true}, .raw = *parse(R"({"a\"":[null,-1e-300,"\u2028"]})"),
                            .data = *parse("[true,18446744073709551615]")};
  // The lambda is generic so that records, vectors and maps share one check; a failure shows the
  // encoded text that did not fit.
  auto bounds = [](const auto& x) { return ::testing::AssertionResult(size_bound(x) >= encode(x).size()) << encode(x); };
  EXPECT_TRUE(bounds(extremes));
  EXPECT_TRUE(bounds(Everything{}));
  // 9 names no enumerator of Kind, so there is no name to measure, and the bound still has to
  // cover what encode writes for it.
  EXPECT_TRUE(bounds(std::vector<fixtures::Kind>{fixtures::Kind::daily, static_cast<fixtures::Kind>(9)}));
  EXPECT_TRUE(bounds(std::map<std::string, std::optional<Item>>{{"\n", Item{"x", 1}}, {"b", std::nullopt}}));
  EXPECT_TRUE(bounds(std::vector<fixtures::ItemOrText>{Item{"\"", 2}, std::string("\t")}));
}

// The record goes out and back by both routes, as text and as a value, and both have to give a
// record equal to x. The fixed-width integers sit at an end of their range, so a narrower or
// differently signed type on the way would show.
TEST(Writer, RoundTripOfEveryMemberKind) {
  Everything x{
      .flag = true,
      .i8 = -128,
      .i16 = -32768,
      .i32 = 2147483647,
      .i64 = INT64_MIN,
      .u8 = 255,
      .u16 = 65535,
      .u32 = 4294967295u,
      .u64 = UINT64_MAX,
      .real = 0.1,
      .single = 0.1f,
      .text = "t\"\n\xc3\xa9",
      .maybe = std::nullopt,
      .nested = Item{"X", 7},
      .grid = {{1.0, 2.5}, {}, {1e16}},
      .bits = {true, false, true},
      .raw = *parse(R"({"z":[1,2.0,"s"],"a":null})"),
      .data = std::nullopt,
  };
  std::string text = encode(x);
  EXPECT_EQ(
      text,
      R"({"flag":true,"i8":-128,"i16":-32768,"i32":2147483647,"i64":-9223372036854775808,"u8":255,)"
      R"("u16":65535,"u32":4294967295,"u64":18446744073709551615,"real":0.1,"single":0.1,)"
      R"("text":"t\"\n)"
      "\xc3\xa9"
      R"(","maybe":null,"nested":{"code":"X","qty":7},)"
      R"("grid":[[1.0,2.5],[],[1e+16]],"bits":[true,false,true],"raw":{"z":[1,2.0,"s"],"a":null},"data":null})");
  auto back = decode<Everything>(text);
  ASSERT_TRUE(back) << back.error().message;
  // The comparison covers each member, so x must not hold a NaN: it is unequal to itself and is
  // written as null.
  EXPECT_EQ(*back, x);
  EXPECT_EQ(write(to_value(x)), text);
  auto again = from_value<Everything>(to_value(x));
  ASSERT_TRUE(again) << again.error().message;
  EXPECT_EQ(*again, x);

  // A raw member takes null as a value and must still be present; an optional raw member takes null as
  // absent.
  auto nulls = decode<Everything>(R"([false,0,0,0,0,0,0,0,0,0,0,"",null,null,[],[],null,null])");
  ASSERT_TRUE(nulls) << nulls.error().message;
  EXPECT_TRUE(nulls->raw.is_null());
  EXPECT_FALSE(nulls->data);
  // maybe, nested and data are left out as well, but being optional they pass; raw is the one
  // required member lacking.
  auto missing_raw = decode<Everything>(
      R"({"flag":false,"i8":0,"i16":0,"i32":0,"i64":0,"u8":0,"u16":0,"u32":0,"u64":0,"real":0,"single":0,)"
      R"("text":"","grid":[],"bits":[]})");
  ASSERT_FALSE(missing_raw);
  EXPECT_EQ(missing_raw.error().message, "missing field `raw` at line 1 column 126");
}

}  // namespace
}  // namespace kovraplus::json
