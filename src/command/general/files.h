// The file-writing fetches behind fetch_file and fetch_file_base64, with the base folder given.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "command/api_answer.h"
#include "command/general/web_client.h"
#include "common/result.h"

namespace kovraplus::command::general {

using api::ApiError;
using api::io_error_to_api_error;
using api::status_error_message;

// The one message of a file name that would leave its folder.
inline constexpr const char* OUTSIDE_DOWNLOADS =
    "The file path must be a relative path inside the Downloads folder";

// GET url; once its head has arrived, file_path (relative to base) is created or emptied, then the
// body is written in pieces of at most 8192 bytes. Any HTTP status is saved. From a coroutine;
// the file work runs on the blocking pool, except the opening, which the head's arrival does.
asio::awaitable<Result<std::uint64_t, ApiError>> fetch_file_into(
    std::filesystem::path base, std::string url, std::string file_path,
    http::ClientSettings settings = web_client_settings());

// The text after the first "," decoded (base64_decode_lenient) and written in one piece into
// file_path (relative to base). Bad text fails before any file is opened. Blocking.
Result<std::uint64_t, ApiError> write_base64_file_into(const std::filesystem::path& base,
                                                       const std::string& base64,
                                                       const std::string& file_path);

}  // namespace kovraplus::command::general
