#include "api/http.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "api/certificates.h"
#include "api/public_roots.h"
#include "common/cloexec.h"
#include "common/text.h"
#include "log/log.h"
#include "platform/read_file.h"
#include "runtime/detail/unique_task.h"
#include "runtime/shutdown_steps.h"

namespace kovraplus::api::http {

struct TrustMaterial {
  std::vector<X509*> pinned;
  // The pinned policies' CA list, built once with the client and handed to each connection's
  // TLS context: curl then neither parses a CA list per connection nor puts one in its CA cache,
  // which every transfer naming the same file shares and which the pinned certificates would
  // otherwise reach. pinned_only: the built-in certificates; pinned_and_public: the public roots
  // and the built-in certificates.
  X509_STORE* store = nullptr;
  std::string roots_file;  // system
  ~TrustMaterial() {
    for (X509* c : pinned) X509_free(c);
    if (store) X509_STORE_free(store);
  }
};

namespace {

// A roots file of the deployment's (tests name their own) is read at most this far.
constexpr std::size_t ROOTS_FILE_LIMIT = 4 * 1024 * 1024;

spdlog::logger& transport_log() {
  return log::get("kovraplus::http::transport");
}

std::string_view trim_header_line(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

// ---------------------------------------------------------------- TLS hooks

// The chain must validate against the CA list and contain one of the built-in certificates.
int verify_contains_pinned(X509_STORE_CTX* store_ctx, void* arg) {
  auto* trust = static_cast<const TrustMaterial*>(arg);
  if (X509_verify_cert(store_ctx) != 1) return 0;
  STACK_OF(X509)* chain = X509_STORE_CTX_get0_chain(store_ctx);
  for (int i = 0; chain && i < sk_X509_num(chain); ++i) {
    X509* link = sk_X509_value(chain, i);
    for (X509* pinned : trust->pinned) {
      if (X509_cmp(link, pinned) == 0) return 1;
    }
  }
  X509_STORE_CTX_set_error(store_ctx, X509_V_ERR_CERT_UNTRUSTED);
  return 0;
}

// The client's own store replaces whatever curl set up, so nothing else is trusted.
CURLcode ssl_ctx_use_store(CURL*, void* ssl_ctx, void* arg) {
  auto* trust = static_cast<const TrustMaterial*>(arg);
  SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(ssl_ctx), trust->store);
  return CURLE_OK;
}

CURLcode ssl_ctx_pinned_only(CURL* easy, void* ssl_ctx, void* arg) {
  ssl_ctx_use_store(easy, ssl_ctx, arg);
  SSL_CTX_set_cert_verify_callback(static_cast<SSL_CTX*>(ssl_ctx), verify_contains_pinned, arg);
  return CURLE_OK;
}

// Every certificate of a PEM text into the store; false when one block cannot be read.
bool add_pem_certificates(X509_STORE* store, std::string_view pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (!bio) return false;
  bool ok = true;
  while (true) {
    X509* x = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    if (!x) {
      // The end of the text, or a block that is not a certificate.
      const unsigned long e = ERR_peek_last_error();
      if (e != 0 && !(ERR_GET_LIB(e) == ERR_LIB_PEM && ERR_GET_REASON(e) == PEM_R_NO_START_LINE)) ok = false;
      ERR_clear_error();
      break;
    }
    X509_STORE_add_cert(store, x);  // a duplicate is no failure
    X509_free(x);
  }
  BIO_free(bio);
  return ok;
}

// curl opens its sockets without close-on-exec; ours are never handed to child processes.
curl_socket_t open_socket(void*, curlsocktype, curl_sockaddr* address) {
  return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

// ---------------------------------------------------------------- one transfer

struct Transfer {
  CURL* easy = nullptr;
  curl_slist* header_list = nullptr;
  std::shared_ptr<const TrustMaterial> trust;  // kept alive for the TLS hooks
  Body request_body;
  std::size_t max_body = 0;
  bool following = false;
  std::function<bool(const Response&)> on_head;
  std::function<void(std::size_t)> on_body_chunk;

  Response response;
  bool head_final = false;   // the final answer's head is complete
  bool in_head = false;
  bool too_large = false;
  char error_text[CURL_ERROR_SIZE] = {};

  Result<Response, TransportError>* outcome = nullptr;  // in the awaiting coroutine's frame
  runtime::detail::UniqueTask resume;

  ~Transfer() {
    if (easy) curl_easy_cleanup(easy);
    if (header_list) curl_slist_free_all(header_list);
  }
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    // A new answer: a redirect's or an interim one's head is replaced by the next.
    t->response.headers.clear();
    t->head_final = false;
    t->in_head = true;
    auto sp = line.find(' ');
    unsigned code = 0;
    for (std::size_t i = sp == std::string_view::npos ? line.size() : sp + 1; i < line.size(); ++i) {
      if (line[i] < '0' || line[i] > '9') break;
      code = code * 10 + static_cast<unsigned>(line[i] - '0');
    }
    t->response.status = static_cast<std::uint16_t>(code);
    return line.size();
  }
  if (trim_header_line(line).empty()) {
    if (t->in_head) {
      t->in_head = false;
      std::uint16_t s = t->response.status;
      bool interim = s >= 100 && s < 200;
      bool redirected = t->following && s >= 300 && s < 400 && t->response.header("location");
      t->head_final = !interim && !redirected;
      // A body of known length is read into one buffer, not a string that doubles and copies itself
      // as it grows (and keeps the slack while the answer is decoded).
      if (t->head_final) t->response.body.reserve(std::min(t->response.content_length().value_or(0), t->max_body));
      if (t->head_final && t->on_head) {
        // Once: trailers after a chunked body never start a new head.
        auto on_head = std::exchange(t->on_head, nullptr);
        bool go_on = false;
        try {
          go_on = on_head(t->response);
        } catch (...) {
          transport_log().error("a head callback failed; the transfer stops");
        }
        if (!go_on) return 0;
      }
    }
    return line.size();
  }
  auto colon = line.find(':');
  if (colon != std::string_view::npos) {
    std::string name(trim_header_line(line.substr(0, colon)));
    for (char& c : name) c = text::ascii_lower(c);
    t->response.headers.emplace_back(std::move(name), std::string(trim_header_line(line.substr(colon + 1))));
  }
  return line.size();
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::size_t n = size * count;
  if (t->response.body.size() + n > t->max_body) {
    t->too_large = true;
    return 0;
  }
  t->response.body.append(data, n);
  if (t->on_body_chunk) t->on_body_chunk(n);
  return n;
}

FailureKind kind_of(CURLcode code) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return FailureKind::timeout;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      return FailureKind::invalid_url;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
      return FailureKind::connect;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
      return FailureKind::tls;
    case CURLE_TOO_MANY_REDIRECTS:
      return FailureKind::too_many_redirects;
    default:
      return FailureKind::other;
  }
}

TransportError failure_of(Transfer& t, CURLcode code) {
  if (t.too_large) return TransportError{.kind = FailureKind::too_large, .text = "the answer is too large"};
  std::string text = curl_easy_strerror(code);
  if (t.error_text[0] != '\0') {
    text += ": ";
    text += t.error_text;
  }
  return TransportError{.kind = kind_of(code), .text = std::move(text)};
}

void finish(Transfer& t, CURLcode code) {
  char* url = nullptr;
  if (curl_easy_getinfo(t.easy, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url) t.response.url = url;
  if (code == CURLE_OK) {
    long status = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    t.response.status = static_cast<std::uint16_t>(status);
    *t.outcome = std::move(t.response);
  } else if (t.head_final) {
    t.response.body_error = failure_of(t, code);
    *t.outcome = std::move(t.response);
  } else {
    *t.outcome = fail(failure_of(t, code));
  }
  transport_log().debug("{} finished: {}", t.response.url, curl_easy_strerror(code));
}

// ---------------------------------------------------------------- the multi thread

class Driver {
 public:
  static Driver& instance() {
    // Never destroyed: the multi handle outlives every runtime; its thread is stopped by the
    // runtime's shutdown and started again by the next transfer.
    static Driver* driver = [] {
      auto* d = new Driver();
      runtime::add_shutdown_step([d] { d->stop(); });
      return d;
    }();
    return *driver;
  }

  void submit(std::unique_ptr<Transfer> t) {
    {
      std::lock_guard lock(mutex_);
      incoming_.push_back(std::move(t));
      if (!thread_.joinable()) {
        stopping_ = false;
        thread_ = std::thread([this] { loop(); });
      }
    }
    curl_multi_wakeup(multi_);
  }

 private:
  Driver() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    // curl makes its wake-up pair without close-on-exec and offers no way to ask otherwise; the
    // descriptors the multi handle opened are found by what is new.
    auto before = open_descriptors(true);
    multi_ = curl_multi_init();
    for (int fd : open_descriptors(true)) {
      if (std::find(before.begin(), before.end(), fd) != before.end()) continue;
      int flags = ::fcntl(fd, F_GETFD);
      if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
  }

  // Called once the runtime's threads are joined: the multi thread ends, and every transfer it
  // still had is failed and handed back to its (stopped) executor, whose destruction then destroys
  // the waiting task. A completion handed over from this thread while the runtime is destroyed,
  // or a transfer's TLS state touched while the program's statics go, cannot happen after it.
  void stop() {
    std::thread thread;
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      thread.swap(thread_);
    }
    if (!thread.joinable()) return;
    curl_multi_wakeup(multi_);
    thread.join();
    std::deque<std::unique_ptr<Transfer>> fresh;
    {
      std::lock_guard lock(mutex_);
      fresh.swap(incoming_);
    }
    for (auto& t : running_) {
      curl_multi_remove_handle(multi_, t->easy);
      fresh.push_back(std::move(t));
    }
    running_.clear();
    for (auto& t : fresh) {
      finish(*t, CURLE_ABORTED_BY_CALLBACK);
      complete(std::move(t));
    }
  }

  void loop() {
    for (;;) {
      std::deque<std::unique_ptr<Transfer>> fresh;
      {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        fresh.swap(incoming_);
      }
      for (auto& t : fresh) {
        CURL* easy = t->easy;
        curl_easy_setopt(easy, CURLOPT_PRIVATE, t.get());
        if (curl_multi_add_handle(multi_, easy) != CURLM_OK) {
          finish(*t, CURLE_FAILED_INIT);
          complete(std::move(t));
          continue;
        }
        running_.push_back(std::move(t));
      }
      int still_running = 0;
      curl_multi_perform(multi_, &still_running);
      int queued = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi_, &queued)) {
        if (msg->msg != CURLMSG_DONE) continue;
        CURL* easy = msg->easy_handle;
        CURLcode code = msg->data.result;
        curl_multi_remove_handle(multi_, easy);
        for (auto it = running_.begin(); it != running_.end(); ++it) {
          if ((*it)->easy != easy) continue;
          auto t = std::move(*it);
          running_.erase(it);
          finish(*t, code);
          complete(std::move(t));
          break;
        }
      }
      curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
    }
  }

  static void complete(std::unique_ptr<Transfer> t) {
    auto resume = std::move(t->resume);
    t.reset();  // the easy handle goes before the coroutine runs on
    resume();
  }

  CURLM* multi_ = nullptr;
  std::mutex mutex_;
  std::thread thread_;   // started by the first transfer after each stop
  bool stopping_ = false;
  std::deque<std::unique_ptr<Transfer>> incoming_;
  std::vector<std::unique_ptr<Transfer>> running_;  // the multi thread's own
};

void add_header(curl_slist*& list, std::string_view name, std::string_view value, bool title) {
  std::string line = title ? title_case(name) : std::string(name);
  // "Name;" is curl's way of sending a header with an empty value.
  if (value.empty()) {
    line += ';';
  } else {
    line += ": ";
    line += value;
  }
  list = curl_slist_append(list, line.c_str());
}

bool has_header(const Headers& headers, std::string_view name) {
  for (const auto& [n, v] : headers) {
    if (text::iequals_ascii(n, name)) return true;
  }
  return false;
}

// How curl is told the method: its own GET, HEAD and POST, or the token as a custom request.
enum class MethodForm { get, head, post, custom };

MethodForm method_form(const std::variant<Method, std::string>& method) {
  if (const auto* own = std::get_if<Method>(&method)) {
    if (*own == Method::get) return MethodForm::get;
    if (*own == Method::post) return MethodForm::post;
    return MethodForm::custom;
  }
  const std::string& token = std::get<std::string>(method);
  if (token == "GET") return MethodForm::get;
  if (token == "HEAD") return MethodForm::head;
  if (token == "POST") return MethodForm::post;
  return MethodForm::custom;
}

const char* method_token(const std::variant<Method, std::string>& method) {
  if (const auto* own = std::get_if<Method>(&method)) return method_name(*own).data();
  return std::get<std::string>(method).c_str();
}

Result<std::unique_ptr<Transfer>, TransportError> prepare(const Client& client, Request& request) {
  auto t = std::make_unique<Transfer>();
  t->easy = curl_easy_init();
  if (!t->easy) return fail(TransportError{.kind = FailureKind::build, .text = "could not create a transfer"});
  const ClientSettings& s = client.settings;
  CURL* e = t->easy;
  t->trust = client.trust;
  t->max_body = s.max_body;
  t->following = s.max_redirects != 0;

  curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, open_socket);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->error_text);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, s.https_only ? "https" : "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, s.https_only ? "https" : "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, s.max_redirects != 0 ? 1L : 0L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, s.max_redirects);
  if (s.http1_only) curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  if (s.tls12_minimum) curl_easy_setopt(e, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  if (!s.reuse_connections) {
    curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
  }
  if (s.decode_content) curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
  auto timeout = request.timeout ? request.timeout : s.timeout;
  if (timeout) curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<long long>(1, timeout->count())));
  if (s.connect_timeout) {
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(std::max<long long>(1, s.connect_timeout->count())));
  }
  t->on_head = std::move(request.on_head);
  t->on_body_chunk = std::move(request.on_body_chunk);

  switch (s.trust) {
    case Trust::pinned_only:
    case Trust::pinned_and_public:
      curl_easy_setopt(e, CURLOPT_CAINFO, nullptr);
      curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
      curl_easy_setopt(e, CURLOPT_CA_CACHE_TIMEOUT, 0L);
      curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION,
                       s.trust == Trust::pinned_only ? ssl_ctx_pinned_only : ssl_ctx_use_store);
      curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, const_cast<TrustMaterial*>(client.trust.get()));
      break;
    case Trust::system:
      if (client.trust && !client.trust->roots_file.empty()) {
        curl_easy_setopt(e, CURLOPT_CAINFO, client.trust->roots_file.c_str());
        curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
      }
      break;
  }

  for (const auto& [name, value] : request.headers) add_header(t->header_list, name, value, s.title_case_headers);
  // curl's own additions that the caller did not ask for.
  t->header_list = curl_slist_append(t->header_list, "Expect:");
  if (request.body && !has_header(request.headers, "content-type")) {
    t->header_list = curl_slist_append(t->header_list, "Content-Type:");
  }
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->header_list);

  const MethodForm form = method_form(request.method);
  const char* token = method_token(request.method);
  if (request.body) {
    t->request_body = std::move(request.body);
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, t->request_body->data());
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->request_body->size()));
    if (form != MethodForm::post) curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, token);
  } else if (form == MethodForm::get) {
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  } else if (form == MethodForm::head) {
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, token);
  }
  return t;
}

bool valid_method(std::string_view method) {
  if (method.empty()) return false;
  for (char c : method) {
    bool token = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
    if (!token) return false;
  }
  return true;
}

bool valid_field(std::string_view text) {
  for (unsigned char c : text) {
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> Response::header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    if (text::iequals_ascii(n, name)) return v;
  }
  return std::nullopt;
}

std::vector<std::string> Response::header_values(std::string_view name) const {
  std::vector<std::string> out;
  for (const auto& [n, v] : headers) {
    if (text::iequals_ascii(n, name)) out.push_back(v);
  }
  return out;
}

std::optional<std::size_t> Response::content_length() const {
  std::optional<std::string> length = header("content-length");
  if (!length) return std::nullopt;
  std::size_t n = 0;
  auto [end, ec] = std::from_chars(length->data(), length->data() + length->size(), n);
  if (ec != std::errc{} || end != length->data() + length->size()) return std::nullopt;
  return n;
}

std::string title_case(std::string_view name) {
  std::string out(name);
  bool upper = true;
  for (char& c : out) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    upper = c == '-';
  }
  return out;
}

Result<Client, TransportError> build_client(ClientSettings settings, std::string_view pinned_pem,
                                            std::string roots_file) {
  Client client{.settings = settings, .trust = nullptr};
  if (settings.trust == Trust::system && roots_file.empty()) return client;
  auto trust = std::make_shared<TrustMaterial>();
  if (settings.trust != Trust::system) {
    auto certs = load_pinned_certificates(pinned_pem);
    if (!certs) return fail(TransportError{.kind = FailureKind::build, .text = certs.error().message});
    trust->store = X509_STORE_new();
    if (!trust->store) return fail(TransportError{.kind = FailureKind::build, .text = "failed to load all cert"});
    for (const auto& c : *certs) {
      const auto* p = reinterpret_cast<const unsigned char*>(c.der.data());
      X509* x = d2i_X509(nullptr, &p, static_cast<long>(c.der.size()));
      if (!x) return fail(TransportError{.kind = FailureKind::build, .text = "failed to load all cert"});
      trust->pinned.push_back(x);
      X509_STORE_add_cert(trust->store, x);
    }
    if (trust->pinned.empty()) {
      return fail(TransportError{.kind = FailureKind::build, .text = "failed to load all cert"});
    }
  }
  if (settings.trust == Trust::pinned_and_public) {
    // The built-in public roots, not the machine's store, unless the deployment names a file.
    std::string pem;
    if (roots_file.empty()) {
      pem = std::string(public_root_certificates());
    } else {
      auto read = platform::read_bounded_file(roots_file, ROOTS_FILE_LIMIT);
      if (!read) {
        return fail(TransportError{.kind = FailureKind::build,
                                   .text = "cannot read the public root certificates: " + read.error().message});
      }
      pem = std::move(*read);
    }
    if (!add_pem_certificates(trust->store, pem)) {
      return fail(TransportError{.kind = FailureKind::build, .text = "cannot read the public root certificates"});
    }
  } else {
    trust->roots_file = std::move(roots_file);
  }
  client.trust = std::move(trust);
  return client;
}

asio::awaitable<Result<Response, TransportError>> send(const Client& client, Request request) {
  if (const auto* token = std::get_if<std::string>(&request.method); token && !valid_method(*token)) {
    co_return fail(TransportError{.kind = FailureKind::build, .text = "invalid HTTP method"});
  }
  for (const auto& [name, value] : request.headers) {
    if (!valid_field(name) || !valid_field(value) || name.empty()) {
      co_return fail(TransportError{.kind = FailureKind::build, .text = "invalid header value: " + name});
    }
  }
  auto prepared = prepare(client, request);
  if (!prepared) co_return fail(prepared.error());
  Result<Response, TransportError> outcome = fail(TransportError{.text = "the transfer was dropped"});
  std::unique_ptr<Transfer> transfer = std::move(*prepared);
  transfer->outcome = &outcome;
  co_await asio::async_initiate<const asio::use_awaitable_t<>&, void()>(
      [&transfer](auto handler) {
        auto work = asio::make_work_guard(asio::get_associated_executor(handler));
        transfer->resume = [handler = std::move(handler), work = std::move(work)]() mutable {
          asio::post(std::move(handler));
        };
        Driver::instance().submit(std::move(transfer));
      },
      asio::use_awaitable);
  co_return outcome;
}

}  // namespace kovraplus::api::http
