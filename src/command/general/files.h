// The file-writing fetches, as blocking routines the command bodies run on the blocking pool.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "command/api_answer.h"
#include "command/general/http_get.h"
#include "common/result.h"

namespace kovraplus::command::general {

using api::ApiError;
using api::io_error_to_api_error;
using api::status_error_message;

// The one message of a file name that would leave its folder.
inline constexpr const char* OUTSIDE_DOWNLOADS =
    "The file path must be a relative path inside the Downloads folder";

// GET url; once its head has arrived, file_path (relative to base) is created or emptied, then the
// body is written in pieces of at most 8192 bytes. Any HTTP status is saved.
Result<std::uint64_t, ApiError> fetch_file_into(const std::filesystem::path& base, const std::string& url,
                                                const std::string& file_path, const FetchLimits& limits = {});

// The text after the first "," decoded (base64_decode_lenient) and written in one piece into
// file_path (relative to base). Bad text fails before any file is opened.
Result<std::uint64_t, ApiError> write_base64_file_into(const std::filesystem::path& base,
                                                       const std::string& base64,
                                                       const std::string& file_path);

}  // namespace kovraplus::command::general
