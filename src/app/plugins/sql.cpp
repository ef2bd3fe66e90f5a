// plugin:sql|load, |select, |execute and |close on the program's own database file, and no other.
// One statement per call; the page's values are bound by position ($1 or ?1 names the first
// value, a bare ? the next), never written into the SQL text.
#include <sqlite3.h>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <limits>

#include "app/plugins/call.h"
#include "json/json.h"
#include "runtime/runtime.h"
#include "store/database.h"
#include "store/pool.h"
#include "store/session_table.h"
#include "store/sqlite.h"

namespace kovraplus::framework::plugins {

namespace {

// The most result text and blob bytes one select hands to the page.
constexpr std::size_t MAX_RESULT_BYTES = 64u << 20;

struct Closer {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Db = std::unique_ptr<sqlite3, Closer>;
using Statement = std::unique_ptr<sqlite3_stmt, Closer>;

std::string error_text(sqlite3* db) {
  const char* m = db ? sqlite3_errmsg(db) : nullptr;
  return m && *m ? m : "database error";
}

// The program's database file when `db` names it (after symbolic links), else the refusal.
Result<std::filesystem::path> own_database(const App& app, const std::string& db) {
  auto refused = [&] { return fail("database " + db + " is not the application's database"); };
  auto own = store::database_url(app, false);
  if (!own) return fail(std::move(own).error());
  auto asked = store::database_path_from_url(db);
  if (!asked || !asked->is_absolute()) return refused();
  auto real_asked = context::resolve_real_path(*asked);
  auto real_own = context::resolve_real_path(*own);
  if (!real_asked || !real_own || *real_asked != *real_own) return refused();
  return *real_own;
}

Result<Db> open_db(const std::filesystem::path& file, bool create) {
  sqlite3* raw = nullptr;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | (create ? SQLITE_OPEN_CREATE : 0);
  int rc = sqlite3_open_v2(file.c_str(), &raw, flags, nullptr);
  Db db(raw);
  if (rc != SQLITE_OK) return fail(error_text(db.get()));
  sqlite3_busy_timeout(db.get(), store::BUSY_TIMEOUT_MS);
  if (sqlite3_exec(db.get(), "PRAGMA foreign_keys = ON;", nullptr, nullptr, nullptr) != SQLITE_OK) {
    return fail(error_text(db.get()));
  }
  return db;
}

// The page never reads the session rows of store::PAGE_HIDDEN_SESSION_ROWS (key material). Its
// selects see the table through a view of this connection's own that leaves them out: a temporary
// "session" comes before the file's in name lookup. Any other way to the table's rows (main.session,
// a view or trigger of the page's) is refused by the authorizer; so is reading the content column
// in the page's other statements, which only write the table.
enum class Access { select, execute };

// What the authorizer knows of its connection; lives as long as the connection's statement.
struct SessionGuard {
  Access access;
  bool hiding = false;  // the file has the session table, and the select's view stands before it
};

constexpr const char* SESSION_TABLE = "session";

std::string hidden_session_view() {
  std::string names;
  for (const char* name : store::PAGE_HIDDEN_SESSION_ROWS) {
    if (!names.empty()) names += ", ";
    names += "'" + std::string(name) + "'";  // constants of the build, no quote among them
  }
  return "CREATE TEMP VIEW session AS SELECT * FROM main.session WHERE name NOT IN (" + names + ");";
}

int authorize(void* data, int action, const char* a, const char* b, const char* database, const char* accessor) {
  const auto& guard = *static_cast<const SessionGuard*>(data);
  auto named_session = [](const char* name) { return name && sqlite3_stricmp(name, SESSION_TABLE) == 0; };
  switch (action) {
    case SQLITE_CREATE_VIEW:
    case SQLITE_CREATE_TEMP_VIEW:
    case SQLITE_CREATE_TRIGGER:
    case SQLITE_CREATE_TEMP_TRIGGER:
      // A view or trigger of that name would pass for the connection's own view below.
      return named_session(a) ? SQLITE_DENY : SQLITE_OK;
    case SQLITE_READ:
      if (!guard.hiding || !named_session(a)) return SQLITE_OK;
      if (guard.access == Access::select) {
        // The view itself (temp), or the file's table as the view reads it.
        const bool own_view = database && std::string_view(database) == "temp";
        return own_view || named_session(accessor) ? SQLITE_OK : SQLITE_DENY;
      }
      return b && sqlite3_stricmp(b, "content") == 0 ? SQLITE_DENY : SQLITE_OK;
    default:
      return SQLITE_OK;
  }
}

// Sets the connection up for the page's statements of one kind.
Result<> guard_session_rows(sqlite3* db, SessionGuard& guard) {
  // A file without the table yet (before the migrations) has nothing to hide.
  guard.hiding = sqlite3_table_column_metadata(db, "main", SESSION_TABLE, "name", nullptr, nullptr, nullptr, nullptr,
                                               nullptr) == SQLITE_OK;
  if (guard.access == Access::select && guard.hiding) {
    const std::string view = hidden_session_view();
    if (sqlite3_exec(db, view.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) return fail(error_text(db));
  }
  if (sqlite3_set_authorizer(db, authorize, &guard) != SQLITE_OK) return fail(error_text(db));
  return {};
}

Result<> bind_value(sqlite3_stmt* s, int index, const boost::json::value& v) {
  int rc = SQLITE_OK;
  switch (v.kind()) {
    case boost::json::kind::null:
      rc = sqlite3_bind_null(s, index);
      break;
    case boost::json::kind::bool_:
      rc = sqlite3_bind_int64(s, index, v.get_bool() ? 1 : 0);
      break;
    case boost::json::kind::int64:
      rc = sqlite3_bind_int64(s, index, v.get_int64());
      break;
    case boost::json::kind::uint64:
      if (v.get_uint64() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        rc = sqlite3_bind_double(s, index, static_cast<double>(v.get_uint64()));
      } else {
        rc = sqlite3_bind_int64(s, index, static_cast<std::int64_t>(v.get_uint64()));
      }
      break;
    case boost::json::kind::double_:
      rc = sqlite3_bind_double(s, index, v.get_double());
      break;
    case boost::json::kind::string: {
      const auto& t = v.get_string();
      rc = sqlite3_bind_text64(s, index, t.data(), t.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
      break;
    }
    default: {
      // Arrays and objects are stored as their JSON text.
      std::string text = json::write(v);
      rc = sqlite3_bind_text64(s, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
      break;
    }
  }
  if (rc != SQLITE_OK) return fail(error_text(sqlite3_db_handle(s)));
  return {};
}

// The position in `values` that parameter `index` takes: "$N" and "?N" the N-th, "?" its own
// place. Named parameters (":name", "@name", "$name") have no position.
Result<std::size_t> value_position(sqlite3_stmt* s, int index) {
  const char* name = sqlite3_bind_parameter_name(s, index);
  if (!name) return static_cast<std::size_t>(index - 1);
  std::string_view n(name);
  if ((n.starts_with('$') || n.starts_with('?')) && n.size() > 1 &&
      n.find_first_not_of("0123456789", 1) == std::string_view::npos && n.size() <= 6) {
    long position = std::stol(std::string(n.substr(1)));
    if (position >= 1) return static_cast<std::size_t>(position - 1);
  }
  return fail("parameter " + std::string(n) + " has no position; use $1, $2, ... or ?");
}

// One statement with its values bound. More than one statement is refused.
Result<Statement> prepare(sqlite3* db, const std::string& sql, const boost::json::array& values) {
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, &tail) != SQLITE_OK) {
    return fail(error_text(db));
  }
  Statement statement(raw);
  if (!statement) return fail("the query holds no statement");
  // What follows may be white space and comments, but no second statement.
  const char* end = sql.data() + sql.size();
  while (tail && tail < end) {
    sqlite3_stmt* next = nullptr;
    const char* after = nullptr;
    if (sqlite3_prepare_v2(db, tail, static_cast<int>(end - tail), &next, &after) != SQLITE_OK) {
      return fail(error_text(db));
    }
    if (next) {
      sqlite3_finalize(next);
      return fail("only one statement is allowed per call");
    }
    if (after == tail) break;
    tail = after;
  }
  int count = sqlite3_bind_parameter_count(statement.get());
  std::size_t needed = 0;
  std::vector<std::size_t> positions;
  for (int i = 1; i <= count; ++i) {
    auto position = value_position(statement.get(), i);
    if (!position) return fail(std::move(position).error());
    positions.push_back(*position);
    needed = std::max(needed, *position + 1);
  }
  if (needed != values.size()) {
    return fail("the statement takes " + std::to_string(needed) + " values, " +
                std::to_string(values.size()) + " given");
  }
  for (int i = 1; i <= count; ++i) {
    if (auto r = bind_value(statement.get(), i, values[positions[static_cast<std::size_t>(i - 1)]]); !r) {
      return fail(std::move(r).error());
    }
  }
  return statement;
}

boost::json::value column_json(sqlite3_stmt* s, int i, std::size_t& bytes) {
  switch (sqlite3_column_type(s, i)) {
    case SQLITE_INTEGER:
      return static_cast<std::int64_t>(sqlite3_column_int64(s, i));
    case SQLITE_FLOAT:
      return sqlite3_column_double(s, i);
    case SQLITE_TEXT: {
      auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
      auto n = static_cast<std::size_t>(sqlite3_column_bytes(s, i));
      bytes += n;
      return boost::json::string(std::string_view(p ? p : "", p ? n : 0));
    }
    case SQLITE_BLOB: {
      auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(s, i));
      auto n = static_cast<std::size_t>(sqlite3_column_bytes(s, i));
      bytes += n;
      boost::json::array out;
      out.reserve(n);
      for (std::size_t k = 0; p && k < n; ++k) out.push_back(p[k]);
      return out;
    }
    default:
      return nullptr;
  }
}

// Blocking.
Result<boost::json::value> run_select(const std::filesystem::path& file, const std::string& query,
                                      const boost::json::array& values) {
  SessionGuard guard{Access::select};
  auto db = open_db(file, false);
  if (!db) return fail(std::move(db).error());
  if (auto guarded = guard_session_rows(db->get(), guard); !guarded) return fail(std::move(guarded).error());
  auto statement = prepare(db->get(), query, values);
  if (!statement) return fail(std::move(statement).error());
  sqlite3_stmt* s = statement->get();
  int columns = sqlite3_column_count(s);
  boost::json::array rows;
  std::size_t bytes = 0;
  for (;;) {
    int rc = sqlite3_step(s);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) return fail(error_text(db->get()));
    boost::json::object row;
    for (int i = 0; i < columns; ++i) {
      const char* name = sqlite3_column_name(s, i);
      row[name ? name : ""] = column_json(s, i, bytes);
      bytes += 16;
    }
    if (bytes > MAX_RESULT_BYTES)
      return fail("the result is larger than " + std::to_string(MAX_RESULT_BYTES) + " bytes");
    rows.push_back(std::move(row));
  }
  return boost::json::value(std::move(rows));
}

// Blocking. Answers [rowsAffected, lastInsertId].
Result<boost::json::value> run_execute(const std::filesystem::path& file, const std::string& query,
                                       const boost::json::array& values) {
  SessionGuard guard{Access::execute};
  auto db = open_db(file, false);
  if (!db) return fail(std::move(db).error());
  if (auto guarded = guard_session_rows(db->get(), guard); !guarded) return fail(std::move(guarded).error());
  auto statement = prepare(db->get(), query, values);
  if (!statement) return fail(std::move(statement).error());
  for (;;) {
    int rc = sqlite3_step(statement->get());
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) return fail(error_text(db->get()));
  }
  boost::json::array out;
  out.push_back(static_cast<std::int64_t>(sqlite3_changes64(db->get())));
  out.push_back(static_cast<std::int64_t>(sqlite3_last_insert_rowid(db->get())));
  return boost::json::value(std::move(out));
}

struct StatementArgs {
  std::string db, query;
  boost::json::array values;
};

Result<StatementArgs> statement_args(const Call& call) {
  StatementArgs a;
  std::string error;
  if (!call.arg("db", a.db, error) || !call.arg("query", a.query, error)) return fail(error);
  if (const boost::json::value* v = call.member("values"); v && !v->is_null()) {
    if (!v->is_array())
      return fail("invalid args `values` for command `" + std::string(call.command()) +
                  "`: expected a list of values");
    a.values = v->get_array();
  }
  return a;
}

using Runner = Result<boost::json::value> (*)(const std::filesystem::path&, const std::string&,
                                              const boost::json::array&);

asio::awaitable<Answer> run_statement(Call call, Runner runner) {
  auto args = statement_args(call);
  if (!args) co_return Answer::error(args.error().message);
  auto job = [app = call.app, args = std::move(*args), runner]() -> Result<boost::json::value> {
    auto file = own_database(app, args.db);
    if (!file) return fail(std::move(file).error());
    return runner(*file, args.query, args.values);
  };
  auto result = co_await runtime::spawn_blocking(std::move(job));
  if (!result) co_return Answer::error(result.error().message);
  co_return json_value(*result);
}

asio::awaitable<Answer> select(Call call) {
  co_return co_await run_statement(std::move(call), run_select);
}
asio::awaitable<Answer> execute(Call call) {
  co_return co_await run_statement(std::move(call), run_execute);
}

// Answers the address it was given once the file opens.
asio::awaitable<Answer> load(Call call) {
  std::string error, db;
  if (!call.arg("db", db, error)) co_return Answer::error(error);
  auto job = [app = call.app, db]() -> Result<> {
    auto file = own_database(app, db);
    if (!file) return fail(std::move(file).error());
    auto opened = open_db(*file, true);
    if (!opened) return fail(std::move(opened).error());
    return {};
  };
  auto loaded = co_await runtime::spawn_blocking(std::move(job));
  if (!loaded) co_return Answer::error(loaded.error().message);
  co_return command::to_answer(db);
}

// Nothing stays open between calls, so closing only answers.
Answer close(Call&) {
  return command::to_answer(true);
}

}  // namespace

void add_sql(Table& table) {
  table["plugin:sql|load"] = {.async = load};
  table["plugin:sql|select"] = {.async = select};
  table["plugin:sql|execute"] = {.async = execute};
  table["plugin:sql|close"] = {.main = close};
}

}  // namespace kovraplus::framework::plugins
