// A blocking libcurl client for the sandbox tests: one request, the given roots only, no proxy.
#pragma once

#include <string>
#include <vector>

namespace kovraplus::test {

struct HttpsRequest {
  std::string method = "GET";
  std::string url;
  std::string roots_pem;  // the only trust anchors
  std::vector<std::string> headers;
  std::string body;
};

struct HttpsReply {
  bool transferred = false;  // false: no answer (connection, TLS or time-out)
  std::string error;         // curl's text when not transferred
  long status = 0;
  std::string content_type;
  std::string body;
};

HttpsReply https_fetch(const HttpsRequest& request);

}  // namespace kovraplus::test
