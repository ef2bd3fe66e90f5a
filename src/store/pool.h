// A connection pool on the database file, opened for one use and dropped after it.
//
// Creating a pool opens nothing; connections are opened on demand, at most MAX_CONNECTIONS, and
// reused while the pool lives. Copies of a Pool share it; the pool and its connections close when
// the last copy (and the last lent connection) is gone.
//
// Threads: the awaitable members may be awaited from any coroutine of the shared runtime; the
// statements run on the blocking pool and the coroutine resumes on its own executor. acquire()
// blocks and is for code that already runs on the blocking pool.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "store/sqlite.h"

namespace kovraplus {
namespace asio = boost::asio;
}

namespace kovraplus::store {

struct PoolSettings {
  std::size_t max_connections = 10;
  std::chrono::seconds acquire_timeout{30};
  std::chrono::seconds idle_timeout{600};
  std::chrono::seconds max_lifetime{1800};
};

// The file named by a database URL: "sqlite://" (or "sqlite:") removed, the part before the first
// "?" taken and percent-decoded as UTF-8.
Result<std::filesystem::path> database_path_from_url(std::string_view url);

class Pool;

// A connection lent by a pool; it goes back to the pool when this is destroyed.
class PooledConnection {
 public:
  PooledConnection(PooledConnection&&) noexcept;
  PooledConnection& operator=(PooledConnection&&) noexcept;
  ~PooledConnection();
  Connection& operator*() { return *connection_; }
  Connection* operator->() { return &*connection_; }

 private:
  friend class Pool;
  struct State;
  PooledConnection(std::shared_ptr<State> pool, Connection connection,
                   std::chrono::steady_clock::time_point opened_at);
  void give_back();
  std::shared_ptr<State> pool_;
  std::optional<Connection> connection_;
  std::chrono::steady_clock::time_point opened_at_;
};

class Pool {
 public:
  // A pool on the file of the URL, opening nothing yet. Fails only when the URL names no file:
  // "Error connecting to the database: <reason>".
  static Result<Pool> open(std::string_view url, PoolSettings settings = {});
  // The same, with one connection opened at once (its failure is the result).
  static Result<Pool> connect(std::string_view url, PoolSettings settings = {});

  const std::filesystem::path& path() const;

  asio::awaitable<Result<Execution>> execute(std::string sql, std::vector<Value> params = {}) const;
  asio::awaitable<Result<std::vector<Row>>> fetch_all(std::string sql, std::vector<Value> params = {}) const;
  asio::awaitable<Result<std::optional<Row>>> fetch_optional(std::string sql,
                                                             std::vector<Value> params = {}) const;
  // Runs work with one connection of the pool, on the blocking pool: for transactions and for
  // several statements that belong together. work may capture the caller's locals by reference.
  asio::awaitable<Result<>> with_connection(std::function<Result<>(Connection&)> work) const;

  // Waits (up to the acquire time-out, in arrival order) for a connection of the pool.
  Result<PooledConnection> acquire() const;

 private:
  explicit Pool(std::shared_ptr<PooledConnection::State> state) : state_(std::move(state)) {}
  std::shared_ptr<PooledConnection::State> state_;
};

}  // namespace kovraplus::store
