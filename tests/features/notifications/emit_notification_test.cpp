// emit_notification as the page calls it: the notice reaches a notification service of the test's
// own (escaped where the service renders markup), each call adds a row to the notifications table
// of a real database file, and "NewNotification" tells the page.
#include <mutex>

#include "features/notifications/commands.h"
#include "store/database.h"
#include "store/migrations.h"
#include "support/feature_test.h"
#include "support/log_capture.h"
#include "support/notification_bus/notification_bus.h"

namespace kovraplus::notifications::testing {
namespace {

using kovraplus::test::LogCapture;
using kovraplus::test::NotificationBus;
using kovraplus::test::SessionBusAddress;
using Shown = std::vector<std::pair<std::string, std::string>>;

struct StoredRow {
  std::string title, body, user_id;
  std::int64_t timestamp = 0;
  // The timestamp is left out because it comes from the clock; rows can then be compared with
  // literals, and a test that cares about the time checks it separately.
  friend bool operator==(const StoredRow& a, const StoredRow& b) {
    return a.title == b.title && a.body == b.body && a.user_id == b.user_id;
  }
};

class NotificationsTest : public kovraplus::test::FeatureTest<&commands> {
 protected:
  // The listener is registered before any test body runs, so no event of a test is missed. It
  // captures `this` and collects the payloads in the order they are delivered.
  void SetUp() override {
    LogCapture::install({"kovraplus::firestore_sync"});
    FeatureTest::SetUp();
    app->listen("NewNotification", [this](const std::string& payload) {
      std::lock_guard lock(mutex_);
      events_.push_back(payload);
    });
  }

  // The database as start-up leaves it, with the signed-in user's name when there is one.
  void migrate(std::optional<std::string> username = "U1") {
    // This is the step that creates the database file; rows() opens it in Existing mode, so a test
    // has to migrate before it reads. A failed assertion here returns from migrate() only and
    // doesn't stop the calling test.
    auto c = connection(store::Connection::Mode::CreateIfMissing);
    ASSERT_TRUE(store::apply_migrations(c, store::embedded_migrations()));
    if (username) {
      // The user's name is a row of the `session` table under the key "username". With nullopt the
      // table exists but has no such row, which is a different case from a database without the
      // table.
      std::vector<store::Value> row{std::string("username"), *username};
      ASSERT_TRUE(c.execute("INSERT OR REPLACE INTO session (name, content) VALUES ($1, $2);", row));
    }
  }

  store::Connection connection(store::Connection::Mode mode = store::Connection::Mode::Existing) {
    std::filesystem::create_directories(app->dirs().app_data);
    auto c = store::Connection::open(app->dirs().app_data / store::DATABASE_FILE_NAME, mode);
    // A failure is thrown because gtest's fatal assertions can be used only in functions that
    // return void. The exception ends the test just the same.
    if (!c) throw std::runtime_error(c.error().message);
    return std::move(*c);
  }

  std::vector<StoredRow> rows() {
    auto c = connection();
    // Ordering by rowid gives the rows in the order they were inserted, which the tests rely on
    // when they compare whole lists. Timestamps in seconds couldn't tell apart two notices sent in
    // quick succession.
    auto all = c.fetch_all("SELECT timestamp, title, body, user_id FROM notifications ORDER BY rowid");
    if (!all) throw std::runtime_error(all.error().message);
    std::vector<StoredRow> out;
    for (const store::Row& r : *all) {
      out.push_back({*r.text("title"), *r.text("body"), *r.text("user_id"), *r.int64("timestamp")});
    }
    return out;
  }

  // The call, then the main thread's turn that delivers its events.
  framework::headless::InvokeAnswer emit(const std::string& args) {
    auto answer = call("emit_notification", args);
    // Without this turn events() could be read before the listener has run, and an expected event
    // would seem to be missing.
    headless->backend().pump();
    return answer;
  }

  std::vector<std::string> events() {
    // The copy is made under the same lock the listener takes, so the caller gets a list that
    // can't change while it is being compared.
    std::lock_guard lock(mutex_);
    return events_;
  }

  kovraplus::test::AppDirs dirs;

 private:
  std::mutex mutex_;
  std::vector<std::string> events_;
};

// Only the body has a second form. The title is expected unchanged in all three places, so a
// single member serves for it.
struct EscapeCase {
  const char* name;
  const char* payload;  // the page's argument
  const char* title;    // as stored, announced and shown
  const char* body;     // as stored and announced
  const char* shown;    // the body the service receives
};

// Five characters are replaced: &, <, >, and both kinds of quote. An entity already in the text is
// escaped again, &lt; becoming &amp;lt;, so that the reader sees exactly what was written. The
// title "BBCA <b>&</b> 'x'" isn't escaped, and neither are the stored and announced bodies.
const EscapeCase ESCAPES[] = {
    {"plain text", R"({"title":"Half Day Recap","body":"Session 1 recap is available"})", "Half Day Recap",
     "Session 1 recap is available", "Session 1 recap is available"},
    {"markup characters", R"({"title":"BBCA <b>&</b> 'x'","body":"5 < 6 & \"a\" 'b' > 2"})", "BBCA <b>&</b> 'x'",
     "5 < 6 & \"a\" 'b' > 2", "5 &lt; 6 &amp; &quot;a&quot; &apos;b&apos; &gt; 2"},
    {"an image", R"({"title":"Price Movement","body":"<img src=\"http://127.0.0.1:9/x.png\">up"})", "Price Movement",
     "<img src=\"http://127.0.0.1:9/x.png\">up", "&lt;img src=&quot;http://127.0.0.1:9/x.png&quot;&gt;up"},
    {"an entity already written", R"({"title":"T","body":"&lt;i&gt;"})", "T", "&lt;i&gt;", "&amp;lt;i&amp;gt;"},
    {"empty body", R"({"title":"Only a title","body":""})", "Only a title", "", ""},
    {"the array form", R"(["Order","Matched <1 lot>"])", "Order", "Matched <1 lot>", "Matched &lt;1 lot&gt;"},
};

// The expected payload is built with the JSON library, so quotes in a body are escaped correctly.
// Members are written in insertion order, which puts the title first.
std::string event_of(const char* title, const char* body) {
  boost::json::object o;
  o["title"] = title;
  o["body"] = body;
  return json::write(o);
}

TEST_F(NotificationsTest, EachNoticeIsShownEscapedStoredOnceAndAnnounced) {
  // The names are the capabilities the service reports; "body-markup" is the one that calls for
  // escaping.
  NotificationBus service({"body", "body-markup"});
  ASSERT_TRUE(service.ready()) << "no D-Bus daemon or notification service";
  // The bus address is declared after the service, so it is destroyed first, while the service
  // still exists.
  SessionBusAddress bus(service.address());
  migrate();
  // The expected lists grow with each notice and are compared whole after each call, so a notice
  // shown, stored or announced twice is caught at once and not only at the end.
  Shown shown;
  std::vector<StoredRow> stored;
  std::vector<std::string> announced;
  for (const EscapeCase& c : ESCAPES) {
    auto answer = emit(std::string(R"({"payload":)") + c.payload + "}");
    EXPECT_TRUE(answer.ok) << c.name << ": " << answer.json;
    EXPECT_EQ(answer.json, "null") << c.name;
    shown.emplace_back(c.title, c.shown);
    stored.push_back({c.title, c.body, "U1"});
    announced.push_back(event_of(c.title, c.body));
    EXPECT_EQ(service.shown(), shown) << c.name;
    EXPECT_EQ(rows(), stored) << c.name;
    EXPECT_EQ(events(), announced) << c.name;
  }
}

TEST_F(NotificationsTest, TheSameNoticeTwiceIsTwoRowsWithTheirTimes) {
  NotificationBus service({"body", "body-markup"});
  ASSERT_TRUE(service.ready());
  SessionBusAddress bus(service.address());
  migrate();
  // The stored time is compared in whole seconds since the epoch, so the lower bound is cut to
  // seconds as well. In milliseconds it would be far larger than any stored value.
  auto before = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  for (int i = 0; i < 2; ++i) EXPECT_EQ(emit(R"({"payload":{"title":"Price Movement","body":"BBRI +3%"}})").json, "null");
  auto all = rows();
  ASSERT_EQ(all.size(), 2u);
  for (const StoredRow& r : all) {
    // This compares title, body and user only; the time has its own check on the next line.
    EXPECT_EQ(r, (StoredRow{"Price Movement", "BBRI +3%", "U1"}));
    EXPECT_GE(r.timestamp, before.count());
  }
  EXPECT_EQ(events().size(), 2u);
  EXPECT_EQ(service.shown().size(), 2u);
}

TEST_F(NotificationsTest, AServiceThatShowsPlainTextGetsTheTextAsItIs) {
  // This service doesn't report "body-markup", so it would show entities literally. The body must
  // therefore reach it with its tags and ampersand untouched.
  NotificationBus service({"body"});
  ASSERT_TRUE(service.ready());
  SessionBusAddress bus(service.address());
  migrate();
  EXPECT_EQ(emit(R"({"payload":{"title":"A & B","body":"<b>5 & 6</b>"}})").json, "null");
  EXPECT_EQ(service.shown(), (Shown{{"A & B", "<b>5 & 6</b>"}}));
}

TEST_F(NotificationsTest, WithoutANotificationServiceTheNoticeIsStillStoredAndAnnounced) {
  // The address names a socket under the test's own directory where no bus is listening, so
  // connecting fails regardless of what runs on the machine.
  SessionBusAddress bus("unix:path=" + (dirs.root() / "no-bus").string());
  migrate();
  // The capture has to be in place before the call, because the log lines it looks for are written
  // during it.
  LogCapture log("kovraplus::firestore_sync");
  auto answer = emit(R"({"payload":{"title":"Half Day Recap","body":"Session 1 recap is available"}})");
  EXPECT_TRUE(answer.ok) << answer.json;
  EXPECT_EQ(answer.json, "null");
  EXPECT_EQ(rows(), (std::vector<StoredRow>{{"Half Day Recap", "Session 1 recap is available", "U1"}}));
  EXPECT_EQ(events(), (std::vector<std::string>{event_of("Half Day Recap", "Session 1 recap is available")}));
  // The notice itself is logged, as well as the reason it wasn't shown; the call still answers
  // null, so the log is the only trace of the failed display.
  EXPECT_TRUE(log.has(R"(Notification { title: "Half Day Recap", body: "Session 1 recap is available" })"));
  EXPECT_TRUE(log.has("The desktop notification was not shown (no notification service is running); it is "
                      "stored all the same"))
      << ::testing::PrintToString(log.lines());
}

TEST_F(NotificationsTest, WithoutASignedInUserTheRowHasAnEmptyUser) {
  SessionBusAddress bus("unix:path=" + (dirs.root() / "no-bus").string());
  // The tables are there but nobody is signed in. That isn't an error: the row is stored with an
  // empty user id.
  migrate(std::nullopt);
  EXPECT_EQ(emit(R"({"payload":{"title":"T","body":"B"}})").json, "null");
  EXPECT_EQ(rows(), (std::vector<StoredRow>{{"T", "B", ""}}));
}

TEST_F(NotificationsTest, WithoutTheMainWindowTheRowIsStoredAndNothingIsSent) {
  SessionBusAddress bus("unix:path=" + (dirs.root() / "no-bus").string());
  migrate();
  app->get_window("main")->destroy();
  // The window is gone only after the main thread has had its turn, and the assertion below makes
  // sure of that before the notice is sent.
  headless->backend().pump();
  ASSERT_EQ(app->get_window("main"), nullptr);
  // The call succeeds and the row is written although there is no window to tell, so storing
  // doesn't depend on the page being there.
  EXPECT_EQ(emit(R"({"payload":{"title":"T","body":"B"}})").json, "null");
  EXPECT_EQ(rows(), (std::vector<StoredRow>{{"T", "B", "U1"}}));
  EXPECT_TRUE(events().empty());
}

TEST_F(NotificationsTest, APayloadThatDoesNotDecodeShowsAndStoresNothing) {
  NotificationBus service({"body", "body-markup"});
  ASSERT_TRUE(service.ready());
  SessionBusAddress bus(service.address());
  migrate();
  // The errors are fragments to be found within the answer, not the whole text. They cover a
  // missing member, a null one, an array with one element instead of two, and no payload at all.
  const std::pair<const char*, const char*> refused[] = {
      {R"({"payload":{"title":"T"}})", "invalid args `payload` for command `emit_notification`: missing field `body`"},
      {R"({"payload":{"title":"T","body":null}})", "invalid args `payload` for command `emit_notification`: "},
      {R"({"payload":["T"]})", "expected struct Notification with 2 elements"},
      {R"({})", "invalid args `payload` for command `emit_notification`: command emit_notification missing required key payload"},
  };
  for (const auto& [args, error] : refused) {
    auto answer = emit(args);
    EXPECT_FALSE(answer.ok) << args;
    EXPECT_NE(answer.json.find(error), std::string::npos) << args << ": " << answer.json;
  }
  // A working service and a migrated database are in place, so the three empty results show that
  // decoding fails before anything is shown, stored or announced.
  EXPECT_TRUE(service.shown().empty());
  EXPECT_TRUE(rows().empty());
  EXPECT_TRUE(events().empty());
}

TEST_F(NotificationsTest, ADatabaseFailureFailsTheCallAndAnnouncesNothing) {
  SessionBusAddress bus("unix:path=" + (dirs.root() / "no-bus").string());
  // Opening in this mode creates the file but no tables, so the first query, the one for the user
  // name, fails.
  auto c = connection(store::Connection::Mode::CreateIfMissing);  // no tables yet
  LogCapture log("kovraplus::firestore_sync");
  auto answer = emit(R"({"payload":{"title":"T","body":"B"}})");
  EXPECT_FALSE(answer.ok);
  // The error reaches the page as a JSON string, hence the quotes inside the expected text; the
  // log line below has the same words without them.
  EXPECT_EQ(answer.json, R"("Error querying database for username: no such table: session")");
  EXPECT_TRUE(log.has("Error querying database for username: no such table: session"));
  EXPECT_TRUE(events().empty());
}

}  // namespace
}  // namespace kovraplus::notifications::testing
