// A process killed in the middle of writing loses nothing it committed: the child below writes
// rows and reports each one through a pipe once its commit has returned; the parent kills it with
// SIGKILL while it writes and then checks the file.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "store/startup.h"
#include "store_fixture.h"

namespace kovraplus::store {
namespace {

using namespace std::chrono_literals;
using testing::run;
using testing::StoreTest;

constexpr const char* DB_ENV = "KOVRAPLUS_CRASH_DB_URL";
constexpr const char* FD_ENV = "KOVRAPLUS_CRASH_REPORT_FD";
constexpr int BATCH_ROWS = 10;
constexpr int MAX_CHILD_WRITES = 200000;  // the parent kills the child long before

// The child: single-statement rows (reported as n >= 0) and transactions of BATCH_ROWS rows
// (reported as -(batch + 1)), alternately, until it is killed.
TEST(CrashChild, DISABLED_WritesUntilKilled) {
  const char* url = std::getenv(DB_ENV);
  const char* fd_text = std::getenv(FD_ENV);
  if (!url || !fd_text) GTEST_SKIP() << "run by CrashSafety only";
  int fd = std::atoi(fd_text);
  auto pool = Pool::open(url);
  ASSERT_TRUE(pool);
  auto connection = pool->acquire();
  ASSERT_TRUE(connection);
  const std::string payload(300, 'p');
  for (int n = 0; n < MAX_CHILD_WRITES; ++n) {
    std::int32_t report;
    if (n % 2 == 0) {
      std::vector<Value> row{"row-" + std::to_string(n), payload};
      ASSERT_TRUE(
          (*connection)->execute("INSERT OR REPLACE INTO session (name, content) VALUES ($1, $2);", row));
      report = n;
    } else {
      auto r = (*connection)->transaction([&]() -> Result<> {
        for (int i = 0; i < BATCH_ROWS; ++i) {
          std::vector<Value> row{payload, "batch-" + std::to_string(n)};
          if (auto e =
                  (*connection)->execute("INSERT INTO notifications (title, user_id) VALUES ($1, $2);", row);
              !e) {
            return fail(std::move(e).error());
          }
        }
        return {};
      });
      ASSERT_TRUE(r) << r.error().message;
      report = -(n + 1);
    }
    ASSERT_EQ(::write(fd, &report, sizeof report), static_cast<ssize_t>(sizeof report));
  }
}

class CrashSafety : public StoreTest {};

TEST_F(CrashSafety, EveryCommittedRowSurvivesSigkill) {
  ASSERT_EQ(run(init_database(app(), url())), DatabaseStartup::SessionReady);

  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  ::setenv(DB_ENV, url().c_str(), 1);
  ::setenv(FD_ENV, std::to_string(fds[1]).c_str(), 1);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A fresh program image: the parent's threads (and their locks) do not come along.
    char filter[] = "--gtest_filter=CrashChild.DISABLED_WritesUntilKilled";
    char disabled[] = "--gtest_also_run_disabled_tests";
    char name[] = "test_store";
    char* argv[] = {name, filter, disabled, nullptr};
    ::execv("/proc/self/exe", argv);
    ::_exit(127);
  }
  ::unsetenv(DB_ENV);
  ::unsetenv(FD_ENV);
  ::close(fds[1]);

  std::vector<std::int32_t> reported;
  auto read_reports = [&](std::chrono::milliseconds wait) {
    pollfd p{fds[0], POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return false;
    std::int32_t buffer[256];
    ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n <= 0) return false;  // end of the pipe: the child is gone
    reported.insert(reported.end(), buffer, buffer + n / static_cast<ssize_t>(sizeof(std::int32_t)));
    return true;
  };
  // Let it get well into its writing, then kill it mid-run.
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (reported.size() < 3000 && std::chrono::steady_clock::now() < deadline) {
    if (!read_reports(100ms)) {
      int status;
      ASSERT_EQ(::waitpid(child, &status, WNOHANG), 0) << "the child ended on its own";
    }
  }
  ASSERT_GE(reported.size(), 3000u) << "the child did not write in time";
  ASSERT_EQ(::kill(child, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  for (int i = 0; i < 100000 && read_reports(0ms); ++i) {
  }
  ::close(fds[0]);

  EXPECT_EQ(query("PRAGMA integrity_check"), (std::vector<std::vector<std::string>>{{"ok"}}));
  std::set<std::string> rows, batches;
  for (auto& r : query("SELECT name FROM session WHERE name LIKE 'row-%'")) rows.insert(r[0]);
  for (auto& r : query("SELECT user_id, COUNT(*) FROM notifications GROUP BY user_id")) {
    EXPECT_EQ(r[1], std::to_string(BATCH_ROWS)) << r[0] << ": a transaction is whole or absent";
    batches.insert(r[0]);
  }
  int missing = 0;
  for (auto n : reported) {
    bool present = n >= 0 ? rows.contains("row-" + std::to_string(n))
                          : batches.contains("batch-" + std::to_string(-n - 1));
    missing += !present;
  }
  EXPECT_EQ(missing, 0) << "of " << reported.size() << " committed writes";
}

}  // namespace
}  // namespace kovraplus::store
