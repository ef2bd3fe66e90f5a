#include "stream/stock_summary_stream.h"
#include "framework/names.h"

#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "json/json.h"
#include "runtime/cancellation.h"
#include "runtime/runtime.h"
#include "store/database.h"
#include "stream/feeds.h"
#include "stream/subscriptions.h"

namespace kovraplus::stream {

namespace {

using decode::StockSummaryRow;

// The order-book updates of one feed and the task that merges them, one at a time. Updates are
// merged in the order they arrived, so the table ends on the newest book of each stock; a task of
// its own per update could take the registry after a later one and leave an older price in place.
struct TaskList {
  std::mutex mutex;
  std::deque<std::string> pending;  // payloads not merged yet, oldest first
  bool merging = false;             // a merge task runs; it takes what is pending before it ends
  // The merge tasks still running (one, but for a moment after it ends): each removes its own
  // handle when it ends.
  std::uint64_t next = 0;
  std::unordered_map<std::uint64_t, TaskHandle> tasks;

  void abort_all() {
    std::lock_guard lock(mutex);
    for (auto& [id, task] : tasks) task.abort();
    tasks.clear();
    pending.clear();
    merging = false;
  }
};

struct StockSummaryListener {
  std::vector<std::string> orderbook_keys;
  std::vector<std::uint64_t> listener_ids;
  std::shared_ptr<TaskList> tasks = std::make_shared<TaskList>();
  std::optional<std::vector<StockSummaryRow>> rows;
  // The subscribe call that owns the feed. A later call under the same name, or an unsubscribe,
  // supersedes an earlier call still waiting for its list, which then neither emits nor keeps
  // anything: its table is of a filter or sorting the page has left.
  std::uint64_t owner = 0;
};

struct Registry : std::unordered_map<std::string, StockSummaryListener> {
  std::uint64_t next_owner = 0;
};

Locked<Registry>& stock_summary_listeners() {
  static Locked<Registry> registry;
  return registry;
}

bool owns(const Registry& registry, const std::string& name, std::uint64_t owner) {
  auto it = registry.find(name);
  return it != registry.end() && it->second.owner == owner;
}

// Releases what a feed holds at the server and in the framework; the rows stay for the caller.
asio::awaitable<Result<>> release_feed(framework::App& app, NatsState& state, StockSummaryListener& feed) {
  for (const auto& key : feed.orderbook_keys) {
    auto released = co_await unsubscribe_listener(key, state);
    if (!released) co_return released;
  }
  for (auto id : feed.listener_ids) app.unlisten(id);
  feed.tasks->abort_all();
  feed.orderbook_keys.clear();
  feed.listener_ids.clear();
  co_return Result<>{};
}

// A table goes to the page at most this often. Each carries every row, so an update merged meanwhile
// leaves with the next one; a table per order-book message (fifty stocks, several books a second
// each) queued more than the windows could take, and every command's answer waited behind it.
constexpr std::chrono::milliseconds TABLE_INTERVAL{100};

// What is pending, oldest first; none (and the task marked ended) when nothing is.
std::deque<std::string> take_pending(TaskList& list, bool end_when_empty) {
  std::lock_guard lock(list.mutex);
  if (list.pending.empty() && end_when_empty) list.merging = false;
  return std::exchange(list.pending, {});
}

// Merges the payloads into the feed's rows in their order; whether a row changed. False when the
// feed is gone or has no rows.
asio::awaitable<bool> merge_order_books(const std::deque<std::string>& payloads, const std::string& listener_name,
                                        const std::shared_ptr<TaskList>& list) {
  std::vector<decode::OrderBookData> books;
  for (const std::string& payload : payloads) {
    if (auto book = decode::read_order_book_event(payload)) books.push_back(std::move(*book));
  }
  if (books.empty()) co_return false;
  auto registry = co_await stock_summary_listeners().lock();
  auto it = registry->find(listener_name);
  if (it == registry->end() || it->second.tasks != list || !it->second.rows) co_return false;
  bool changed = false;
  for (const auto& book : books) changed = decode::merge_order_book_into_rows(*it->second.rows, book) || changed;
  co_return changed;
}

asio::awaitable<void> merge_task(std::string listener_name, framework::App app, std::shared_ptr<TaskList> list) {
  for (;;) {
    const std::deque<std::string> payloads = take_pending(*list, true);
    if (payloads.empty()) co_return;
    if (!co_await merge_order_books(payloads, listener_name, list)) continue;
    // The books that come meanwhile leave with this table.
    co_await runtime::sleep(TABLE_INTERVAL);
    const std::deque<std::string> meanwhile = take_pending(*list, false);
    (void)co_await merge_order_books(meanwhile, listener_name, list);
    auto registry = co_await stock_summary_listeners().lock();
    auto it = registry->find(listener_name);
    if (it == registry->end() || it->second.tasks != list || !it->second.rows) continue;
    // Emitted under the lock, so the page sees the tables in the order of the updates.
    (void)emit_stock_summary_rows(app, listener_name, *it->second.rows);
  }
}

asio::awaitable<void> run_and_forget(std::shared_ptr<TaskList> list, std::uint64_t id, std::string listener_name,
                                     framework::App app) {
  co_await merge_task(std::move(listener_name), std::move(app), list);
  std::lock_guard lock(list->mutex);
  list->tasks.erase(id);
}

// The native listener of one order-book event: queues the payload and starts the merge task when
// none runs.
framework::EventListener stock_summary_message_handler(std::string listener_name, framework::App app,
                                                       std::shared_ptr<TaskList> list) {
  return [listener_name = std::move(listener_name), app = std::move(app),
          weak = std::weak_ptr<TaskList>(list)](const std::string& payload) {
    auto list = weak.lock();
    if (!list) return;
    // A place is kept before the spawn, so a task that ends at once removes it and the handle is
    // not stored after it.
    std::uint64_t id = 0;
    {
      std::lock_guard lock(list->mutex);
      list->pending.push_back(payload);
      if (std::exchange(list->merging, true)) return;
      id = list->next++;
      list->tasks.emplace(id, TaskHandle{});
    }
    TaskHandle task = spawn_abortable(run_and_forget(list, id, listener_name, app));
    std::lock_guard lock(list->mutex);
    if (auto it = list->tasks.find(id); it != list->tasks.end()) it->second = std::move(task);
  };
}

// Names and notation codes of the listed stocks from all_stock; empty when the database fails.
asio::awaitable<decode::StockMasterMap> stock_master_names(const framework::App& app,
                                                           const std::vector<decode::StockSummaryData>& data) {
  decode::StockMasterMap names;
  auto pool = co_await store::open_database_pool(app);
  if (!pool) co_return names;
  std::string sql = "SELECT stockcode, stockname, notation_code FROM all_stock WHERE stockcode IN (";
  std::vector<store::Value> params;
  params.reserve(data.size());
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (i > 0) sql += ',';
    sql += '?';
    params.emplace_back(data[i].Stock);
  }
  sql += ')';
  auto rows = co_await pool->fetch_all(std::move(sql), std::move(params));
  if (!rows) co_return names;
  for (const auto& row : *rows) {
    auto text = [&row](std::string_view column) {
      auto value = row.optional_text(column);
      return value && *value ? **value : std::string();
    };
    names[text("stockcode")] = decode::StockMasterNames{.companyName = text("stockname"),
                                                        .notationCode = decode::split_notation_codes(text("notation_code"))};
  }
  co_return names;
}

}  // namespace

Result<> emit_stock_summary_rows(framework::App& app, std::string_view listener_name,
                                 const std::vector<StockSummaryRow>& rows) {
  if (!framework::is_valid_name(listener_name)) return fail("Illegal event name: " + std::string(listener_name));
  app.emit(listener_name, json::encode(rows));
  return {};
}

asio::awaitable<Result<bool>> run_stock_summary_listener(framework::App app, NatsState& state,
                                                         StockSummaryRequest request, bool filter_zero,
                                                         std::optional<std::string> listener_name) {
  std::string name = listener_name.value_or(std::string(DEFAULT_STOCK_SUMMARY_LISTENER));
  std::shared_ptr<TaskList> tasks;
  std::uint64_t owner = 0;
  {
    auto registry = co_await stock_summary_listeners().lock();
    auto& feed = (*registry)[name];
    // Updates queued for the old table wait on the registry and then find no rows.
    (void)co_await release_feed(app, state, feed);
    feed.rows.reset();
    feed.tasks = std::make_shared<TaskList>();
    feed.owner = owner = ++registry->next_owner;
    tasks = feed.tasks;
  }

  auto answer = co_await api::request_stock_summary(app, std::move(request), filter_zero);
  const bool ready = answer && answer->status != -1;
  std::vector<StockSummaryRow> rows;
  if (answer && answer->data) {
    // Unlike the page's list, an answer with status -1 still fills the table.
    std::vector<decode::StockSummaryData> data = std::move(*answer->data);
    data = co_await api::with_market_cap(app, std::move(data));
    decode::StockMasterMap names = co_await stock_master_names(app, data);
    rows = decode::build_stock_summary_rows(data, names);
  }
  {
    auto registry = co_await stock_summary_listeners().lock();
    if (!owns(*registry, name, owner)) co_return ready;
    (void)emit_stock_summary_rows(app, name, rows);
    (*registry)[name].rows = rows;
  }

  StockSummaryListener made;
  made.tasks = tasks;
  for (const auto& row : rows) {
    auto key = co_await subscribe_orderbook_boards(app, row.stockCode, state);
    if (!key) {
      // What this call subscribed so far would otherwise stay counted with no one to release it.
      (void)co_await release_feed(app, state, made);
      co_return fail(std::move(key).error());
    }
    made.orderbook_keys.push_back(*key);
    made.listener_ids.push_back(app.listen(*key, stock_summary_message_handler(name, app, tasks)));
  }
  {
    auto registry = co_await stock_summary_listeners().lock();
    if (owns(*registry, name, owner)) {
      auto& feed = (*registry)[name];
      feed.orderbook_keys = std::move(made.orderbook_keys);
      feed.listener_ids = std::move(made.listener_ids);
      co_return ready;
    }
  }
  // Superseded while subscribing: the order books of a table no one shows are let go.
  (void)co_await release_feed(app, state, made);
  co_return ready;
}

asio::awaitable<Result<>> unsubscribe_stock_summary(framework::App app, NatsState& state,
                                                    std::optional<std::string> listener_name) {
  std::string name = listener_name.value_or(std::string(DEFAULT_STOCK_SUMMARY_LISTENER));
  auto registry = co_await stock_summary_listeners().lock();
  auto it = registry->find(name);
  if (it == registry->end()) co_return Result<>{};
  StockSummaryListener feed = std::move(it->second);
  registry->erase(it);
  co_return co_await release_feed(app, state, feed);
}

}  // namespace kovraplus::stream
