/*
 * Lends SQLite connections from a shared state guarded by one mutex. acquire queues callers by
 * ticket, then reuses an idle connection or opens a new one; a PooledConnection puts its
 * connection back when destroyed. The awaitable methods wrap this in a job on the blocking pool,
 * where waiting for a connection and running the statement may block. Each job holds a copy of the
 * Pool, so the state outlives a caller that drops its own.
 */
#include "store/pool.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "runtime/runtime.h"
#include "store/text.h"

namespace kovraplus::store {

namespace {
using Clock = std::chrono::steady_clock;

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

Result<std::filesystem::path> database_path_from_url(std::string_view url) {
  if (url.starts_with("sqlite://")) {
    url.remove_prefix(9);
  } else if (url.starts_with("sqlite:")) {
    url.remove_prefix(7);
  }
  url = url.substr(0, url.find('?'));
  std::string decoded;
  decoded.reserve(url.size());
  for (std::size_t i = 0; i < url.size(); ++i) {
    int hi = -1, lo = -1;
    if (url[i] == '%' && i + 2 < url.size() && (hi = hex_digit(url[i + 1])) >= 0 &&
        (lo = hex_digit(url[i + 2])) >= 0) {
      decoded.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else {
      decoded.push_back(url[i]);  // not an escape: kept as written
    }
  }
  // Checked after decoding, because an escape such as "%FF" can bring in an invalid byte.
  if (!is_valid_utf8(decoded)) {
    return fail("Error connecting to the database: invalid utf-8 sequence in the database file name");
  }
  if (decoded.empty()) return fail("Error connecting to the database: no database file named");
  return std::filesystem::path(decoded);
}

// ------------------------------------------------------------------ pool state

struct PooledConnection::State {
  std::filesystem::path file;
  PoolSettings settings;

  std::mutex mutex;
  std::condition_variable available;
  struct Idle {
    Connection connection;
    Clock::time_point opened_at;
    Clock::time_point idle_since;
  };
  std::deque<Idle> idle;
  std::size_t open = 0;  // idle and lent
  std::deque<std::uint64_t> waiting;
  std::uint64_t next_ticket = 0;

  // An idle connection past its time limits still counts here: acquire closes it, and that frees
  // the slot for a new one.
  bool can_serve() const { return !idle.empty() || open < settings.max_connections; }
};

PooledConnection::PooledConnection(std::shared_ptr<State> pool, Connection connection,
                                   Clock::time_point opened_at)
    : pool_(std::move(pool)), connection_(std::move(connection)), opened_at_(opened_at) {}
PooledConnection::PooledConnection(PooledConnection&& other) noexcept
    : pool_(std::move(other.pool_)), connection_(std::move(other.connection_)), opened_at_(other.opened_at_) {
  // A moved-from optional still holds a moved-from value; the reset empties it, so the source has
  // nothing left to give back.
  other.connection_.reset();
}

PooledConnection& PooledConnection::operator=(PooledConnection&& other) noexcept {
  if (this != &other) {
    // The connection held so far goes back to its own pool before being overwritten; otherwise
    // that pool would count it as lent for good.
    give_back();
    pool_ = std::move(other.pool_);
    connection_ = std::move(other.connection_);
    other.connection_.reset();
    opened_at_ = other.opened_at_;
  }
  return *this;
}

PooledConnection::~PooledConnection() {
  give_back();
}

void PooledConnection::give_back() {
  if (!pool_ || !connection_) return;
  {
    std::lock_guard lock(pool_->mutex);
    // opened_at_ travels with the connection, so max_lifetime counts from its opening and not from
    // its last use.
    pool_->idle.push_back({std::move(*connection_), opened_at_, Clock::now()});
  }
  connection_.reset();
  // All waiters are woken because only the one at the front may proceed; waking a single other one
  // would leave the front asleep. pool_ is released last, as it may be what keeps the condition
  // variable alive.
  pool_->available.notify_all();
  pool_.reset();
}

// ------------------------------------------------------------------ Pool

Result<Pool> Pool::open(std::string_view url, PoolSettings settings) {
  auto file = database_path_from_url(url);
  if (!file) return fail(std::move(file).error());
  auto state = std::make_shared<PooledConnection::State>();
  state->file = std::move(*file);
  state->settings = settings;
  return Pool(std::move(state));
}

Result<Pool> Pool::connect(std::string_view url, PoolSettings settings) {
  auto pool = open(url, settings);
  if (!pool) return pool;
  // Goes back to the idle list on return, ready for the first real use.
  auto first = pool->acquire();
  if (!first) return fail(std::move(first).error());
  return pool;
}

const std::filesystem::path& Pool::path() const {
  return state_->file;
}

Result<PooledConnection> Pool::acquire() const {
  auto& s = *state_;
  std::unique_lock lock(s.mutex);
  const auto ticket = s.next_ticket++;
  s.waiting.push_back(ticket);
  const auto deadline = Clock::now() + s.settings.acquire_timeout;
  // The predicate is checked once more at the deadline, so a caller that can be served at that
  // moment still is.
  bool served =
      s.available.wait_until(lock, deadline, [&] { return s.waiting.front() == ticket && s.can_serve(); });
  // A timed-out ticket may stand anywhere in the queue, hence the search. Left in place, it would
  // block everyone behind it once it reached the front.
  s.waiting.erase(std::find(s.waiting.begin(), s.waiting.end(), ticket));
  s.available.notify_all();  // the next in line may be servable now
  if (!served) return fail("pool timed out while waiting for an open connection");

  const auto now = Clock::now();
  while (!s.idle.empty()) {
    auto candidate = std::move(s.idle.front());
    s.idle.pop_front();
    // Limits are enforced only here, when a connection is asked for; no timer closes idle ones.
    // With 10 open and one expired idle, open drops to 9 and the code below brings it back to 10.
    if (now - candidate.idle_since > s.settings.idle_timeout ||
        now - candidate.opened_at > s.settings.max_lifetime) {
      --s.open;
      continue;  // closed as it goes out of scope
    }
    return PooledConnection(state_, std::move(candidate.connection), candidate.opened_at);
  }
  // The slot is claimed before unlocking, so others cannot exceed max_connections while the file
  // is opened outside the lock.
  ++s.open;
  lock.unlock();
  auto connection = Connection::open(s.file);
  if (!connection) {
    lock.lock();
    // Returns the claimed slot and wakes the waiters, one of which may now use it.
    --s.open;
    lock.unlock();
    s.available.notify_all();
    return fail(std::move(connection).error());
  }
  return PooledConnection(state_, std::move(*connection), now);
}

asio::awaitable<Result<Execution>> Pool::execute(std::string sql, std::vector<Value> params) const {
  return runtime::spawn_blocking([pool = *this, sql = std::move(sql), params = std::move(params)]() {
    auto c = pool.acquire();
    if (!c) return Result<Execution>(fail(std::move(c).error()));
    return (*c)->execute(sql, params);
  });
}

asio::awaitable<Result<std::vector<Row>>> Pool::fetch_all(std::string sql, std::vector<Value> params) const {
  return runtime::spawn_blocking([pool = *this, sql = std::move(sql), params = std::move(params)]() {
    auto c = pool.acquire();
    if (!c) return Result<std::vector<Row>>(fail(std::move(c).error()));
    return (*c)->fetch_all(sql, params);
  });
}

asio::awaitable<Result<std::optional<Row>>> Pool::fetch_optional(std::string sql,
                                                                 std::vector<Value> params) const {
  return runtime::spawn_blocking([pool = *this, sql = std::move(sql), params = std::move(params)]() {
    auto c = pool.acquire();
    if (!c) return Result<std::optional<Row>>(fail(std::move(c).error()));
    return (*c)->fetch_optional(sql, params);
  });
}

asio::awaitable<Result<>> Pool::with_connection(std::function<Result<>(Connection&)> work) const {
  return runtime::spawn_blocking([pool = *this, work = std::move(work)]() {
    // Stays lent until work returns, so no other borrower can run statements on this connection in
    // between.
    auto c = pool.acquire();
    if (!c) return Result<>(fail(std::move(c).error()));
    return work(**c);
  });
}

}  // namespace kovraplus::store
