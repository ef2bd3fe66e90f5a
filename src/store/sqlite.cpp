/*
 * Wraps the SQLite C interface behind Connection, whose Impl owns the database handle and a cache
 * of prepared statements. Single statements pass through prepare_bound, which finds or compiles
 * the statement and binds the values, and then through run, which steps it and resets it for the
 * next use. fetch copies the column values out during those steps, so the rows stay valid after
 * the statement is reset. execute_batch compiles its statements itself and leaves the cache alone.
 * SQLite failures come back as Result errors carrying the connection's message.
 */
#include "store/sqlite.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <limits>
#include <list>
#include <unordered_map>

#include "common/private_files.h"

namespace kovraplus::store {

namespace {

// The case numbers are the positions of the alternatives in Value; a change of order there must be
// made here too, or messages name the wrong type.
const char* storage_class_name(const Value& v) {
  switch (v.index()) {
    case 0:
      return "NULL";
    case 1:
      return "INTEGER";
    case 2:
      return "REAL";
    case 3:
      return "TEXT";
    default:
      return "BLOB";
  }
}

Unexpected<Error> mismatch(std::string_view column, const Value& v, const char* expected) {
  return fail("mismatched types; column `" + std::string(column) + "` holds " + storage_class_name(v) +
              ", expected " + expected);
}

// Prefers the connection's own message, which is more specific than the generic text for the code.
// SQLite keeps only the latest message, so this must run before another call on the same
// connection.
std::string error_text(sqlite3* db, int rc) {
  if (db) {
    const char* msg = sqlite3_errmsg(db);
    if (msg && *msg) return msg;
  }
  return sqlite3_errstr(rc);
}

// The file's name in its folder as the system resolves that folder; the name unchanged when the folder
// cannot be resolved (opening it then fails on its own).
std::filesystem::path resolved_folder(const std::filesystem::path& file) {
  // Only the folder part is resolved. The file name is put back untouched, so a link in that last
  // place is still seen as one when the file is opened.
  std::error_code ec;
  const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
  auto real = std::filesystem::canonical(folder, ec);
  if (ec) return file;
  return real / file.filename();
}

struct StatementDeleter {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using StatementPtr = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

}  // namespace

Unexpected<Error> linked_file_refusal(const std::filesystem::path& file) {
  return fail("the database file " + file.string() +
              " is a symbolic link; it is not opened. Remove the link to start with a new database.");
}

Result<> refuse_linked_file(const std::filesystem::path& file) {
  std::error_code ec;
  // symlink_status looks at the link itself and not at its target, so a dangling link is caught as
  // well. A file that does not exist yet is no link and passes.
  if (std::filesystem::is_symlink(std::filesystem::symlink_status(file, ec))) return linked_file_refusal(file);
  // SQLite refuses a link as one of its own files too, but only when it first needs that file: the
  // database would open and then fail every call.
  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    const std::filesystem::path beside = file.string() + suffix;
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(beside, ec))) {
      return fail("the database file " + beside.string() +
                  " is a symbolic link; the database is not opened. Remove the link to open it.");
    }
  }
  return {};
}

// ------------------------------------------------------------------ Row

const Value* Row::find(std::string_view column) const {
  // The first match wins: when a join yields two columns named id, the left one is returned. The
  // comparison is exact, including case.
  for (std::size_t i = 0; i < columns_->size() && i < values_.size(); ++i) {
    if ((*columns_)[i] == column) return &values_[i];
  }
  return nullptr;
}

Result<const Value*> Row::require(std::string_view column) const {
  if (const Value* v = find(column)) return v;
  return fail("no column found for name: " + std::string(column));
}

Result<std::optional<std::string>> Row::optional_text(std::string_view column) const {
  auto v = require(column);
  if (!v) return fail(std::move(v).error());
  if (std::holds_alternative<std::nullptr_t>(**v)) return std::optional<std::string>{};
  if (auto* s = std::get_if<std::string>(*v)) return std::optional<std::string>{*s};
  return mismatch(column, **v, "TEXT");
}

Result<std::string> Row::text(std::string_view column) const {
  auto v = require(column);
  if (!v) return fail(std::move(v).error());
  if (auto* s = std::get_if<std::string>(*v)) return *s;
  // NULL gets its own message here, so a missing value can be told from one of the wrong type.
  if (std::holds_alternative<std::nullptr_t>(**v)) {
    return fail("unexpected null; column `" + std::string(column) + "` is NULL");
  }
  return mismatch(column, **v, "TEXT");
}

Result<std::int64_t> Row::int64(std::string_view column) const {
  auto v = require(column);
  if (!v) return fail(std::move(v).error());
  if (auto* i = std::get_if<std::int64_t>(*v)) return *i;
  if (std::holds_alternative<std::nullptr_t>(**v)) {
    return fail("unexpected null; column `" + std::string(column) + "` is NULL");
  }
  return mismatch(column, **v, "INTEGER");
}

Result<std::int32_t> Row::int32(std::string_view column) const {
  auto i = int64(column);
  if (!i) return fail(std::move(i).error());
  // The range is tested on the 64-bit value, before the cast could change it: 2147483647 passes,
  // 2147483648 is an error.
  if (*i < std::numeric_limits<std::int32_t>::min() || *i > std::numeric_limits<std::int32_t>::max()) {
    return fail("value of column `" + std::string(column) + "` is out of range for a 32-bit integer");
  }
  return static_cast<std::int32_t>(*i);
}

// ------------------------------------------------------------------ Connection

struct Connection::Impl {
  sqlite3* db = nullptr;
  // Prepared statements by SQL text, most recently used first.
  std::list<std::pair<std::string, StatementPtr>> cache;
  // The keys are views of the SQL text held in the cache nodes. List nodes keep their address when
  // moved within the list, so views and iterators stay valid until that node is removed.
  std::unordered_map<std::string_view, decltype(cache)::iterator> index;

  // Members are destroyed only after this body has run, so the statements are finalized by hand
  // first. With statements still open, sqlite3_close_v2 would put off the real close until the
  // last one is gone.
  ~Impl() {
    index.clear();
    cache.clear();  // statements before the connection
    if (db) sqlite3_close_v2(db);
  }

  Unexpected<Error> error(int rc) const { return fail(error_text(db, rc)); }

  // A prepared, reset statement for sql, from the cache or newly prepared.
  Result<sqlite3_stmt*> prepare(std::string_view sql) {
    if (auto it = index.find(sql); it != index.end()) {
      // Moves the node to the front without copying it; the iterator stored in index still points
      // to it.
      cache.splice(cache.begin(), cache, it->second);
      sqlite3_stmt* s = it->second->second.get();
      // Resetting and clearing here also covers a statement whose last use ended in an error,
      // which may still hold bindings from that call.
      sqlite3_reset(s);
      sqlite3_clear_bindings(s);
      return s;
    }
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    // The length is passed because a string_view need not end in a zero byte.
    int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, &tail);
    if (rc != SQLITE_OK) return error(rc);
    StatementPtr stmt(raw);
    // SQLite reports success with no statement when the text holds only white space or comments.
    if (!stmt) return fail("empty statement");
    if (tail && tail < sql.data() + sql.size()) {
      std::string_view rest(tail, static_cast<std::size_t>(sql.data() + sql.size() - tail));
      // Only white space and semicolons may follow the first statement: "SELECT 1; " passes, while
      // "SELECT 1; SELECT 2" is refused rather than having its second half silently dropped.
      if (rest.find_first_not_of(" \t\r\n;") != std::string_view::npos) {
        return fail("one statement expected; use execute_batch for several");
      }
    }
    // Drops the least recently used statement when full: with 100 kept, a 101st distinct text
    // evicts the one at the back. The index entry goes first, since its key points into the node.
    if (cache.size() >= STATEMENT_CACHE_CAPACITY) {
      index.erase(cache.back().first);
      cache.pop_back();
    }
    cache.emplace_front(std::string(sql), std::move(stmt));
    // The key must view the cached copy, not sql, whose storage belongs to the caller and may be
    // gone by the next lookup.
    index.emplace(cache.front().first, cache.begin());
    return cache.front().second.get();
  }

  // The returned statement stays owned by the cache. Text and blobs are bound without a copy, so
  // params must stay alive and unchanged until run has finished with the statement.
  Result<sqlite3_stmt*> prepare_bound(std::string_view sql, std::span<const Value> params) {
    auto s = prepare(sql);
    if (!s) return s;
    int expected = sqlite3_bind_parameter_count(*s);
    // SQLite counts up to the highest parameter index, so a $1 used twice needs one value. Too few
    // values would otherwise leave parameters reading as NULL.
    if (static_cast<std::size_t>(expected) != params.size()) {
      return fail("statement takes " + std::to_string(expected) + " parameters, " +
                  std::to_string(params.size()) + " given");
    }
    for (int i = 0; i < expected; ++i) {
      const Value& v = params[static_cast<std::size_t>(i)];
      int rc = SQLITE_OK;
      if (std::holds_alternative<std::nullptr_t>(v)) {
        // SQLite numbers parameters from 1, so params[0] goes to parameter 1.
        rc = sqlite3_bind_null(*s, i + 1);
      } else if (auto* n = std::get_if<std::int64_t>(&v)) {
        rc = sqlite3_bind_int64(*s, i + 1, *n);
      } else if (auto* d = std::get_if<double>(&v)) {
        rc = sqlite3_bind_double(*s, i + 1, *d);
      } else if (auto* t = std::get_if<std::string>(&v)) {
        rc = sqlite3_bind_text64(*s, i + 1, t->data(), t->size(), SQLITE_STATIC, SQLITE_UTF8);
      } else {
        const auto& b = std::get<Blob>(v);
        rc = sqlite3_bind_blob64(*s, i + 1, b.data(), b.size(), SQLITE_STATIC);
      }
      if (rc != SQLITE_OK) return error(rc);
    }
    return s;
  }

  static Value column_value(sqlite3_stmt* s, int i) {
    switch (sqlite3_column_type(s, i)) {
      case SQLITE_INTEGER:
        return static_cast<std::int64_t>(sqlite3_column_int64(s, i));
      case SQLITE_FLOAT:
        return sqlite3_column_double(s, i);
      case SQLITE_TEXT: {
        auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
        // The text is fetched before its byte count, so the count is for the UTF-8 form. Using the
        // count keeps zero bytes inside the text.
        return std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(s, i)));
      }
      case SQLITE_BLOB: {
        auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(s, i));
        auto n = static_cast<std::size_t>(sqlite3_column_bytes(s, i));
        // SQLite returns a null pointer for a blob of length zero, which becomes an empty Blob and
        // not a NULL value.
        return p ? Blob(p, p + n) : Blob{};
      }
      default:
        return nullptr;
    }
  }

  // Steps through the rows, handing each to on_row until it returns false.
  Result<> run(sqlite3_stmt* s, const std::function<bool(sqlite3_stmt*)>& on_row) {
    for (;;) {
      int rc = sqlite3_step(s);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) {
        // The message is taken before the reset, while it still describes the failed step.
        auto e = error(rc);
        sqlite3_reset(s);
        return e;
      }
      // With no callback the rows are stepped over and dropped. A callback that returns false ends
      // the loop, and the reset below then closes the unfinished read.
      if (on_row && !on_row(s)) break;
    }
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    return {};
  }

  Result<std::vector<Row>> fetch(std::string_view sql, std::span<const Value> params, std::size_t limit) {
    auto s = prepare_bound(sql, params);
    if (!s) return fail(std::move(s).error());
    int n = sqlite3_column_count(*s);
    // One list of names is shared by all rows of the result, so it is not copied for each of them.
    auto columns = std::make_shared<std::vector<std::string>>();
    for (int i = 0; i < n; ++i) {
      const char* name = sqlite3_column_name(*s, i);
      columns->emplace_back(name ? name : "");
    }
    std::vector<Row> rows;
    auto r = run(*s, [&](sqlite3_stmt* st) {
      std::vector<Value> values;
      values.reserve(static_cast<std::size_t>(n));
      for (int i = 0; i < n; ++i) values.push_back(column_value(st, i));
      rows.emplace_back(columns, std::move(values));
      // Tested after the row is added: with a limit of 1 the first row returns false and no second
      // step is made.
      return rows.size() < limit;
    });
    if (!r) return fail(std::move(r).error());
    return rows;
  }
};

Connection::Connection(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defaulted here and not in the class, because destroying the unique_ptr needs the complete Impl.
Connection::Connection(Connection&&) noexcept = default;
Connection& Connection::operator=(Connection&&) noexcept = default;
Connection::~Connection() = default;

Result<Connection> Connection::open(const std::filesystem::path& file, Mode mode) {
  // An empty name and ":memory:" stand for databases with no named file, so the folder, link and
  // permission steps are skipped for them.
  const bool on_disk = !file.empty() && file != ":memory:";
  // SQLite refuses a link anywhere in the name it is given; the folders are resolved first so that
  // only the file itself has to be no link (a home folder reached through one stays usable).
  const std::filesystem::path name = on_disk ? resolved_folder(file) : file;
  if (on_disk) {
    if (auto linked = refuse_linked_file(file); !linked) return fail(std::move(linked).error());
  }
  auto impl = std::make_unique<Impl>();
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW;
  if (mode == Mode::CreateIfMissing) {
    flags |= SQLITE_OPEN_CREATE;
    // SQLite gives its journal, WAL and shared-memory files the mode of the database file, so the
    // file is made (or kept) the user's alone before SQLite sees it.
    if (on_disk) {
      // The descriptor is closed at once; only the file and its mode matter. Failures other than
      // ELOOP are left for sqlite3_open_v2 to report.
      int fd = open_private_file(name, O_RDWR);
      if (fd < 0 && errno == ELOOP) return linked_file_refusal(file);
      if (fd >= 0) ::close(fd);
    }
  }
  // SQLite usually sets the handle even when opening fails. Storing it straight in impl lets the
  // error text be read from it and has it closed on return.
  int rc = sqlite3_open_v2(name.c_str(), &impl->db, flags, nullptr);
  if (rc != SQLITE_OK) {
    if (sqlite3_extended_errcode(impl->db) == SQLITE_CANTOPEN_SYMLINK) return linked_file_refusal(file);
    return fail(error_text(impl->db, rc));
  }
  sqlite3_extended_result_codes(impl->db, 0);
  sqlite3_busy_timeout(impl->db, BUSY_TIMEOUT_MS);
  Connection c(std::move(impl));
  // SQLite keeps this setting per connection and not in the file, so each open must set it again.
  if (auto r = c.execute("PRAGMA foreign_keys = ON;"); !r) return fail(std::move(r).error());
  return c;
}

Result<Execution> Connection::execute(std::string_view sql, std::span<const Value> params) {
  auto s = impl_->prepare_bound(sql, params);
  if (!s) return fail(std::move(s).error());
  if (auto r = impl_->run(*s, {}); !r) return fail(std::move(r).error());
  return Execution{.rows_affected = sqlite3_changes64(impl_->db),
                   .last_insert_rowid = sqlite3_last_insert_rowid(impl_->db)};
}

Result<std::vector<Row>> Connection::fetch_all(std::string_view sql, std::span<const Value> params) {
  return impl_->fetch(sql, params, std::numeric_limits<std::size_t>::max());
}

Result<std::optional<Row>> Connection::fetch_optional(std::string_view sql, std::span<const Value> params) {
  auto rows = impl_->fetch(sql, params, 1);
  if (!rows) return fail(std::move(rows).error());
  if (rows->empty()) return std::optional<Row>{};
  return std::optional<Row>{std::move(rows->front())};
}

Result<> Connection::execute_batch(std::string_view sql) {
  const char* p = sql.data();
  const char* end = sql.data() + sql.size();
  while (p < end) {
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(impl_->db, p, static_cast<int>(end - p), &raw, &tail);
    if (rc != SQLITE_OK) return impl_->error(rc);
    StatementPtr stmt(raw);
    // tail points just past the compiled statement, so each pass moves on by one; for "A; B;" the
    // second pass starts after the first semicolon.
    p = tail ? tail : end;
    if (!stmt) continue;  // white space or a comment
    if (auto r = impl_->run(stmt.get(), {}); !r) return r;
  }
  return {};
}

Result<> Connection::transaction(const std::function<Result<>()>& body) {
  // IMMEDIATE takes the write lock at the start, so waiting for another writer happens before body
  // runs. SQLite does not nest BEGIN, so a transaction inside body fails at this line.
  if (auto r = execute("BEGIN IMMEDIATE;"); !r) return fail(std::move(r).error());
  Result<> outcome = body();
  if (outcome) {
    auto c = execute("COMMIT;");
    if (c) return {};
    outcome = fail(std::move(c).error());
  }
  // SQLite rolls back by itself on some errors and is then in autocommit mode again, where
  // ROLLBACK would fail. Its result is ignored so that the caller gets the first error.
  if (!sqlite3_get_autocommit(impl_->db)) (void)execute("ROLLBACK;");
  return outcome;
}

int Connection::parameter_limit() const {
  // A new limit of -1 changes nothing and returns the current one.
  return sqlite3_limit(impl_->db, SQLITE_LIMIT_VARIABLE_NUMBER, -1);
}

}  // namespace kovraplus::store
