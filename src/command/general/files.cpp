// Saving web answers and base64 data as files in the user's Downloads folder.
#include "command/general/files.h"

#include <unistd.h>

#include <cerrno>

#include "api/response.h"
#include "command/general/base64.h"
#include "command/general/commands.h"
#include "platform/read_file.h"
#include "platform/safe_file.h"
#include "platform/user_dirs.h"
#include "runtime/runtime.h"

namespace kovraplus::command::general {

namespace {

// The most bytes handed to one write_all call when a fetched body is saved.
constexpr std::size_t WRITE_PIECE = 8192;

// A path that leaves the folder gets the fixed message; other failures keep their own text.
ApiError file_error(const platform::FileError& e) {
  return io_error_to_api_error(e.kind == platform::FileError::Kind::outside ? OUTSIDE_DOWNLOADS : e.message);
}

// The user's Downloads folder, made when the home has none yet. Blocking.
Result<std::filesystem::path, ApiError> made_download_dir() {
  std::filesystem::path dir = platform::download_dir();
  if (auto made = platform::make_folder(dir); !made) {
    return fail(io_error_to_api_error("The Downloads folder " + dir.string() + " cannot be made: " + made.error().message));
  }
  return dir;
}

}  // namespace

// The work has two stages: web_get runs the transfer and opens the file through on_head, then the
// write lambda stores the collected body on the blocking pool. base, file_path and file are
// captured by reference in both; they live in this coroutine's frame, which lasts until both
// awaits are over.
asio::awaitable<Result<std::uint64_t, ApiError>> fetch_file_into(std::filesystem::path base, std::string url,
                                                                  std::string file_path,
                                                                  http::ClientSettings settings) {
  platform::UniqueFd file;
  std::optional<ApiError> open_error;
  // The file is opened when the head arrives, on the HTTP thread: a few system calls, and a
  // failure there stops the transfer before any of the body is read.
  HeadCallback on_head = [&](const http::Response&) {
    auto opened = platform::create_file_inside(base, file_path);
    if (!opened) {
      // The callback can only return a bool, so the reason is kept here for the coroutine to
      // report.
      open_error = file_error(opened.error());
      return false;
    }
    file = std::move(*opened);
    return true;
  };
  auto answer = co_await web_get(std::move(url), settings, std::move(on_head));
  // Tested before the answer: a refused head also ends the transfer, and the other order would
  // report a general transport error instead of the file's own.
  if (open_error) co_return fail(std::move(*open_error));
  if (!answer) co_return fail(api::transport_error_to_api_error(answer.error()));
  // A body cut short leaves the file as the head left it: empty.
  if (answer->body_error) co_return fail(api::transport_error_to_api_error(*answer->body_error));
  auto write = [&base, &file_path, &file, body = std::move(answer->body)]() -> Result<std::uint64_t, ApiError> {
    // An answer without a head of its own never opened the file.
    if (!file) {
      auto opened = platform::create_file_inside(base, file_path);
      if (!opened) return fail(file_error(opened.error()));
      file = std::move(*opened);
    }
    std::string_view rest = body;
    // substr shortens the last piece by itself: 20000 bytes go out as 8192, 8192 and 3616. An
    // empty body skips the loop and leaves an empty file.
    for (std::size_t at = 0; at < rest.size(); at += WRITE_PIECE) {
      if (!platform::write_all(file.get(), rest.substr(at, WRITE_PIECE))) {
        // errno is read at once, before another call can overwrite it.
        return fail(io_error_to_api_error(platform::system_error_text(errno)));
      }
    }
    // release() gives up ownership first, so the destructor does not close the descriptor a second
    // time. The result is checked because a file system may report a failed write only at close.
    if (::close(file.release()) != 0) return fail(io_error_to_api_error(platform::system_error_text(errno)));
    return static_cast<std::uint64_t>(rest.size());
  };
  co_return co_await runtime::spawn_blocking(std::move(write));
}

Result<std::uint64_t, ApiError> write_base64_file_into(const std::filesystem::path& base,
                                                       const std::string& base64,
                                                       const std::string& file_path) {
  // The comma ends the data URL's prefix: in "data:image/png;base64,AAAA" it is at index 21 and
  // decoding starts at 22. Text without a comma is refused, even if it is plain base64.
  auto comma = base64.find(',');
  if (comma == std::string::npos)
    return fail(ApiError{.message = "Invalid base64 data: no ',' before the data"});
  auto bytes = base64_decode_lenient(std::string_view(base64).substr(comma + 1));
  if (!bytes) return fail(ApiError{.message = "Invalid base64 data"});
  auto file = platform::create_file_inside(base, file_path);
  if (!file) return fail(file_error(file.error()));
  if (!platform::write_all(file->get(), *bytes))
    return fail(io_error_to_api_error(platform::system_error_text(errno)));
  // Closed by hand, as in fetch_file_into, so that an error at close reaches the caller.
  if (::close(file->release()) != 0) return fail(io_error_to_api_error(platform::system_error_text(errno)));
  return static_cast<std::uint64_t>(bytes->size());
}

// The folder is made in a blocking job of its own before the transfer starts, so a folder that
// cannot be made costs no request.
asio::awaitable<Result<std::uint64_t, ApiError>> fetch_file(std::string url, std::string filePath) {
  auto where = [] { return made_download_dir(); };
  auto base = co_await runtime::spawn_blocking(std::move(where));
  if (!base) co_return fail(std::move(base).error());
  auto settings = web_client_settings();
  co_return co_await fetch_file_into(std::move(*base), std::move(url), std::move(filePath), settings);
}

asio::awaitable<Result<std::uint64_t, ApiError>> fetch_file_base64(std::string base64, std::string filePath) {
  // The lambda owns both strings, and the folder, decoding and writing share one blocking job, so
  // nothing refers back to the coroutine's parameters.
  auto job = [base64 = std::move(base64), filePath = std::move(filePath)]() -> Result<std::uint64_t, ApiError> {
    auto base = made_download_dir();
    if (!base) return fail(std::move(base).error());
    return write_base64_file_into(*base, base64, filePath);
  };
  co_return co_await runtime::spawn_blocking(std::move(job));
}

}  // namespace kovraplus::command::general
