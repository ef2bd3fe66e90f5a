// The broker's answer record as records of their own name build it: wire order, the reader's texts
// naming the derived record, and a length that one service may leave out.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/envelope.h"
#include "api/fetcher.h"
#include "json/json.h"

namespace kovraplus::api {
namespace {

// The smallest useful payload record; the order in the describe line below is the order in which
// its members are written to JSON.
struct Band {
  std::int64_t min = 0;
  std::int64_t max = 0;
};
BOOST_DESCRIBE_STRUCT(Band, (), (min, max))

struct BandsResponse : Envelope<std::vector<Band>> {};
// The base is listed and no members are, so the envelope's fields are found through the base while
// error texts use the name BandsResponse.
BOOST_DESCRIBE_STRUCT(BandsResponse, (Envelope<std::vector<Band>>), ())

using LooseEnvelope = Envelope<std::optional<std::vector<Band>>, std::int64_t, std::optional<std::int64_t>>;
// Status is signed here, and length and data are optional, so a bare status and message is a
// complete record.
struct LooseResponse : LooseEnvelope {};
BOOST_DESCRIBE_STRUCT(LooseResponse, (LooseEnvelope), ())

struct Refusable : Envelope<Band> {
  // A member of the derived record itself, which is expected after the four envelope fields in the
  // output.
  bool error = false;
};
BOOST_DESCRIBE_STRUCT(Refusable, (Envelope<Band>), (error))

TEST(Envelope, WritesStatusMessageLengthDataThenAnyMemberOfItsOwn) {
  // Status is left unset on purpose: its default of 0 has to be written too, not omitted.
  BandsResponse bands;
  bands.message = "success";
  bands.length = 1;
  bands.data = {{1, 199}};
  EXPECT_EQ(json::encode(bands), R"({"status":0,"message":"success","length":1,"data":[{"min":1,"max":199}]})");

  Refusable refused;
  refused.status = -1;
  refused.message = "Order rejected";
  refused.error = true;
  EXPECT_EQ(json::encode(refused),
            R"({"status":-1,"message":"Order rejected","length":0,"data":{"min":0,"max":0},"error":true})");

  // The envelope also works without a derived record; the list {1, 2} becomes a JSON array.
  EXPECT_EQ(json::encode(Envelope<boost::json::value>{.message = "success", .length = 2, .data = {1, 2}}),
            R"({"status":0,"message":"success","length":2,"data":[1,2]})");
}

// Each row is either read into the same one-band record or refused with an exact text. The first
// two show that an object and a positional array are equivalent; the others cover a short array, a
// wrong type and a missing field. The column is where reading stopped: `[0,"ok"]` is eight
// characters long, hence column 8.
TEST(Envelope, ReadsAsTheRecordOfItsOwnName) {
  struct Case {
    const char* text;
    const char* failure;  // null: read
  };
  const Case bands[] = {
      {R"({"status":0,"message":"ok","length":1,"data":[{"min":1,"max":2}]})", nullptr},
      {R"([0,"ok",1,[{"min":1,"max":2}]])", nullptr},
      {R"([0,"ok"])", "invalid length 2, expected struct BandsResponse with 4 elements at line 1 column 8"},
      {R"("x")", "invalid type: string \"x\", expected struct BandsResponse at line 1 column 3"},
      {R"({"status":0,"message":"ok","data":[]})", "missing field `length` at line 1 column 37"},
  };
  for (const auto& c : bands) {
    // Adds the input text to any failure below, since all rows share the same assertions.
    SCOPED_TRACE(c.text);
    auto r = json::decode<BandsResponse>(c.text);
    if (!c.failure) {
      ASSERT_TRUE(r) << r.error().message;
      EXPECT_EQ(r->message, "ok");
      EXPECT_EQ(r->length, 1);
      ASSERT_EQ(r->data.size(), 1u);
      EXPECT_EQ(r->data[0].max, 2);
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().message, c.failure);
    }
  }

  // The same omission of `length` that BandsResponse refuses is accepted here, because an absent
  // optional field reads as empty.
  auto loose = json::decode<LooseResponse>(R"({"status":-1,"message":"none"})");
  ASSERT_TRUE(loose) << loose.error().message;
  EXPECT_EQ(loose->status, -1);
  EXPECT_FALSE(loose->length);
  EXPECT_FALSE(loose->data);

  // The fetcher's services write status and length unsigned.
  auto negative = json::decode<SuccessResponse>(R"({"status":-1,"message":"m","length":0,"data":null})");
  // Status -1, which LooseResponse has just accepted, is refused by this record. Only the "u32"
  // part of the message is checked, as it names the unsigned type that the value did not fit.
  ASSERT_FALSE(negative);
  EXPECT_NE(negative.error().message.find("u32"), std::string::npos) << negative.error().message;
}

}  // namespace
}  // namespace kovraplus::api
