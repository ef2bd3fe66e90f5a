/*
 * Turns a whole ledger into rows of SQLite tables and back. open() creates the tables before a
 * LedgerStore exists, so load() and save() can rely on them. save() empties the four data tables
 * and writes the ledger out again in one transaction; load() reads them into vectors and hands
 * these to the Ledger constructor. The next_number row also marks that a ledger has been stored.
 * Dates, sides and statuses are kept as text, so a change to how one is written needs the matching
 * change where it is read.
 */
#include "brokerage/store.h"

#include <string>

namespace kovraplus::sandbox::brokerage {
namespace {

// The seq columns are SQLite's row ids: an insert that leaves them out gets the next number, which
// lets load() restore the order of entry. The statements run at each open and do nothing for a
// table that exists, so a column added here does not reach a file made earlier.
constexpr std::string_view SCHEMA = R"sql(
CREATE TABLE IF NOT EXISTS ledger_meta (name TEXT PRIMARY KEY, value INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS accounts (code TEXT PRIMARY KEY, user TEXT NOT NULL, cash INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS positions (account TEXT NOT NULL, stock TEXT NOT NULL, quantity INTEGER NOT NULL,
  average_price REAL NOT NULL, PRIMARY KEY (account, stock));
CREATE TABLE IF NOT EXISTS orders (seq INTEGER PRIMARY KEY, id TEXT NOT NULL UNIQUE, client_ref TEXT NOT NULL,
  account TEXT NOT NULL, stock TEXT NOT NULL, side TEXT NOT NULL, price INTEGER NOT NULL, quantity INTEGER NOT NULL,
  matched INTEGER NOT NULL, time_in_force TEXT NOT NULL, status TEXT NOT NULL, entered_date TEXT NOT NULL,
  entered_seconds INTEGER NOT NULL, updated_date TEXT NOT NULL, updated_seconds INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS fills (seq INTEGER PRIMARY KEY, trade_no TEXT NOT NULL, order_id TEXT NOT NULL,
  account TEXT NOT NULL, stock TEXT NOT NULL, side TEXT NOT NULL, price INTEGER NOT NULL, quantity INTEGER NOT NULL,
  trade_date TEXT NOT NULL, trade_seconds INTEGER NOT NULL, settlement TEXT NOT NULL);
)sql";

// Makes an unreadable date an error that quotes the text, so that load() fails instead of going on
// with the default date.
Result<std::chrono::sys_days> parse_date(const std::string& text) {
  auto date = parse_date_text(text);
  if (!date) return fail("bad stored date: " + text);
  return *date;
}

// Compares the whole text, so "BS" or an empty text is refused rather than cut to its first
// letter.
Result<char> side_of(const store::Row& row) {
  auto side = row.text("side");
  if (!side) return fail(side.error());
  if (*side != "B" && *side != "S") return fail("bad stored side: " + *side);
  return (*side)[0];
}

// Takes an integer as well as a floating-point value, so a stored 1500 reads as 1500.0. A column
// that is not found, or holds another type, ends in the error.
Result<double> real(const store::Row& row, std::string_view column) {
  const store::Value* v = row.find(column);
  if (v != nullptr) {
    if (const auto* d = std::get_if<double>(v)) return *d;
    if (const auto* i = std::get_if<std::int64_t>(v)) return static_cast<double>(*i);
  }
  return fail("bad stored number in " + std::string(column));
}

// Reads one column into `out`, or records the first failure in `error`.
template <class T>
void take(Result<T> value, T& out, std::optional<Error>& error) {
  if (!value) {
    // The first failure is kept because later ones may only follow from it. `out` keeps its former
    // value, so the caller can go on reading but must look at `error` before using the result.
    if (!error) error = value.error();
    return;
  }
  out = std::move(*value);
}

}  // namespace

Result<LedgerStore> LedgerStore::open(const std::filesystem::path& file) {
  auto connection = store::Connection::open(file, store::Connection::Mode::CreateIfMissing);
  if (!connection) return fail(file.string() + ": " + connection.error().message);
  // The path is put before the message here and above, since the SQLite error alone need not say
  // which file failed.
  if (auto made = connection->execute_batch(SCHEMA); !made) return fail(file.string() + ": " + made.error().message);
  return LedgerStore(std::move(*connection));
}

Result<std::optional<Ledger>> LedgerStore::load() {
  auto meta = connection_.fetch_optional("SELECT value FROM ledger_meta WHERE name = ?", std::vector<store::Value>{std::string("next_number")});
  if (!meta) return fail(meta.error());
  // Without the row no save has been committed to this file. A saved ledger with no accounts still
  // has the row and comes back as an empty Ledger, not as nothing.
  if (!*meta) return std::optional<Ledger>();
  auto next = (*meta)->int64("value");
  if (!next) return fail(next.error());
  // Shared by the four loops below. A failed query returns at once, but a bad value is only noted
  // here and the reading goes on; the check before the Ledger is built turns it into a failure.
  std::optional<Error> error;

  std::vector<Account> accounts;
  // This table has no seq column; the row id follows the order in which save() inserted the
  // accounts, so the vector comes back in the same order. The positions are read likewise.
  auto account_rows = connection_.fetch_all("SELECT code, user, cash FROM accounts ORDER BY rowid");
  if (!account_rows) return fail(account_rows.error());
  for (const store::Row& row : *account_rows) {
    Account a;
    take(row.text("code"), a.code, error);
    take(row.text("user"), a.user, error);
    take(row.int64("cash"), a.cash, error);
    accounts.push_back(std::move(a));
  }

  std::vector<Position> positions;
  auto position_rows =
      connection_.fetch_all("SELECT account, stock, quantity, average_price FROM positions ORDER BY rowid");
  if (!position_rows) return fail(position_rows.error());
  for (const store::Row& row : *position_rows) {
    Position p;
    take(row.text("account"), p.account, error);
    take(row.text("stock"), p.stock, error);
    take(row.int64("quantity"), p.quantity, error);
    take(real(row, "average_price"), p.average_price, error);
    positions.push_back(std::move(p));
  }

  std::vector<Order> orders;
  auto order_rows = connection_.fetch_all(
      "SELECT id, client_ref, account, stock, side, price, quantity, matched, time_in_force, status, entered_date, "
      "entered_seconds, updated_date, updated_seconds FROM orders ORDER BY seq");
  if (!order_rows) return fail(order_rows.error());
  for (const store::Row& row : *order_rows) {
    Order o;
    take(row.text("id"), o.id, error);
    take(row.text("client_ref"), o.client_ref, error);
    take(row.text("account"), o.account, error);
    take(row.text("stock"), o.stock, error);
    take(side_of(row), o.side, error);
    take(row.int64("price"), o.price, error);
    take(row.int64("quantity"), o.quantity, error);
    take(row.int64("matched"), o.matched, error);
    take(row.text("time_in_force"), o.time_in_force, error);
    std::string status;
    take(row.text("status"), status, error);
    // If the column itself could not be read, take() has already recorded that, and the test of
    // `error` in the other branch keeps the more exact message.
    if (auto s = parse_order_status(status)) o.status = *s;
    else if (!error) error = Error{"bad stored order status: " + status};
    std::string entered, updated;
    take(row.text("entered_date"), entered, error);
    take(row.text("updated_date"), updated, error);
    // After a failure, in this row or an earlier one, the date texts may never have been filled
    // in, so they are not parsed; the rows are thrown away at the end in that case.
    if (!error) take(parse_date(entered), o.entered.date, error);
    if (!error) take(parse_date(updated), o.updated.date, error);
    take(row.int64("entered_seconds"), o.entered.seconds, error);
    take(row.int64("updated_seconds"), o.updated.seconds, error);
    orders.push_back(std::move(o));
  }

  std::vector<Fill> fills;
  auto fill_rows = connection_.fetch_all(
      "SELECT trade_no, order_id, account, stock, side, price, quantity, trade_date, trade_seconds, settlement "
      "FROM fills ORDER BY seq");
  if (!fill_rows) return fail(fill_rows.error());
  for (const store::Row& row : *fill_rows) {
    Fill f;
    take(row.text("trade_no"), f.trade_no, error);
    take(row.text("order_id"), f.order_id, error);
    take(row.text("account"), f.account, error);
    take(row.text("stock"), f.stock, error);
    take(side_of(row), f.side, error);
    take(row.int64("price"), f.price, error);
    take(row.int64("quantity"), f.quantity, error);
    std::string traded, settles;
    take(row.text("trade_date"), traded, error);
    take(row.text("settlement"), settles, error);
    if (!error) take(parse_date(traded), f.time.date, error);
    // The settlement date is taken as stored and not worked out again from the trade date, so old
    // fills keep theirs if the settlement rule changes.
    if (!error) take(parse_date(settles), f.settlement, error);
    take(row.int64("trade_seconds"), f.time.seconds, error);
    fills.push_back(std::move(f));
  }
  // After a failure the vectors can hold entries with default values, such as a cash of 0.
  // Returning here keeps them out of a Ledger.
  if (error) return fail(*error);
  return std::optional<Ledger>(Ledger(std::move(accounts), std::move(positions), std::move(orders), std::move(fills),
                                      static_cast<std::uint64_t>(*next)));
}

// Rewrites everything, so the work grows with the ledger's whole history and not with what
// changed. A failing statement returns its error from the lambda at once, and no later statement
// runs.
Result<> LedgerStore::save(const Ledger& ledger) {
  return connection_.transaction([&]() -> Result<> {
    using V = std::vector<store::Value>;
    // The rows must go first: the inserts below are plain ones and would collide with the primary
    // keys and the unique order id. ledger_meta is left alone because its row is updated in place.
    for (const char* sql : {"DELETE FROM accounts", "DELETE FROM positions", "DELETE FROM orders", "DELETE FROM fills"}) {
      if (auto done = connection_.execute(sql); !done) return fail(done.error());
    }
    auto run = [&](std::string_view sql, const V& params) -> Result<> {
      auto done = connection_.execute(sql, params);
      if (!done) return fail(done.error());
      return {};
    };
    // Inserts the row on the first save and overwrites it on later ones. The number is unsigned in
    // the ledger and signed in SQLite; load() casts it back.
    if (auto r = run("INSERT INTO ledger_meta (name, value) VALUES (?, ?) ON CONFLICT(name) DO UPDATE SET value = excluded.value",
                     V{std::string("next_number"), static_cast<std::int64_t>(ledger.next_number())});
        !r)
      return r;
    for (const Account& a : ledger.accounts()) {
      if (auto r = run("INSERT INTO accounts (code, user, cash) VALUES (?, ?, ?)", V{a.code, a.user, a.cash}); !r) return r;
    }
    for (const Position& p : ledger.positions()) {
      if (auto r = run("INSERT INTO positions (account, stock, quantity, average_price) VALUES (?, ?, ?, ?)",
                       V{p.account, p.stock, p.quantity, p.average_price});
          !r)
        return r;
    }
    for (const Order& o : ledger.orders()) {
      // seq is not named, so SQLite numbers the rows as they come: the table was just emptied, so
      // the first order gets 1, the second 2. The loop must therefore follow the order of
      // orders().
      if (auto r = run("INSERT INTO orders (id, client_ref, account, stock, side, price, quantity, matched, "
                       "time_in_force, status, entered_date, entered_seconds, updated_date, updated_seconds) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                       V{o.id, o.client_ref, o.account, o.stock, std::string(1, o.side), o.price, o.quantity, o.matched,
                         o.time_in_force, std::string(order_status_text(o.status)), date_text(o.entered.date),
                         o.entered.seconds, date_text(o.updated.date), o.updated.seconds});
          !r)
        return r;
    }
    // Numbered by seq in the same way, which keeps the fills in order of trade.
    for (const Fill& f : ledger.fills()) {
      if (auto r = run("INSERT INTO fills (trade_no, order_id, account, stock, side, price, quantity, trade_date, "
                       "trade_seconds, settlement) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                       V{f.trade_no, f.order_id, f.account, f.stock, std::string(1, f.side), f.price, f.quantity,
                         date_text(f.time.date), f.time.seconds, date_text(f.settlement)});
          !r)
        return r;
    }
    return {};
  });
}

}  // namespace kovraplus::sandbox::brokerage
