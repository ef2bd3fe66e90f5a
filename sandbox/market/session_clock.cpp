/*
 * Maps the time of day to a session through a fixed table, and works out the exchange's time for
 * the clock in use. SessionClock::now takes the time from a shared FastDay when it has one, and
 * otherwise from the mode and the wall clock. FastDay keeps its time and pace in atomics, because
 * a flow may move the day on while the runner's thread is taking the next tick.
 */
#include "market/session_clock.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace kovraplus::sandbox::market {

namespace {

constexpr std::int64_t at(int h, int m) { return h * 3600 + m * 60; }

struct Slot {
  std::int64_t from = 0;  // inclusive, seconds of day
  Session session = Session::Closed;
};

// Each session runs from its start until the next one's.
constexpr std::array<Slot, 11> SCHEDULE = {{
    {0, Session::Closed},
    {at(8, 45), Session::PreOpening},
    {at(8, 55), Session::PreOpenNoCancel},
    {at(8, 58), Session::PreOpenMatching},
    {at(9, 0), Session::Session1},
    {at(12, 0), Session::Break},
    {at(13, 30), Session::Session2},
    {at(15, 50), Session::PreClosing},
    {at(15, 57), Session::PreCloseNoCancel},
    {at(15, 59), Session::PreCloseMatching},
    {at(16, 1), Session::PostTrading},
}};
// Exchange seconds a fast day runs on after DAY_CLOSE, so that the closed market shows for 5 real
// seconds before the next day.
constexpr std::int64_t FAST_NIGHT = 5 * 60;

// Rounds down where plain division rounds toward zero: -1 over 86400 gives -1, so a moment before
// the epoch falls on the day before.
std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

SessionInfo session_info(Session session) {
  switch (session) {
    case Session::Closed: return {"CLOSED", 0, "Market closed"};
    case Session::PreOpening: return {"PRE_OPENING", 1, "Pre-opening"};
    case Session::PreOpenNoCancel: return {"PRE_OPEN_NO_CANCEL", 2, "Pre-opening, no cancel"};
    case Session::PreOpenMatching: return {"PRE_OPEN_MATCHING", 3, "Pre-opening matching"};
    case Session::Session1: return {"OPEN_SESSION_1", 4, "Session 1"};
    case Session::Break: return {"BREAK", 5, "Break"};
    case Session::Session2: return {"OPEN_SESSION_2", 6, "Session 2"};
    case Session::PreClosing: return {"PRE_CLOSING", 7, "Pre-closing"};
    case Session::PreCloseNoCancel: return {"PRE_CLOSE_NO_CANCEL", 8, "Pre-closing, no cancel"};
    case Session::PreCloseMatching: return {"PRE_CLOSE_MATCHING", 9, "Pre-closing matching"};
    case Session::PostTrading: return {"POST_TRADING", 10, "Post-trading"};
  }
  // Reached only by a value outside the enum.
  return {"CLOSED", 0, "Market closed"};
}

// The last slot already begun wins, so SCHEDULE must stay in ascending order: 12:00:00 is Break,
// 11:59:59 still Session1. The table has no closing slot, which is why DAY_CLOSE is tested first.
Session session_at(std::int64_t seconds_of_day) {
  if (seconds_of_day >= DAY_CLOSE) return Session::Closed;
  Session found = Session::Closed;
  for (const Slot& slot : SCHEDULE) {
    if (seconds_of_day >= slot.from) found = slot.session;
  }
  return found;
}

bool is_continuous(Session session) {
  return session == Session::Session1 || session == Session::Session2 || session == Session::PostTrading;
}

bool is_call_auction(Session session) {
  switch (session) {
    case Session::PreOpening:
    case Session::PreOpenNoCancel:
    case Session::PreOpenMatching:
    case Session::PreClosing:
    case Session::PreCloseNoCancel:
    case Session::PreCloseMatching: return true;
    default: return false;
  }
}

// 34215 seconds give 93015; as a number the hour loses its leading zero, which trade_time_text
// keeps.
std::int64_t hhmmss(std::int64_t s) { return s / 3600 * 10000 + s / 60 % 60 * 100 + s % 60; }

std::string clock_text(std::int64_t s) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(s / 3600), static_cast<int>(s / 60 % 60),
                static_cast<int>(s % 60));
  return text;
}

std::string trade_time_text(std::int64_t s) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d%02d%02d", static_cast<int>(s / 3600), static_cast<int>(s / 60 % 60),
                static_cast<int>(s % 60));
  return text;
}

Result<ClockMode> parse_clock_mode(std::string_view text) {
  if (text == "real") return ClockMode::Real;
  if (text == "fast") return ClockMode::Fast;
  if (text == "open") return ClockMode::Open;
  return fail("--clock: expected fast, open or real, not " + std::string(text));
}

// Both arguments are checked before anything is stored, so a refused call leaves time and pace as
// they were.
Result<> FastDay::move_on(std::optional<std::int64_t> from, std::int64_t pace) {
  if (pace < 0 || pace > 3600) return fail("pace: expected 0 to 3600 seconds a tick, not " + std::to_string(pace));
  if (from) {
    if (*from < 0 || *from > DAY_CLOSE) return fail("from: not a time of the trading day: " + std::to_string(*from));
    // The day only moves forward: the market's trades and the brokerage's orders stand in its order.
    std::int64_t current = seconds_.load();
    // A failed exchange reloads current, so a tick taken meanwhile is seen and the loop ends once
    // the day has passed the target. After a successful one current still holds the older time,
    // and the test below lets it through.
    while (current <= *from && !seconds_.compare_exchange_weak(current, *from)) {
    }
    if (current > *from) return fail("from: " + clock_text(*from) + " lies before the market's time " + clock_text(current));
  }
  pace_.store(pace);
  return {};
}

// Advances first and then reports: after a move to 10:00:00 at pace 60 the next tick is 10:01:00.
MarketTime FastDay::next() {
  const std::int64_t pace = pace_.load();
  std::int64_t current = seconds_.load();
  while (!seconds_.compare_exchange_weak(current, std::min(current + pace, DAY_CLOSE))) {
  }
  // current holds the time this call replaced, so the sum is the time it stored, even if move_on
  // has changed the day since.
  return {0, std::min(current + pace, DAY_CLOSE)};
}

SessionClock::SessionClock(ClockMode mode, std::chrono::system_clock::time_point start)
    : mode_(mode), start_(start) {}

SessionClock::SessionClock(std::shared_ptr<FastDay> day) : mode_(ClockMode::Fast), fast_day_(std::move(day)) {}

MarketTime SessionClock::now() const {
  using std::chrono::duration_cast;
  using std::chrono::seconds;
  // This advances the day although now is const, so a second call within one tick would skip
  // exchange time.
  if (fast_day_) return fast_day_->next();
  const auto wall = std::chrono::system_clock::now();
  switch (mode_) {
    case ClockMode::Open: return {0, OPEN_PIN};
    case ClockMode::Fast: {
      // The night is skipped: a fast day runs from FAST_START to a few minutes after the close.
      const std::int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(wall - start_).count();
      // Multiplying before dividing keeps the fractions of a second: 1500 ms make 90 exchange
      // seconds. A wall clock set back before the start counts as zero.
      const std::int64_t elapsed = (ms < 0 ? 0 : ms) * FAST_FACTOR / 1000;
      // 27600 exchange seconds, so one fast day lasts 460 real seconds.
      const std::int64_t length = DAY_CLOSE + FAST_NIGHT - FAST_START;
      return {elapsed / length, FAST_START + elapsed % length};
    }
    case ClockMode::Real: break;
  }
  // Shifting to local time first makes the day change at the exchange's midnight: 18:00 UTC is
  // 01:00 of the next day.
  const std::int64_t local = duration_cast<seconds>(wall.time_since_epoch()).count() + EXCHANGE_UTC_OFFSET;
  return {floor_div(local, SECONDS_PER_DAY), local - floor_div(local, SECONDS_PER_DAY) * SECONDS_PER_DAY};
}

}  // namespace kovraplus::sandbox::market
