/*
 * Performs one blocking request on a curl handle of its own and gathers the outcome in an
 * HttpsReply. The body grows through a callback during the transfer; the status, content type or
 * error text are filled in once it has ended. Calls share nothing but curl's one-time global
 * set-up.
 */
#include "https_client.h"

#include <curl/curl.h>

#include "support/timing.h"

namespace kovraplus::test {
namespace {

// Bodies of several megabytes pass through the sandbox's AddressSanitizer build: on a loaded
// machine they take seconds.
constexpr std::chrono::seconds TIMEOUT{30};

size_t on_body(char* data, size_t size, size_t n, void* user) {
  // Curl takes any count other than the one it passed in as a failed write and ends the transfer.
  static_cast<std::string*>(user)->append(data, size * n);
  return size * n;
}

}  // namespace

HttpsReply https_fetch(const HttpsRequest& request) {
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  HttpsReply reply;
  CURL* curl = ready ? curl_easy_init() : nullptr;
  if (!curl) {
    reply.error = "curl unavailable";
    return reply;
  }
  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(scaled(TIMEOUT).count()));
  curl_easy_setopt(curl, CURLOPT_PROXY, "");
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  curl_blob roots{const_cast<char*>(request.roots_pem.data()), request.roots_pem.size(), CURL_BLOB_COPY};
  curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &roots);
  // Drops curl's default certificate directory, which could otherwise add roots beside the given
  // ones.
  curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
  curl_slist* headers = nullptr;
  for (const auto& h : request.headers) headers = curl_slist_append(headers, h.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  if (request.method != "GET") {
    // Curl keeps this pointer without copying, so the request must outlive the transfer; the
    // explicit size lets a body hold zero bytes.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  }
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
  const CURLcode code = curl_easy_perform(curl);
  reply.transferred = code == CURLE_OK;
  if (!reply.transferred) reply.error = curl_easy_strerror(code);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
  char* type = nullptr;
  // The text belongs to the handle, so it is copied before the clean-up.
  if (curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type) reply.content_type = type;
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return reply;
}

}  // namespace kovraplus::test
