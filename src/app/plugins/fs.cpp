// plugin:fs|read_file and |write_file, inside the file-system scope. File contents travel as
// base64 text in both directions.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "app/plugins/call.h"
#include "common/base64.h"
#include "platform/read_file.h"
#include "platform/safe_file.h"
#include "platform/unique_fd.h"
#include "runtime/runtime.h"

namespace kovraplus::framework::plugins {

namespace {

// The largest file read_file hands to the page.
constexpr std::size_t MAX_READ_BYTES = 64u << 20;

// The page's base directories, by the names of its BaseDirectory values.
const std::pair<std::string_view, std::string_view> BASE_DIRS[] = {
    {"AppConfig", "$APPCONFIG"}, {"AppData", "$APPDATA"},   {"AppLocalData", "$APPLOCALDATA"},
    {"AppCache", "$APPCACHE"},   {"AppLog", "$APPLOG"},     {"Download", "$DOWNLOAD"},
    {"Home", "$HOME"},           {"Resource", "$RESOURCE"},
};

// The path of the call: `path`, below `options.baseDir` when one is named.
Result<std::filesystem::path> requested_path(const Call& call) {
  // With path "a.png" and baseDir "Download" the result is the $DOWNLOAD directory followed by
  // /a.png. An absolute path replaces the base when joined, so the result is only a request:
  // allowed_path() must still judge it.
  std::string error, path;
  if (!call.arg("path", path, error)) return fail(error);
  const boost::json::value* options = call.member("options");
  const boost::json::object* object = options ? options->if_object() : nullptr;
  const boost::json::value* base = object ? object->if_contains("baseDir") : nullptr;
  if (!base || base->is_null()) return std::filesystem::path(path);
  const boost::json::string* name = base->if_string();
  if (!name) return fail("invalid base directory");
  for (auto& [page_name, var] : BASE_DIRS) {
    if (page_name != std::string_view(*name)) continue;
    const std::filesystem::path* dir = call.env->dirs.find(var);
    // scope_dirs() leaves a directory empty when it has no value, as for $RESOURCE. Joining to an
    // empty base would give a path relative to the working directory, so it is refused.
    if (!dir || dir->empty()) return fail("the base directory " + std::string(page_name) + " is not known");
    return *dir / path;
  }
  return fail("unknown base directory " + std::string(*name));
}

// Without a global scope every path is refused. Callers open the path returned here, not the one
// they passed in.
Result<std::filesystem::path> allowed_path(const Call& call, const std::filesystem::path& path) {
  if (!call.scopes.global) return fail("forbidden path: " + path.string());
  return context::check_scope_path(*call.scopes.global, call.env->dirs, path);
}

std::string open_error(const std::filesystem::path& path, int code) {
  return "failed to open file at path: " + path.string() +
         " with error: " + platform::system_error_text(code);
}

// Blocking. The checked path has no symbolic link in it; O_NOFOLLOW keeps one that appears since
// from being followed at the last step.
Result<std::string> read_whole(const std::filesystem::path& path) {
  // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer; the regular-file test
  // below then turns it away.
  platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!fd) return fail(open_error(path, errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fail(open_error(path, errno));
  if (!S_ISREG(st.st_mode))
    return fail("failed to read file at path: " + path.string() + ": not a regular file");
  std::string data;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0)
      return fail("failed to read file at path: " + path.string() +
                  " with error: " + platform::system_error_text(errno));
    if (n == 0) break;
    // The limit is counted on the bytes really read, since a file can grow after fstat. The test
    // precedes the append, so data never exceeds 67108864 bytes, and a file of exactly that size
    // still passes.
    if (data.size() + static_cast<std::size_t>(n) > MAX_READ_BYTES) {
      return fail("failed to read file at path: " + path.string() + ": larger than " +
                  std::to_string(MAX_READ_BYTES) + " bytes");
    }
    data.append(buffer, static_cast<std::size_t>(n));
  }
  return data;
}

// Blocking.
Result<> write_whole(const std::filesystem::path& path, const std::string& data) {
  // An existing file is emptied and keeps its mode; 0644, less the umask, applies only to a new
  // one.
  platform::UniqueFd fd(
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644));
  if (!fd) return fail(open_error(path, errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return fail("failed to write file at path: " + path.string() + ": not a regular file");
  }
  if (!platform::write_all(fd.get(), data)) {
    return fail("failed to write file at path: " + path.string() +
                " with error: " + platform::system_error_text(errno));
  }
  return {};
}

asio::awaitable<Answer> read_file(Call call) {
  auto path = requested_path(call);
  if (!path) co_return Answer::error(path.error().message);
  // The scope check runs inside the job, directly before the open, to keep the time between the
  // two short. The job holds its own copy of the call for the scopes and directories.
  auto job = [call, requested = *path]() -> Result<std::string> {
    auto real = allowed_path(call, requested);
    if (!real) return fail(std::move(real).error());
    auto data = read_whole(*real);
    if (!data) return fail(std::move(data).error());
    return base64_encode(*data);
  };
  co_return command::to_answer(co_await runtime::spawn_blocking(std::move(job)));
}

asio::awaitable<Answer> write_file(Call call) {
  auto path = requested_path(call);
  if (!path) co_return Answer::error(path.error().message);
  std::string error;
  // This view points at text held by the call's payload, so it must be decoded before the payload
  // is cleared below and not be used afterwards.
  std::string_view encoded;
  if (!call.arg("data", encoded, error)) co_return Answer::error(error);
  auto data = base64_decode_lenient(encoded);
  if (!data) co_return Answer::error("invalid args `data` for command `write_file`: not base64 text");
  // A report of megabytes is held once, as its bytes, while it is written: the page's text goes now.
  call.payload = {};
  // The initialisers move the call and the decoded bytes into the job; the coroutine must not use
  // either again.
  auto job = [call = std::move(call), requested = *path, bytes = std::move(*data)]() -> Result<> {
    // The check precedes the making of the folder, so a refused write leaves nothing behind.
    auto real = allowed_path(call, requested);
    if (!real) return fail(std::move(real).error());
    // A fresh home has no Downloads folder until the first file is saved there.
    const std::filesystem::path* downloads = call.env->dirs.find("$DOWNLOAD");
    // Only a file directly in Downloads triggers this: "report.pdf" there does, "x/report.pdf"
    // does not, as its parent is x. Other missing folders are not made, and the open then fails.
    if (downloads && !downloads->empty() && requested.parent_path() == *downloads) {
      if (auto made = platform::make_folder(*downloads); !made) {
        return fail("failed to make the Downloads folder " + downloads->string() + ": " + made.error().message);
      }
    }
    return write_whole(*real, bytes);
  };
  co_return command::to_answer(co_await runtime::spawn_blocking(std::move(job)));
}

}  // namespace

void add_fs(Table& table) {
  table["plugin:fs|read_file"] = {.async = read_file};
  table["plugin:fs|write_file"] = {.async = write_file};
}

}  // namespace kovraplus::framework::plugins
