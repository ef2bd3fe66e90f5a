// A throw-away certificate authority, made in memory: a server certificate for the given host names,
// the intermediate that issued it, the root above that in its form cross-signed by an older root,
// and that older self-signed root. EC P-256 keys, so a chain takes milliseconds. For tests and the
// sandbox deployment only; the keys live as long as the returned texts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace kovraplus::pki {

struct Chain {
  std::string leaf_pem;
  std::string leaf_key_pem;      // the server certificate's private key, PKCS #8 PEM
  std::string intermediate_pem;  // issued the leaf
  std::string cross_root_pem;    // the current root's certificate, signed by the old root
  std::string old_root_pem;      // self-signed; the one trust anchor of the chain

  // leaf, intermediate, cross root, old root: four PEM blocks, LF line ends, nothing between.
  std::string bundle_pem() const;
  // What a TLS server presents: leaf, intermediate, cross root.
  std::string server_chain_pem() const;
};

// `label` starts every subject's common name ("<label> Old Root CA", "<label> Root CA",
// "<label> Intermediate CA", "<label> Server"). Each of `names` becomes a subjectAltName of the
// leaf: an IP address when it reads as IPv4 or IPv6, a DNS name otherwise. Any thread.
Result<Chain> make_chain(std::string_view label, const std::vector<std::string>& names);

}  // namespace kovraplus::pki
