// The PIN lock countdown on a headless application with a short tick.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/commands/table.h"
#include "app/pin_lock_timer.h"
#include "app/session_wiring.h"
#include "auth/services.h"
#include "command/dispatcher.h"
#include "framework/headless/headless_backend.h"
#include "json/json.h"
#include "runtime/main_thread.h"
#include "runtime/runtime.h"
#include "support/headless_app.h"

namespace kovraplus::app {
namespace {

using namespace std::chrono_literals;
// Short enough to run a whole countdown in a test. Waits are written as multiples of it, so they
// scale if it changes.
constexpr auto TICK = 20ms;

// Runs the countdown task on the runtime while the test thread plays the main thread by pumping
// the backend. The timer, the page commands and the test share one PinLockState, and the form is
// observed through the "show_pin_form" event. A test has to keep pumping while it waits, or work
// meant for the main thread stands still.
class PinLockTimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    headless.emplace(kovraplus::test::HeadlessAppOptions{
        .invoke_handler = command::invoke_handler,
        .configure =
            [this](framework::Builder& builder) {
              // The application gets the same object the test holds, so values set by the test are
              // the ones the timer and the commands see.
              builder.manage(state);
              builder.manage(std::make_shared<command::shell::UpdateCheck>(
                  command::shell::UpdateCheck{[this](framework::App) -> asio::awaitable<Result<>> {
                    ++update_checks;
                    co_return Result<>{};
                  }}));
            },
        .serve_main_thread = true});
    app.emplace(headless->app());
    backend = &headless->backend();
    app->listen("show_pin_form", [this](const std::string& payload) {
      EXPECT_EQ(payload, "null");
      ++shown;
    });
  }

  void TearDown() override {
    // The task runs until this token is cancelled, so cancelling has to come before the wait.
    // Tests that never start the timer skip the wait.
    stop.cancel();
    if (timer) {
      // The timer may wait for the main thread: keep serving it until the task has ended.
      auto deadline = std::chrono::steady_clock::now() + 5s;
      while (!timer->is_finished() && std::chrono::steady_clock::now() < deadline) pump_for(5ms);
      EXPECT_TRUE(timer->is_finished());
      timer->get();
    }
  }

  void start() { timer.emplace(runtime::spawn_with_handle(pin_lock_timer(*app, stop, TICK))); }

  void pump_for(std::chrono::milliseconds d) {
    auto deadline = std::chrono::steady_clock::now() + d;
    while (std::chrono::steady_clock::now() < deadline) {
      backend->pump();
      std::this_thread::sleep_for(1ms);
    }
  }

  // Tests the condition before the deadline, so one that already holds returns at once. After the
  // timeout it returns false, and the test fails instead of hanging.
  bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5s) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      pump_for(2ms);
    }
    return true;
  }

  std::shared_ptr<PinLockState> state = std::make_shared<PinLockState>();
  std::optional<kovraplus::test::HeadlessApp> headless;
  framework::headless::HeadlessBackend* backend = nullptr;
  std::optional<framework::App> app;
  runtime::CancellationToken stop;
  std::optional<runtime::JoinHandle<void>> timer;
  // Atomic because the counters may be changed on another thread than the one that reads them.
  std::atomic<int> shown{0};
  std::atomic<int> update_checks{0};

  std::optional<framework::headless::InvokeAnswer> call(const std::string& command, const std::string& args) {
    auto payload = json::parse(args);
    EXPECT_TRUE(payload);
    return backend->invoke_and_wait("main", command, framework::InvokePayload(std::move(*payload)));
  }
};

TEST_F(PinLockTimerTest, CountsDownWhileMainExistsThenShowsThePinFormOnce) {
  // Once the main window exists, three ticks take this through 2 and 1 to 0, and a fourth finds
  // zero, shows the form and pauses the countdown.
  state->set_time_remaining(3);
  state->pause(false);
  start();
  // Without the main window nothing counts.
  pump_for(TICK * 5);
  EXPECT_EQ(state->values().remaining_seconds, 3);
  ASSERT_TRUE(app->create_window({.label = "main"}));
  ASSERT_TRUE(pump_until([&] { return shown.load() == 1; }));
  EXPECT_EQ(state->values().remaining_seconds, 0);
  EXPECT_TRUE(state->values().paused);
  pump_for(TICK * 5);
  EXPECT_EQ(shown.load(), 1);  // paused now: no second form
}

TEST_F(PinLockTimerTest, AtStartTheFirstTickLocksOnceThenAPausedCountdownStands) {
  ASSERT_TRUE(app->create_window({.label = "main"}));
  // The state is untouched, so it starts at zero and not paused, and the first tick already locks.
  start();
  // Run out from the start: one form, then locked.
  ASSERT_TRUE(pump_until([&] { return shown.load() == 1; }));
  EXPECT_TRUE(state->values().paused);
  state->set_time_remaining(2);
  // Six ticks would be enough to use up the 2 if the pause did not hold it.
  pump_for(TICK * 6);
  EXPECT_EQ(state->values().remaining_seconds, 2);  // locked: the new time waits for the resume
  EXPECT_EQ(shown.load(), 1);
  state->pause(false);
  // After the resume two ticks reach zero and a third shows the second form.
  ASSERT_TRUE(pump_until([&] { return shown.load() == 2; }));
}

TEST_F(PinLockTimerTest, ANegativeTimeStandsStillAndZeroLocksAtTheNextTick) {
  ASSERT_TRUE(app->create_window({.label = "main"}));
  // Only a positive value counts down and only an exact zero locks, so a negative one does
  // neither, even when it is not paused.
  state->set_time_remaining(-5);
  state->pause(false);
  start();
  pump_for(TICK * 8);
  EXPECT_EQ(state->values().remaining_seconds, -5);
  EXPECT_EQ(shown.load(), 0);
  state->set_time_remaining(0);
  ASSERT_TRUE(pump_until([&] { return shown.load() == 1; }));
  EXPECT_TRUE(state->values().paused);
}

// Each tick is one step over both values.
TEST(PinLockState, ATickCountsDownLocksOnceOrStandsStill) {
  // Reaching zero and locking are separate ticks: 1 becomes 0 without a form, and the next tick
  // shows it and sets the pause. That pause is what keeps the following ticks from showing it
  // again.
  struct Case {
    std::int64_t remaining;
    bool paused;
    std::int64_t after;
    bool paused_after;
    bool shows;
  } cases[] = {
      {3, false, 2, false, false}, {1, false, 0, false, false}, {0, false, 0, true, true},
      {0, true, 0, true, false},   {5, true, 5, true, false},   {-5, false, -5, false, false},
  };
  for (const Case& c : cases) {
    PinLockState state;
    state.set_time_remaining(c.remaining);
    state.pause(c.paused);
    EXPECT_EQ(state.tick(), c.shows) << c.remaining << " " << c.paused;
    EXPECT_EQ(state.values().remaining_seconds, c.after) << c.remaining << " " << c.paused;
    EXPECT_EQ(state.values().paused, c.paused_after) << c.remaining << " " << c.paused;
  }
  PinLockState fresh;
  EXPECT_EQ(fresh.values().remaining_seconds, 0);
  EXPECT_FALSE(fresh.values().paused);
}

TEST_F(PinLockTimerTest, EndsWhenTheStopTokenIsCancelled) {
  start();
  pump_for(TICK * 2);
  stop.cancel();
  // There is no main window in this test, so the stop must also work while the timer has nothing
  // to count.
  ASSERT_TRUE(pump_until([&] { return timer->is_finished(); }, 2s));
}

TEST_F(PinLockTimerTest, ThePageSetsTheCountdownThroughItsCommands) {
  ASSERT_TRUE(app->create_window({.label = "main"}));
  // The timer is started only after these values are checked, since a running tick could turn the
  // 2 into 1 before it is read.
  auto set = call("pin_time_remaining", R"({"value":2,"init":true})");
  ASSERT_TRUE(set && set->ok) << (set ? set->json : "no answer");
  EXPECT_EQ(state->values().remaining_seconds, 2);
  auto resume = call("pause_pin", R"({"value":false})");
  ASSERT_TRUE(resume && resume->ok);
  EXPECT_FALSE(state->values().paused);
  start();
  ASSERT_TRUE(pump_until([&] { return shown.load() == 1; }));
  // A value of the wrong type still gets an answer, but one marked as failed.
  auto bad = call("pause_pin", R"({"value":"yes"})");
  ASSERT_TRUE(bad);
  EXPECT_FALSE(bad->ok);

  auto checked = call("check_update", "{}");
  ASSERT_TRUE(checked && checked->ok) << (checked ? checked->json : "no answer");
  // A command that succeeds without a result answers with the JSON text "null".
  EXPECT_EQ(checked->json, "null");
  EXPECT_EQ(update_checks.load(), 1);
}

TEST_F(PinLockTimerTest, SignOutRunsTheCountdownOutSoThePinFormLocksOnce) {
  ASSERT_TRUE(app->create_window({.label = "main"}));
  // At 20 ms a tick, 100 lasts about two seconds, so the countdown is far from its end when the
  // reset runs.
  state->set_time_remaining(100);
  state->pause(false);
  start();
  // Seeing the value drop proves that the timer is running before the sign-out step.
  ASSERT_TRUE(pump_until([&] { return state->values().remaining_seconds < 100; }));
  // What sign-out runs, as the program wires it.
  install_session_wiring(*app);
  // Read after the wiring is installed, because that is what fills in this function.
  auto reset = auth::session_services(*app).reset_pin_lock;
  ASSERT_TRUE(reset);
  reset(*app);
  ASSERT_TRUE(pump_until([&] { return shown.load() == 1; }));
  // The reset leaves a countdown that has run out but is not paused, so the next tick locks it.
  // The extra ticks here would reveal a second form.
  pump_for(TICK * 6);
  EXPECT_EQ(shown.load(), 1);  // once: the widgets lock, then it stands
  EXPECT_EQ(state->values().remaining_seconds, 0);
  EXPECT_TRUE(state->values().paused);
}

}  // namespace
}  // namespace kovraplus::app
