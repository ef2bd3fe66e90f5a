/*
 * Runs the whole database start-up against real files and checks its outcome value, its log lines,
 * the file contents and the session record it leaves behind. Start-up creates and migrates the
 * file, switches it to write-ahead logging, deletes the stored tokens, writes a new session state
 * and only then fills the record. A write that fails on an existing file is logged and the session
 * still starts, but a file that cannot be created or a symbolic link stops it earlier. Tests that
 * start twice call restart() in between, which keeps the file but gives a new application state.
 */
#include "store/startup.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "store/session_table.h"
#include "store_fixture.h"
#include "support/timing.h"

namespace kovraplus::store {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::run;
using testing::StoreTest;
using Rows = std::vector<std::vector<std::string>>;

// Makes a file or directory unwritable for the scope: the immutable attribute when running as
// root (which ignores permission bits), else the permission bits.
class Unwritable {
 public:
  // Leaves active_ false when the attribute cannot be set, for instance on a file system without
  // it. Tests must check active() and skip, because their writes would then succeed.
  explicit Unwritable(fs::path path) : path_(std::move(path)) {
    if (geteuid() != 0) {
      // The old permissions are kept so that the destructor can put back exactly these.
      mode_ = fs::status(path_).permissions();
      // Replaces the whole mode instead of clearing bits. The owner keeps read and execute, so a
      // directory can still be listed and entered while nothing can be created in it.
      fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                 fs::perms::others_read);
      active_ = true;
      return;
    }
    active_ = set_immutable(true);
  }
  // Undoing this matters beyond the test: even root cannot delete an immutable file or remove
  // entries from an immutable directory, so the temporary directory could not be cleaned up.
  ~Unwritable() {
    if (!active_) return;
    if (geteuid() != 0) {
      fs::permissions(path_, mode_);
    } else {
      set_immutable(false);
    }
  }
  bool active() const { return active_; }

 private:
  bool set_immutable(bool on) {
    // Read-only access is enough for these ioctl calls, and it is the only way to open a
    // directory.
    int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return false;
    int flags = 0;
    // The current flags are read first so that only the immutable bit changes and the other
    // attributes of the file survive.
    bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
      flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
      ok = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
  }
  fs::path path_;
  // Holds a value only on the path for ordinary users. Root changes the attribute and leaves the
  // mode alone.
  fs::perms mode_{};
  bool active_ = false;
};

class Startup : public StoreTest {
 protected:
  DatabaseStartup start(StartupServices services = {}) {
    return run(init_database(app(), url(), std::move(services)));
  }

  // Everything in the file but the session state, which every start writes anew.
  Rows dump() {
    Rows out = query("SELECT type, name, sql FROM sqlite_master ORDER BY type, name");
    // The session_state row is read without its timestamp, because that is the one value a second
    // start is expected to change.
    for (const char* sql :
         {"SELECT * FROM session WHERE name <> 'session_state' ORDER BY name",
          "SELECT name, content FROM session WHERE name = 'session_state'",
          "SELECT * FROM all_stock ORDER BY id", "SELECT * FROM widgets ORDER BY id",
          "SELECT * FROM notifications ORDER BY timestamp, title", "SELECT * FROM dev_api_status ORDER BY id",
          "SELECT * FROM sqlite_sequence ORDER BY name"}) {
      auto rows = query(sql);
      // The query text goes in as a row of its own, so an empty table still leaves a mark and rows
      // cannot seem to move from one table to another.
      out.push_back({sql});
      out.insert(out.end(), rows.begin(), rows.end());
    }
    return out;
  }
};

TEST_F(Startup, AFreshStartCreatesMigratesSwitchesToWalAndFillsTheCache) {
  ASSERT_FALSE(fs::exists(db_path()));
  // Empty until the callback runs, so the comparison with 0 below also proves that it was called.
  std::optional<std::int32_t> environment;
  auto outcome = start({.set_api_environment = [&](const framework::App&, std::int32_t v) { environment = v; }});
  EXPECT_EQ(outcome, DatabaseStartup::SessionReady);

  EXPECT_TRUE(fs::exists(db_path()));
  EXPECT_EQ(query("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
            (Rows{{"all_stock"},
                  {"dev_api_status"},
                  {"notifications"},
                  {"session"},
                  {"sqlite_sequence"},
                  {"widgets"}}));
  EXPECT_EQ(query("SELECT COUNT(*) FROM pragma_table_info('all_stock') WHERE name = 'notation_code'"),
            (Rows{{"1"}}));
  // This query uses a different connection from start-up's. It still sees "wal" because SQLite
  // records that journal mode in the file.
  EXPECT_EQ(query("PRAGMA journal_mode"), (Rows{{"wal"}}));
  EXPECT_EQ(query("SELECT name, content FROM session"),
            (Rows{{"session_state", R"({"state":{"isExpired":false},"version":0})"}}));
  EXPECT_EQ(environment, 0) << "read from the new file, which has no row";

  auto session = run(read_session(app()));
  ASSERT_TRUE(session) << session.error().message;
  EXPECT_EQ(session->apim_token, "");
  EXPECT_EQ(session->expires_in, 300);

  auto log = log_text();
  for (const char* line : {"[kovraplus][INFO] Version 1.12.0 - Platform: linux-",
                           "[kovraplus][INFO] Database does not exist, creating...",
                           "[kovraplus][INFO] Performing database migrations...",
                           "[kovraplus][INFO] Database migrated successfully"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
  EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << "a normal start logs no error\n" << log;
  // A successful switch is not logged, so the word would appear only if something about it had
  // gone wrong.
  EXPECT_EQ(log.find("WAL"), std::string::npos) << log;
}

TEST_F(Startup, ASecondStartDeletesTheTokensAndChangesNothingElse) {
  ASSERT_EQ(start(), DatabaseStartup::SessionReady);
  // The old timestamp of 10 makes an unwanted rewrite visible, because the dump compares whole
  // rows.
  exec(
      "INSERT INTO session (name, content, timestamp) VALUES"
      " ('apim_token', 'sealed:a', 10), ('user_access_token', 'sealed:u', 10), ('user_refresh_token', "
      "'sealed:r', 10),"
      " ('auth_session', 'sealed:{\"data\":{\"expires_in\":1800}}', 10), ('app_expires_in', '900', 10),"
      " ('username', 'budi', 10), ('all_stock', '1700000000', 10);"
      "INSERT INTO all_stock (stockcode, stockname) VALUES ('BBCA', 'Bank Central Asia');"
      "INSERT INTO widgets (id, label) VALUES ('orderbook|u1', 'Order Book');"
      "INSERT INTO notifications (title, user_id) VALUES ('Order done', 'u1');"
      "INSERT INTO dev_api_status (id, is_uat) VALUES (1, 1);");
  auto before = dump();

  restart();
  std::optional<std::int32_t> environment;
  auto opener = [](std::string_view stored) -> Result<std::string> {
    if (!stored.starts_with("sealed:")) return fail("not sealed");
    return std::string(stored.substr(7));
  };
  auto outcome =
      start({.set_api_environment = [&](const framework::App&, std::int32_t v) { environment = v; }, .open_session_value = opener});
  EXPECT_EQ(outcome, DatabaseStartup::SessionReady);
  EXPECT_EQ(environment, 1);

  auto after = dump();
  Rows expected;
  // Builds the expected dump by dropping the three token rows from the earlier one. All else, the
  // login answer, the application interval and the widgets included, must be the same row for row.
  for (auto& row : before) {
    bool token = !row.empty() &&
                 (row[0] == "apim_token" || row[0] == "user_access_token" || row[0] == "user_refresh_token");
    if (!token) expected.push_back(row);
  }
  EXPECT_EQ(after, expected);
  EXPECT_EQ(query("PRAGMA journal_mode"), (Rows{{"wal"}}));

  auto session = *run(read_session(app()));
  EXPECT_EQ(session.apim_token, "") << "deleted before the cache was filled";
  EXPECT_EQ(session.user_access_token, "");
  // Only the three tokens are deleted. The auth_session row stays and goes through the opener,
  // which yields 1800, while app_expires_in is read as plain text.
  EXPECT_EQ(session.expires_in, 1800) << "from the stored login answer";
  EXPECT_EQ(session.app_expires_in, 900);
  EXPECT_EQ(log_text().find("[ERROR]"), std::string::npos) << log_text();
}

TEST_F(Startup, ALoadedEnvironmentAndItsReadErrors) {
  ASSERT_EQ(start(), DatabaseStartup::SessionReady);
  EXPECT_EQ(*run(load_api_environment(app())), 0) << "no row";
  exec("INSERT INTO dev_api_status (id, is_uat) VALUES (1, -1);");
  EXPECT_EQ(*run(load_api_environment(app())), -1);
  // SQLite keeps text that is not a number as text even in an INTEGER column, so the bad value
  // really is stored and reading it has to fail. The -1 before it is passed on without a range
  // check.
  exec("UPDATE dev_api_status SET is_uat = 'x';");
  auto bad = run(load_api_environment(app()));
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().message.starts_with("Error extracting value from the database: "))
      << bad.error().message;
}

TEST_F(Startup, AnUnwritableFileIsReportedAndTheSessionStillStarts) {
  ASSERT_EQ(start(), DatabaseStartup::SessionReady);
  exec("INSERT INTO session (name, content) VALUES ('username', 'budi');");
  // Taken only after the first start and the insert, both of which need to write. If the test
  // returns early, the guard's destructor still restores the file.
  Unwritable guard(db_path());
  if (!guard.active()) GTEST_SKIP() << "cannot make the file unwritable here";

  restart();
  EXPECT_EQ(start(), DatabaseStartup::SessionReady);
  EXPECT_NE(
      log_text().find("[kovraplus][ERROR] Error resetting session: attempt to write a readonly database"),
      std::string::npos)
      << log_text();
  EXPECT_TRUE(run(read_session(app()))) << "the cache is filled from what could be read";
  EXPECT_EQ(query("SELECT content FROM session WHERE name = 'username'"), (Rows{{"budi"}}));
}

TEST_F(Startup, AnUnwritableDirectoryLeavesNoFileAndStopsBeforeTheSession) {
  Unwritable guard(app().dirs().app_data);
  if (!guard.active()) GTEST_SKIP() << "cannot make the directory unwritable here";
  // Creating the file is the first step that needs the directory. Its failure ends the start
  // before migrations or the session are tried, which the missing record below confirms.
  EXPECT_EQ(start(), DatabaseStartup::NoDatabaseFile);
  EXPECT_FALSE(fs::exists(db_path()));
  EXPECT_NE(log_text().find("[kovraplus][ERROR] Error creating the database: unable to open database file"),
            std::string::npos)
      << log_text();
  EXPECT_FALSE(run(read_session(app()))) << "no cache without a file";
}

// Another connection holds the write lock through a whole start: writes wait the busy time-out and
// fail with SQLite's text, reads go on (WAL), and the program still gets its session.
TEST_F(Startup, ALockedFileIsReportedAndTheSessionStillStarts) {
  ASSERT_EQ(start(), DatabaseStartup::SessionReady);
  // Gives the reset a row it would delete, so its survival below shows that the reset failed as a
  // whole.
  exec("INSERT INTO session (name, content) VALUES ('apim_token', 'x');");
  auto holder = connect();
  // BEGIN IMMEDIATE takes the write lock at once, without writing anything. Readers are not
  // blocked because the first start left the file in write-ahead mode.
  ASSERT_TRUE(holder.execute("BEGIN IMMEDIATE;"));

  restart();
  EXPECT_EQ(start(), DatabaseStartup::SessionReady);
  EXPECT_NE(log_text().find("[kovraplus][ERROR] Error resetting session: database is locked"),
            std::string::npos)
      << log_text();
  EXPECT_TRUE(run(read_session(app())));

  // Lets go of the lock before the closing checks. Nothing was written under it, so whatever the
  // file holds now is what start-up left there.
  ASSERT_TRUE(holder.execute("ROLLBACK;"));
  EXPECT_EQ(query("SELECT content FROM session WHERE name = 'apim_token'"), (Rows{{"x"}}))
      << "the reset did not happen, nothing else was lost";
  EXPECT_EQ(query("PRAGMA integrity_check"), (Rows{{"ok"}}));
}

TEST_F(Startup, TheTaskEndsWhenTheStopTokenIsCancelled) {
  runtime::CancellationToken stop;
  auto task = runtime::spawn_with_handle(init_database_and_session(app(), url(), stop));
  auto deadline = std::chrono::steady_clock::now() + 30s;
  // The task does not end by itself, so the test polls for the session record as the sign that
  // start-up is done. The deadline keeps a failed start from hanging the test.
  while (!run(read_session(app())) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(run(read_session(app())));
  EXPECT_FALSE(task.is_finished()) << "it stays until stopped";
  auto cancelled_at = std::chrono::steady_clock::now();
  stop.cancel();
  // Blocks until the task has ended. If cancelling did not wake it, the time measured below would
  // run past the limit.
  task.get();
  EXPECT_LT(std::chrono::steady_clock::now() - cancelled_at, ::kovraplus::test::scaled(5s)) << "its sleep wakes on cancellation";
}

std::uint32_t mode_of(const fs::path& p) {
  struct stat st {};
  // The mask drops the file type and keeps the permission bits. A failed stat gives 0, which
  // matches neither mode expected below, so a missing file cannot pass.
  return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The database holds the user's session: its folder and files are the user's alone, whatever the
// umask, the WAL and shared-memory files SQLite makes beside it included.
TEST_F(Startup, TheDatabaseFolderAndFilesAreTheUsersAlone) {
  ASSERT_EQ(start(), DatabaseStartup::SessionReady);
  // Must stay open through the checks: SQLite removes the -wal and -shm files when the last
  // connection closes. The insert makes sure that both have been created.
  auto writer = Connection::open(db_path());
  ASSERT_TRUE(writer) << writer.error().message;
  ASSERT_TRUE(writer->execute("INSERT OR REPLACE INTO session (name, content) VALUES ('x', 'y');"));
  EXPECT_EQ(mode_of(db_path().parent_path()), 0700u);
  for (const char* suffix : {"", "-wal", "-shm"}) {
    fs::path file = db_path().string() + suffix;
    ASSERT_TRUE(fs::exists(file)) << file;
    EXPECT_EQ(mode_of(file), 0600u) << file;
  }
}

std::string bytes_of(const fs::path& p) {
  // A file that cannot be opened reads as an empty string, so callers compare contents only where
  // the file is known to exist.
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A symbolic link planted as the database file, or as one of SQLite's files beside it: nothing is
// opened through it, start-up stops with a message that says why, and what it points to is neither
// written nor created, nor given SQLite's files beside it; a database beside the link keeps its rows.
TEST_F(Startup, ADatabaseFileThatIsASymbolicLinkIsRefused) {
  const fs::path elsewhere = dirs_.root() / "elsewhere";
  fs::create_directories(elsewhere);
  struct Case {
    const char* name;
    const char* linked;  // the suffix of the linked file after the database's name
    bool target_exists;
  } cases[] = {{"the database, a link to another SQLite file", "", true},
               {"the database, a link to no file", "", false},
               {"its write-ahead log, a link to another file", "-wal", true},
               {"its write-ahead log, a link to no file", "-wal", false},
               {"its shared memory, a link to no file", "-shm", false},
               {"its rollback journal, a link to another file", "-journal", true}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty suffix means that the link takes the place of the database file itself. Otherwise a
    // real database is made and only one companion file is a link.
    const bool database_itself = *c.linked == 0;
    // The running number gives each case its own target, "other1.db" and then "missing2.db", so no
    // case sees what an earlier one left.
    const fs::path target = elsewhere / ((c.target_exists ? "other" : "missing") + std::to_string(++n) + ".db");
    if (c.target_exists) {
      auto made = Connection::open(target, Connection::Mode::CreateIfMissing);
      ASSERT_TRUE(made) << made.error().message;
      ASSERT_TRUE(made->execute_batch("CREATE TABLE kept (v TEXT); INSERT INTO kept VALUES ('before');"));
    }
    // Chosen to differ from the 0600 that start-up gives its own files, so a mode change made
    // through the link would show.
    if (c.target_exists) fs::permissions(target, fs::perms(0644));
    // Read after the connection above is closed, when SQLite has finished with the file, so any
    // later difference comes from the steps under test.
    const std::string before = c.target_exists ? bytes_of(target) : "";
    // Clears what the previous case left. Removing a symbolic link deletes the link and not what
    // it points to.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(db_path().string() + suffix);
    if (!database_itself) {
      auto own = Connection::open(db_path(), Connection::Mode::CreateIfMissing);
      ASSERT_TRUE(own) << own.error().message;
      ASSERT_TRUE(own->execute_batch("CREATE TABLE mine (v TEXT); INSERT INTO mine VALUES ('kept');"));
    }
    const std::string database_before = database_itself ? "" : bytes_of(db_path());
    const fs::path link = db_path().string() + c.linked;
    fs::create_symlink(target, link);

    // The set-up step whose failure ends the program at start.
    auto url = database_url(app(), true);
    ASSERT_FALSE(url);
    EXPECT_NE(url.error().message.find(link.string() + " is a symbolic link"), std::string::npos)
        << url.error().message;
    // Both modes matter: the first must not read or write through the link, and the second must
    // not create a file at the end of a link to nothing.
    for (auto mode : {Connection::Mode::Existing, Connection::Mode::CreateIfMissing}) {
      auto opened = Connection::open(db_path(), mode);
      ASSERT_FALSE(opened);
      EXPECT_NE(opened.error().message.find(link.string() + " is a symbolic link"), std::string::npos)
          << opened.error().message;
    }
    EXPECT_EQ(start(), DatabaseStartup::Stopped);
    EXPECT_NE(log_text().find("[kovraplus][ERROR] the database file " + link.string() + " is a symbolic link"),
              std::string::npos)
        << log_text();

    // exists() on the target shows whether something was created through the link, which is what
    // opening a dangling link for creation would do.
    EXPECT_EQ(fs::exists(target), c.target_exists);
    if (c.target_exists) {
      EXPECT_EQ(bytes_of(target), before);
      EXPECT_EQ(mode_of(target), 0644u);
    }
    for (const fs::path& beside : {target, db_path()}) {
      for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        // Skips the planted link: exists() follows links, so it would answer true whenever the
        // target is there.
        if (beside.string() + suffix == link.string()) continue;
        EXPECT_FALSE(fs::exists(beside.string() + suffix)) << beside.string() + suffix;
      }
    }
    if (!database_itself) {
      EXPECT_EQ(bytes_of(db_path()), database_before);
    }
    fs::remove(link);
  }
}

TEST_F(Startup, ResetSessionRowsAnswersItsSuccessText) {
  ASSERT_EQ(start(), DatabaseStartup::SessionReady);
  // One row the reset must delete and one it must overwrite. The single row expected below covers
  // both.
  exec(
      "INSERT OR REPLACE INTO session (name, content) VALUES ('user_refresh_token', 'r'), ('session_state', "
      "'old');");
  auto r = run(reset_session_rows(app()));
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(*r, "Success cleanup db session");
  EXPECT_EQ(query("SELECT name, content FROM session"), (Rows{{"session_state", FRESH_SESSION_STATE}}));
}

}  // namespace
}  // namespace kovraplus::store
