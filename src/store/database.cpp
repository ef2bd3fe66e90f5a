/*
 * Turns the application data directory into a plain path or a SQLite URL and opens pools on it. A
 * missing directory is created before the path is built. open_database_pool hands the escaped URL
 * to Pool::open, which decodes it back to the same path.
 */
#include "store/database.h"

#include "common/private_files.h"
#include "store/text.h"

namespace kovraplus::store {

namespace fs = std::filesystem;

namespace {
// The URL is decoded on opening, so the characters the decoder gives a meaning are escaped here.
std::string escape_for_url(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (char c : path) {
    // Left raw, a '?' would end the file name and "%41" would turn into "A"; "/a%b?c" becomes
    // "/a%25b%3Fc" and decodes back unchanged.
    if (c == '%') {
      out += "%25";
    } else if (c == '?') {
      out += "%3F";
    } else {
      out.push_back(c);
    }
  }
  return out;
}
}  // namespace

Result<std::string> database_url_in(const fs::path& data_dir, bool with_scheme) {
  if (data_dir.empty()) return fail("No App path was found!");
  std::error_code ec;
  auto st = fs::status(data_dir, ec);
  // A failed status query is treated like a missing directory: creation is tried, and its failure
  // ends the call.
  if (ec || !fs::exists(st)) {
    if (!make_private_folders(data_dir)) return fail("Failed to create SQLite data directory");
  }
  const std::string& dir = data_dir.native();
  if (!is_valid_utf8(dir)) return fail("Problem creating fully qualified path to Database file!");
  std::string path = dir + "/" + DATABASE_FILE_NAME;
  // Runs before the scheme choice, so a refused file yields neither the URL nor the plain path.
  if (auto linked = refuse_linked_file(path); !linked) return fail(std::move(linked).error());
  if (!with_scheme) return path;
  return DATABASE_URL_SCHEME + escape_for_url(path);
}

Result<std::string> database_url(const framework::App& app, bool with_scheme) {
  return database_url_in(app.dirs().app_data, with_scheme);
}

asio::awaitable<Result<Pool>> open_database_pool(const framework::App& app) {
  auto url = database_url(app, true);
  if (!url) co_return fail(std::move(url).error());
  co_return Pool::open(*url);
}

Result<std::optional<std::string>> read_session_content(const Row& row) {
  return row.optional_text("content");
}

}  // namespace kovraplus::store
