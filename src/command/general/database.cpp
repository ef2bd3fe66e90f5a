// Removing the local database: the file and its two companions, for a fresh start.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "command/general/commands.h"
#include "log/log.h"
#include "platform/read_file.h"
#include "runtime/runtime.h"
#include "store/database.h"

namespace kovraplus::command::general {

asio::awaitable<void> remove_local_database(framework::App app) {
  auto& log = log::get("kovraplus::utils");
  auto path = store::database_url(app, false);
  if (!path) {
    log.debug("the database path is not known: {}", path.error().message);
    co_return;
  }
  std::string file = *path;
  auto probe = [file] {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0;
  };
  bool exists = co_await runtime::spawn_blocking(std::move(probe));
  if (!exists) co_return;

  // Opened and dropped at once: it holds no connection, so the files can go.
  {
    auto pool = co_await store::open_database_pool(app);
    if (!pool) log.debug("the database pool could not be opened: {}", pool.error().message);
  }

  auto job = [file, &log] {
    for (const char* suffix : {"", "-shm", "-wal"}) {
      std::string name = file + suffix;
      if (::unlink(name.c_str()) != 0) {
        log.debug(" Failed to remove database file: {}", platform::system_error_text(errno));
      }
    }
  };
  co_await runtime::spawn_blocking(std::move(job));
}

asio::awaitable<void> remove_app_db(Ctx& ctx) {
  co_await remove_local_database(ctx.app());
}

}  // namespace kovraplus::command::general
