// The exchange's trading day: the sessions by time of day, and the clocks that tell the simulator
// what time it is on the exchange (real, fast, or pinned in session 1). The schedule is pure; a
// clock is used from one thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace kovraplus::sandbox::market {

enum class Session {
  Closed,
  PreOpening,
  PreOpenNoCancel,
  PreOpenMatching,
  Session1,
  Break,
  Session2,
  PreClosing,
  PreCloseNoCancel,
  PreCloseMatching,
  PostTrading,
};

struct SessionInfo {
  std::string_view state;        // the state name the page knows, e.g. "OPEN_SESSION_1"
  std::int64_t state_id = 0;
  std::string_view description;
};
SessionInfo session_info(Session session);

// A moment on the exchange: the trading day and the seconds since its local midnight.
struct MarketTime {
  std::int64_t day = 0;
  std::int64_t seconds = 0;
  friend bool operator==(const MarketTime&, const MarketTime&) = default;
};

Session session_at(std::int64_t seconds_of_day);
// Continuous trading (and the post-trading session, which trades at the close only).
bool is_continuous(Session session);
// The call auctions, which build a book and an indicative price without trades.
bool is_call_auction(Session session);

// hhmmss as a number (93000 for 09:30:00), and as "HH:MM:SS" and "HHMMSS" texts.
std::int64_t hhmmss(std::int64_t seconds_of_day);
std::string clock_text(std::int64_t seconds_of_day);
std::string trade_time_text(std::int64_t seconds_of_day);

enum class ClockMode { Real, Fast, Open };
Result<ClockMode> parse_clock_mode(std::string_view text);  // "real", "fast" or "open"

inline constexpr std::int64_t SECONDS_PER_DAY = 86'400;
inline constexpr std::int64_t EXCHANGE_UTC_OFFSET = 7 * 3600;
inline constexpr std::int64_t FAST_FACTOR = 60;           // one exchange minute per second
inline constexpr std::int64_t FAST_START = 8 * 3600 + 40 * 60;  // a fast day starts at 08:40
inline constexpr std::int64_t OPEN_PIN = 10 * 3600;            // the pinned clock stands at 10:00

// The end of a trading day: the market is closed from then on.
inline constexpr std::int64_t DAY_CLOSE = 16 * 3600 + 15 * 60;

// The sandbox's fast day: it stands at OPEN_PIN of day 0 until a flow moves it on, then advances a set
// number of exchange seconds each tick, so that a seeded market passes through the same ticks every
// run whatever the machine's pace; it stops at DAY_CLOSE. `next` is called once per tick from the
// runner's thread; `move_on` from any thread.
class FastDay {
 public:
  // From `from` (seconds of day; none: where it stands) at `pace` seconds a tick (0 stands still);
  // refused when `from` lies before the clock's time or past the day, or the pace is not 0 to 3600.
  Result<> move_on(std::optional<std::int64_t> from, std::int64_t pace);
  MarketTime next();
  MarketTime now() const { return {0, seconds_.load()}; }

 private:
  std::atomic<std::int64_t> seconds_{OPEN_PIN};
  std::atomic<std::int64_t> pace_{0};
};

// Real: the exchange's wall clock (UTC+7). Fast: from 08:40 of day 0 at FAST_FACTOR times the
// wall clock's pace, each day ending a few minutes after the close. Open: day 0, 10:00:00, always.
class SessionClock {
 public:
  explicit SessionClock(ClockMode mode, std::chrono::system_clock::time_point start = std::chrono::system_clock::now());
  // A fast day's clock: each `now` is the day's next tick.
  explicit SessionClock(std::shared_ptr<FastDay> day);
  MarketTime now() const;
  ClockMode mode() const { return mode_; }

 private:
  ClockMode mode_;
  std::chrono::system_clock::time_point start_;
  std::shared_ptr<FastDay> fast_day_;
};

}  // namespace kovraplus::sandbox::market
