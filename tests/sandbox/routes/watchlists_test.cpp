// The signed-in user's watchlists: created, filled, renamed and deleted per user, read with the
// running market's snapshot, refused where a broker refuses, and kept across a restart.
#include "routes/fixture.h"
#include "market/snapshot.h"
#include "support/temp_dir.h"

namespace {

using namespace kovraplus::sandbox::route_tests;
namespace mk = kovraplus::sandbox::market;

constexpr const char* BASE = "/kp-account-detail/v2/oltuserprofile/watchlist";

// One user's calls to the watchlist routes of one gateway.
class Lists {
 public:
  Lists(const Gateway& gateway, const char* username) : calls_(gateway, username) {}
  HttpsReply raw(const char* method, const std::string& rest, const std::string& body = {}) const {
    return calls_.raw(method, std::string(BASE) + rest, body);
  }
  // The answer's body of a call that must succeed.
  std::string ok(const char* method, const std::string& rest, const std::string& body = {}) const {
    // EXPECT is used since ASSERT needs a void function; after a failure the body is still
    // returned and the caller goes on with it.
    const HttpsReply reply = raw(method, rest, body);
    EXPECT_EQ(reply.status, 200) << method << " " << rest << ": " << reply.body;
    return reply.body;
  }
  std::string names() const { return ok("GET", ""); }
  // The name stands in the path here, where a space is written %20; in the query of the other
  // calls it is written as '+'.
  std::string entries(const std::string& encoded_name) const { return ok("GET", "/" + encoded_name); }

 private:
  UserCalls calls_;
};

// Builds the exact text of a successful answer, so member order and spacing count. data must
// already be JSON and length is taken as given: envelope("[]", 0) ends in "length":0,"data":[]}.
std::string envelope(const std::string& data, std::size_t length) {
  return R"({"status":200,"message":"success","length":)" + std::to_string(length) + R"(,"data":)" + data + "}";
}
// The whole answer to a create, rename or delete; a PUT to /details answers with the stored
// entries instead.
const std::string CHANGED = envelope("null", 0);

// The name is escaped as a JSON string while entries is pasted in as it stands, so the caller must
// pass JSON text for it.
std::string details(const std::string& name, const std::string& entries) {
  return R"({"name":)" + json::write(boost::json::value(name)) + R"(,"stockCodes":)" + entries + "}";
}

// The steps build on each other: two lists are made, one is filled and renamed, the other deleted,
// which leaves Banks with three entries for the refusals that follow.
TEST_F(SandboxRoutes, WatchlistsAreEachUsersOwnAndChangeAsAsked) {
  const Lists demo(*broker_, "demo"), demo2(*broker_, "demo2");
  EXPECT_EQ(demo.names(), envelope("[]", 0));
  EXPECT_EQ(demo.ok("POST", "?watchlistName=Blue+Chips"), CHANGED);
  // %C3%A9 is é in UTF-8 and '+' a space, so the list's name comes back as "é 1".
  EXPECT_EQ(demo.ok("POST", "?watchlistName=%C3%A9+1"), CHANGED);
  EXPECT_EQ(demo.names(), envelope(R"(["Blue Chips","é 1"])", 2));
  EXPECT_EQ(demo2.names(), envelope("[]", 0));
  EXPECT_EQ(demo.entries("Blue%20Chips"), envelope("[]", 0));

  const std::string three = R"(["RG.BBCA","RG.TLKM","MF.X"])";
  EXPECT_EQ(demo.ok("PUT", "/details", details("Blue Chips", three)), envelope(three, 3));
  EXPECT_EQ(demo.entries("Blue%20Chips"), envelope(three, 3));
  EXPECT_EQ(demo.entries("%C3%A9%201"), envelope("[]", 0));

  EXPECT_EQ(demo.ok("PUT", "?watchlistNameNew=Banks&watchlistNameOld=Blue+Chips"), CHANGED);
  EXPECT_EQ(demo.entries("Banks"), envelope(three, 3));
  EXPECT_EQ(demo.ok("DELETE", "?watchlistName=%C3%A9+1"), CHANGED);
  EXPECT_EQ(demo.names(), envelope(R"(["Banks"])", 1));

  // What a broker refuses, with its message; nothing changes.
  struct Refusal {
    const char* method;
    std::string rest;
    std::string body;
    unsigned status;
    const char* message;
  };
  // Banks is the one list demo has here, so each row has its own reason to fail: a taken name, an
  // empty or missing one, 51 characters, a line feed, a name that does not exist, or stockCodes
  // that is not an array of strings.
  const Refusal refusals[] = {
      {"POST", "?watchlistName=Banks", "", 400, "Watchlist already exist"},
      {"POST", "?watchlistName=", "", 400, "Watchlist name is required"},
      {"POST", "", "", 400, "Watchlist name is required"},
      {"POST", "?watchlistName=" + std::string(51, 'a'), "", 400, "Watchlist name is too long"},
      {"POST", "?watchlistName=a%0Ab", "", 400, "Watchlist name is invalid"},
      {"PUT", "?watchlistNameNew=X&watchlistNameOld=Nope", "", 404, "Watchlist not found"},
      {"PUT", "?watchlistNameNew=&watchlistNameOld=Banks", "", 400, "Watchlist name is required"},
      {"DELETE", "?watchlistName=Nope", "", 404, "Watchlist not found"},
      {"GET", "/Nope", "", 404, "Watchlist not found"},
      {"GET", "/Nope/with-data", "", 404, "Watchlist not found"},
      {"PUT", "/details", details("Nope", "[]"), 404, "Watchlist not found"},
      {"PUT", "/details", R"({"name":"Banks","stockCodes":"RG.BBCA"})", 400, "Invalid request body"},
      {"PUT", "/details", R"({"name":"Banks","stockCodes":[1]})", 400, "Invalid request body"},
  };
  for (const Refusal& r : refusals) {
    const HttpsReply reply = demo.raw(r.method, r.rest, r.body);
    EXPECT_EQ(reply.status, r.status) << r.method << " " << r.rest;
    auto answer = json::parse(reply.body);
    ASSERT_TRUE(answer && answer->is_object()) << reply.body;
    EXPECT_EQ(text_of(answer->as_object().at("message")), r.message) << r.method << " " << r.rest;
  }
  EXPECT_EQ(demo.names(), envelope(R"(["Banks"])", 1));
  EXPECT_EQ(demo.entries("Banks"), envelope(three, 3));
  // Another user's list of the same name is not reached.
  EXPECT_EQ(demo2.raw("GET", "/Banks").status, 404u);
  EXPECT_EQ(demo2.raw("PUT", "/details", details("Banks", "[]")).status, 404u);
  EXPECT_EQ(demo.entries("Banks"), envelope(three, 3));
  // A call without the user's token is refused.
  EXPECT_EQ(send("GET", BASE, {bearer(app_token())}).status, 401u);
  // Leaves demo without lists, the state this test starts from.
  EXPECT_EQ(demo.ok("DELETE", "?watchlistName=Banks"), CHANGED);
}

TEST_F(SandboxRoutes, WatchlistWithDataCarriesTheMarketsSnapshotOfEachListedEntry) {
  const Lists demo(*broker_, "demo");
  ASSERT_EQ(demo.ok("POST", "?watchlistName=Priced"), CHANGED);
  const std::string entries = R"(["RG.BBCA","MF.X","RG.NOPE","TN.BBCA"])";
  demo.ok("PUT", "/details", details("Priced", entries));
  // answer is local to the lambda; the auto return type copies the array out, so the rows stay
  // valid after it.
  auto rows = [&] {
    auto answer = json::parse(demo.ok("GET", "/Priced/with-data"));
    EXPECT_TRUE(answer && answer->is_object());
    EXPECT_EQ(answer->as_object().at("length").as_int64(), 4);
    return answer->as_object().at("data").as_array();
  };
  // No market has run yet: every entry stands, none with a snapshot.
  for (const auto& row : rows()) EXPECT_TRUE(row.as_object().at("lastPrice").is_null()) << json::write(row);

  mk::Market market(mk::built_in_listings());
  mk::Tick tick;
  mk::Rng rng(7);
  for (int i = 0; i < 50; ++i) tick = market.step({0, mk::OPEN_PIN + i}, rng);
  broker_->state().market().update(market, tick);
  // bbca refers into market, which is not stepped again after the update, so the reply can be
  // compared with it and no price need be written here.
  const mk::Stock& bbca = *market.find("BBCA");
  const auto got = rows();
  ASSERT_EQ(got.size(), 4u);
  const std::string codes[] = {"RG.BBCA", "MF.X", "RG.NOPE", "TN.BBCA"};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(text_of(got[i].as_object().at("stockCode")), codes[i]);
  const auto& price = got[0].as_object().at("lastPrice").as_object();
  EXPECT_EQ(text_of(price.at("boardcode")), "RG");
  EXPECT_EQ(text_of(price.at("seccode")), "BBCA");
  EXPECT_EQ(price.at("last").as_int64(), bbca.last);
  EXPECT_EQ(price.at("prev").as_int64(), bbca.prev);
  EXPECT_EQ(price.at("change").as_int64(), bbca.last - bbca.prev);
  EXPECT_EQ(price.at("tradelot").as_int64(), bbca.volume_lots);
  EXPECT_EQ(price.at("bbid").as_int64(), bbca.bids.empty() ? 0 : bbca.bids.front().price);
  EXPECT_EQ(price.size(), 18u);
  // The other three stay null after the market has run, TN.BBCA among them though RG.BBCA is
  // priced: the board in front of the dot counts.
  for (std::size_t i = 1; i < 4; ++i) EXPECT_TRUE(got[i].as_object().at("lastPrice").is_null()) << codes[i];
  demo.ok("DELETE", "?watchlistName=Priced");
}

// A restarted sandbox reads the lists from its state file as they were left.
TEST(SandboxWatchlistsState, ListsSurviveARestart) {
  kovraplus::test::TempDir dir;
  // Both starts use the same file, which is how the second gateway can find what the first one
  // wrote.
  auto start = [&] { return start_broker(dir.path() / "state.db"); };
  const std::string entries = R"(["RG.BBCA","RG.GOTO"])";
  {
    // The block ends the first gateway before the second opens the state file; demo, declared
    // later, goes before the gateway it calls.
    auto gateway = start();
    const Lists demo(*gateway, "demo");
    demo.ok("POST", "?watchlistName=Keep");
    demo.ok("POST", "?watchlistName=Gone");
    demo.ok("PUT", "/details", details("Keep", entries));
    // With a deletion before the restart, the test also fails if a deleted list comes back.
    demo.ok("DELETE", "?watchlistName=Gone");
  }
  auto gateway = start();
  const Lists demo(*gateway, "demo");
  EXPECT_EQ(demo.names(), envelope(R"(["Keep"])", 1));
  EXPECT_EQ(demo.entries("Keep"), envelope(entries, 2));
}

}  // namespace
