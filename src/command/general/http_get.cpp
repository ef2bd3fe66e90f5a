/*
 * Performs one blocking HTTP GET with curl and returns the final answer's status, content type and
 * body. http_get points curl's callbacks at a Transfer on its own stack; header() follows the
 * header blocks and body() collects the data under a size limit. Blocks of interim answers and
 * followed redirects are passed over, so on_head sees only the answer that counts. Either callback
 * stops the transfer by returning 0, and the Transfer's flags then tell http_get why curl failed.
 */
#include "command/general/http_get.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <string_view>

#include "log/log.h"

namespace kovraplus::command::general {

namespace {

void global_init() {
  // curl_global_init must finish before a handle is made; call_once makes concurrent first callers
  // wait for it.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Only the line is lowered, so name must be given in lower case: "Location: /a" matches
// "location:".
bool iequals_prefix(std::string_view line, std::string_view name) {
  if (line.size() < name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char a = line[i], b = name[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

std::string_view trim_field(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

bool is_redirect_status(long code) {
  return code == 300 || code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
}

// State of one curl_easy_perform call. The limits and on_head are borrowed from http_get's
// arguments, and the block_ fields start afresh with each status line.
struct Transfer {
  CURL* curl = nullptr;
  const FetchLimits* limits = nullptr;
  const std::function<bool(std::uint16_t)>* on_head = nullptr;

  // The head being read: a block of header lines that ends with an empty line.
  bool block_has_location = false;
  std::optional<std::string> block_content_type;
  bool in_redirect = false;  // the body that follows belongs to a redirect that curl follows

  bool head_arrived = false;
  bool stopped_by_caller = false;
  bool too_large = false;
  FetchAnswer answer;

  // curl passes one header line per call and takes a result other than the line's size as an order
  // to abort. For a 302 with Location followed by a 200, the first block sets in_redirect, the
  // second status line clears it, and the second empty line fills in the answer.
  std::size_t header(std::string_view line) {
    if (line.starts_with("HTTP/")) {
      block_has_location = false;
      block_content_type.reset();
      in_redirect = false;
      return line.size();
    }
    if (line == "\r\n" || line == "\n") {
      long code = 0;
      curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
      if (code >= 100 && code < 200) return line.size();  // an interim answer; the real one follows
      // A redirect status without a Location gives curl nowhere to go, so it falls through and
      // counts as the final answer.
      if (is_redirect_status(code) && block_has_location) {
        in_redirect = true;
        return line.size();
      }
      // The first final head wins; a later empty line cannot call on_head again or change the
      // status.
      if (!head_arrived) {
        head_arrived = true;
        answer.status = static_cast<std::uint16_t>(code);
        answer.content_type = block_content_type;
        if (*on_head && !(*on_head)(answer.status)) {
          stopped_by_caller = true;
          return 0;
        }
      }
      return line.size();
    }
    if (iequals_prefix(line, "location:")) block_has_location = true;
    // The first Content-Type of a block is kept; 13 is the length of "content-type:".
    if (iequals_prefix(line, "content-type:") && !block_content_type) {
      block_content_type = std::string(trim_field(line.substr(13)));
    }
    return line.size();
  }

  std::size_t body(std::string_view data) {
    if (in_redirect) return data.size();
    // Tested before appending, so the body never exceeds the limit: with max_body 10 and 8 bytes
    // held, 2 more are accepted and 3 stop the transfer.
    if (answer.body.size() + data.size() > limits->max_body) {
      too_large = true;
      return 0;
    }
    answer.body.append(data);
    return data.size();
  }

  static std::size_t on_header(char* p, std::size_t size, std::size_t n, void* self) {
    return static_cast<Transfer*>(self)->header(std::string_view(p, size * n));
  }
  static std::size_t on_body(char* p, std::size_t size, std::size_t n, void* self) {
    return static_cast<Transfer*>(self)->body(std::string_view(p, size * n));
  }
};

}  // namespace

Result<FetchAnswer, FetchFailure> http_get(const std::string& url, const FetchLimits& limits,
                                           const std::function<bool(std::uint16_t)>& on_head) {
  global_init();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) return fail(FetchFailure{.detail = "the HTTP client cannot be built"});
  Transfer t;
  t.curl = curl.get();
  t.limits = &limits;
  t.on_head = &on_head;

  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  // Only the web: file:, ftp: and the rest are refused, for the first address and every redirect.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, limits.max_redirects);
  // This limit covers the whole transfer, body included; the next one covers only the connection
  // phase.
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.timeout.count()));
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect_timeout.count()));
  // Keeps curl from using signals for its timeouts, which would be unsound in a program with
  // several threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Transfer::on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  // Zeroed so that the test of error[0] below works when curl writes no detail.
  char error[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);

  CURLcode rc = curl_easy_perform(c);
  if (rc != CURLE_OK) {
    FetchFailure f;
    f.timed_out = rc == CURLE_OPERATION_TIMEDOUT;
    f.head_arrived = t.head_arrived;
    f.stopped_by_caller = t.stopped_by_caller;
    // For an oversized body curl knows only that the callback refused data, so the limit is named
    // here instead.
    f.detail = t.too_large
                   ? "the answer is larger than " + std::to_string(limits.max_body) + " bytes"
                   : std::string(curl_easy_strerror(rc)) + (error[0] ? std::string(": ") + error : "");
    return fail(std::move(f));
  }
  if (!t.head_arrived) {
    // A transfer without any head of its own (HTTP/0.9 is refused by curl, so this is rare).
    long code = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
    t.answer.status = static_cast<std::uint16_t>(code);
  }
  // A member is not moved implicitly on return; without std::move the body would be copied.
  return std::move(t.answer);
}

ApiError transport_error_to_api_error(const FetchFailure& failure) {
  log::get("kovraplus::command::general").debug("fetch failed: {}", failure.detail);
  if (failure.timed_out) return ApiError{.message = "The request timed out. Please try again."};
  // 200 has no case in status_error_message and so selects its general text; the detail goes to
  // the log only.
  return ApiError{.message = status_error_message(200)};
}

}  // namespace kovraplus::command::general
