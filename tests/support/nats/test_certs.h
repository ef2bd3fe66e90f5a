// A throw-away certificate authority and a server certificate it signed, generated in memory for
// TLS tests (EC P-256, valid for a day).
#pragma once

#include <string>
#include <vector>

namespace kovraplus::test {

struct TestCertificates {
  std::string ca_pem;
  std::string leaf_pem;
  std::string leaf_key_pem;
};

// `names` become the leaf's subject alternative names: IP addresses as IP entries, the rest as
// DNS names. Throws std::runtime_error when OpenSSL fails.
TestCertificates make_test_certificates(const std::string& label,
                                        const std::vector<std::string>& names);

}  // namespace kovraplus::test
