// One SQLite connection and the values and rows that pass through it.
//
// Threads: a Connection is used by one thread at a time (the pool hands it to one user); it may move
// between threads. Values and rows are plain data. Every statement binds its parameters; no value
// is ever spliced into SQL text.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/result.h"

struct sqlite3;

namespace kovraplus::store {

using Blob = std::vector<std::uint8_t>;
// A bound parameter or a column value by its storage class: NULL, INTEGER, REAL, TEXT, BLOB.
using Value = std::variant<std::nullptr_t, std::int64_t, double, std::string, Blob>;

// Per connection, at connect.
inline constexpr int BUSY_TIMEOUT_MS = 5000;
inline constexpr std::size_t STATEMENT_CACHE_CAPACITY = 100;

// What a statement that returns no rows did.
struct Execution {
  std::int64_t rows_affected = 0;
  std::int64_t last_insert_rowid = 0;
};

// One result row; columns are looked up by name.
class Row {
 public:
  Row(std::shared_ptr<const std::vector<std::string>> columns, std::vector<Value> values)
      : columns_(std::move(columns)), values_(std::move(values)) {}

  // nullptr when the row has no such column.
  const Value* find(std::string_view column) const;
  // TEXT as text and NULL as absent; another storage class is a type mismatch.
  Result<std::optional<std::string>> optional_text(std::string_view column) const;
  // TEXT only.
  Result<std::string> text(std::string_view column) const;
  // INTEGER only, within the range of the type.
  Result<std::int64_t> int64(std::string_view column) const;
  Result<std::int32_t> int32(std::string_view column) const;

  const std::vector<Value>& values() const { return values_; }

 private:
  Result<const Value*> require(std::string_view column) const;
  std::shared_ptr<const std::vector<std::string>> columns_;
  std::vector<Value> values_;
};

// A database file that is a symbolic link is refused with a message that says so: the rows would
// go wherever it points, with SQLite's files made beside that. So is a link planted as one of
// SQLite's files beside it ("-wal", "-shm", "-journal").
Result<> refuse_linked_file(const std::filesystem::path& file);
Unexpected<Error> linked_file_refusal(const std::filesystem::path& file);

class Connection {
 public:
  enum class Mode {
    Existing,         // read and write; a missing file fails ("unable to open database file")
    CreateIfMissing,  // read and write, creating the file
  };

  // Opens the file with foreign-key enforcement on and the busy time-out set. The journal mode is
  // left as the file has it. A file that is a symbolic link is refused (see refuse_linked_file).
  static Result<Connection> open(const std::filesystem::path& file, Mode mode = Mode::Existing);

  Connection(Connection&&) noexcept;
  Connection& operator=(Connection&&) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  // One statement with its parameters (bound by position: ?, ?NNN or $NNN). Statements are
  // prepared once and kept, up to STATEMENT_CACHE_CAPACITY per connection.
  Result<Execution> execute(std::string_view sql, std::span<const Value> params = {});
  Result<std::vector<Row>> fetch_all(std::string_view sql, std::span<const Value> params = {});
  // The first row, if any; the rest are not read.
  Result<std::optional<Row>> fetch_optional(std::string_view sql, std::span<const Value> params = {});

  // Every statement of the text in turn, each in autocommit mode; stops at the first failure, with
  // the statements before it in effect. No parameters: for embedded scripts only.
  Result<> execute_batch(std::string_view sql);

  // Runs body between BEGIN IMMEDIATE and COMMIT; a failing body (or commit) rolls back.
  Result<> transaction(const std::function<Result<>()>& body);

  // The most parameters one statement may bind.
  int parameter_limit() const;

 private:
  struct Impl;
  explicit Connection(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace kovraplus::store
