/*
 * Cuts a PEM bundle into certificate blocks line by line and has OpenSSL turn each one into DER. A
 * block is decoded as soon as its END line arrives, and the first failure ends the scan, so a
 * caller gets a complete list or an error.
 */
#include "api/certificates.h"

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>

#include "common/text.h"

namespace kovraplus::api {

namespace {

constexpr std::string_view BEGIN = "-----BEGIN CERTIFICATE-----";  // 27 characters
constexpr std::string_view END = "-----END CERTIFICATE-----";      // 25 characters
constexpr const char* LOAD_FAILED = "failed to load all cert";

Result<std::string> pem_to_der(const std::string& pem) {
  // The BIO reads `pem` in place without copying it, so the string must outlive it.
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
  if (!bio) return fail(LOAD_FAILED);
  std::unique_ptr<X509, decltype(&X509_free)> cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr),
                                                   &X509_free);
  if (!cert) return fail(LOAD_FAILED);
  // With no output buffer, i2d_X509 only measures. The second call writes, and advances the
  // pointer it is given, hence the separate `out`.
  int size = i2d_X509(cert.get(), nullptr);
  if (size <= 0) return fail(LOAD_FAILED);
  std::string der(static_cast<std::size_t>(size), '\0');
  auto* out = reinterpret_cast<unsigned char*>(der.data());
  if (i2d_X509(cert.get(), &out) != size) return fail(LOAD_FAILED);
  return der;
}

}  // namespace

Result<std::vector<Certificate>> load_pinned_certificates(std::string_view bundle) {
  std::vector<Certificate> out;
  std::string buffer;
  bool inside = false;
  std::size_t pos = 0;
  while (pos <= bundle.size()) {
    auto nl = bundle.find('\n', pos);
    std::string_view line = bundle.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    // Stepping past the end stops the loop after a last line without a newline: for "ab", pos
    // becomes 3 and 3 <= 2 fails.
    pos = nl == std::string_view::npos ? bundle.size() + 1 : nl + 1;
    if (line.starts_with(BEGIN)) {
      buffer.clear();
      inside = true;
    }
    if (!inside) continue;
    buffer.append(line);
    buffer += '\n';
    if (line.starts_with(END)) {
      if (!text::is_valid_utf8(buffer)) return fail(LOAD_FAILED);
      auto der = pem_to_der(buffer);
      if (!der) return fail(der.error());
      out.push_back(Certificate{.pem = buffer, .der = std::move(*der)});
      inside = false;
    }
  }
  return out;
}

}  // namespace kovraplus::api
