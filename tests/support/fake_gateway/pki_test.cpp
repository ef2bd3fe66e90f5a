// The throw-away PKI: the bundle's text shape, that OpenSSL accepts the chain up to the old root
// and nothing less, the extensions a verifier checks, and the command-line tool's files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "pki/pki.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using kovraplus::pki::Chain;
using kovraplus::pki::make_chain;

struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};
using Cert = std::unique_ptr<X509, X509Free>;

Cert parse(const std::string& pem) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())),
                                                &BIO_free);
  return Cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
}

std::vector<Cert> parse_all(const std::string& pem) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())),
                                                &BIO_free);
  std::vector<Cert> certs;
  while (X509* x = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) certs.emplace_back(x);
  return certs;
}

// Verifies `leaf` for TLS server use, with `anchors` trusted and `intermediates` offered by the
// peer. Returns the X509_V_* code and the length of the chain built.
std::pair<int, int> verify(X509* leaf, const std::vector<X509*>& anchors,
                           const std::vector<X509*>& intermediates) {
  std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), &X509_STORE_free);
  for (X509* anchor : anchors) X509_STORE_add_cert(store.get(), anchor);
  std::unique_ptr<STACK_OF(X509), void (*)(STACK_OF(X509)*)> untrusted(
      sk_X509_new_null(), [](STACK_OF(X509) * s) { sk_X509_free(s); });
  for (X509* x : intermediates) sk_X509_push(untrusted.get(), x);
  std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> ctx(X509_STORE_CTX_new(),
                                                                      &X509_STORE_CTX_free);
  X509_STORE_CTX_init(ctx.get(), store.get(), leaf, untrusted.get());
  X509_STORE_CTX_set_purpose(ctx.get(), X509_PURPOSE_SSL_SERVER);
  const int ok = X509_verify_cert(ctx.get());
  const int error = ok == 1 ? X509_V_OK : X509_STORE_CTX_get_error(ctx.get());
  STACK_OF(X509)* built = X509_STORE_CTX_get0_chain(ctx.get());
  return {error, built ? sk_X509_num(built) : 0};
}

bool is_critical(X509* cert, int nid) {
  const int at = X509_get_ext_by_NID(cert, nid, -1);
  return at >= 0 && X509_EXTENSION_get_critical(X509_get_ext(cert, at)) == 1;
}

std::string octets(const ASN1_OCTET_STRING* s) {
  return s ? std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(s)),
                         static_cast<std::size_t>(ASN1_STRING_length(s)))
           : std::string();
}

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const Chain& shared_chain() {
  static const Chain chain = make_chain("Kovraplus PKI Test", {"localhost", "127.0.0.1", "::1"}).value();
  return chain;
}

TEST(Pki, BundleIsFourCertificateBlocksWithLineFeedsOnly) {
  const Chain& chain = shared_chain();
  const std::string bundle = chain.bundle_pem();
  EXPECT_EQ(bundle, chain.leaf_pem + chain.intermediate_pem + chain.cross_root_pem + chain.old_root_pem);
  EXPECT_EQ(chain.server_chain_pem(), chain.leaf_pem + chain.intermediate_pem + chain.cross_root_pem);
  EXPECT_EQ(bundle.find('\r'), std::string::npos);
  ASSERT_FALSE(bundle.empty());
  EXPECT_EQ(bundle.back(), '\n');

  // Every line is a begin line, an end line, or base64 inside a block; nothing outside blocks.
  std::istringstream lines(bundle);
  std::string line;
  bool inside = false;
  int blocks = 0;
  while (std::getline(lines, line)) {
    if (line == "-----BEGIN CERTIFICATE-----") {
      EXPECT_FALSE(inside);
      inside = true;
    } else if (line == "-----END CERTIFICATE-----") {
      EXPECT_TRUE(inside);
      inside = false;
      ++blocks;
    } else {
      EXPECT_TRUE(inside) << "text outside a block: " << line;
      EXPECT_FALSE(line.empty());
      EXPECT_EQ(line.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
                std::string::npos);
    }
  }
  EXPECT_FALSE(inside);
  EXPECT_EQ(blocks, 4);
  EXPECT_EQ(parse_all(bundle).size(), 4u);
  EXPECT_THAT(chain.leaf_key_pem, ::testing::StartsWith("-----BEGIN PRIVATE KEY-----\n"));
}

TEST(Pki, ChainVerifiesUpToTheOldRootAndOnlyThere) {
  const Chain& chain = shared_chain();
  Cert leaf = parse(chain.leaf_pem), intermediate = parse(chain.intermediate_pem),
       cross = parse(chain.cross_root_pem), old_root = parse(chain.old_root_pem);
  ASSERT_TRUE(leaf && intermediate && cross && old_root);

  auto [ok, length] = verify(leaf.get(), {old_root.get()}, {intermediate.get(), cross.get()});
  EXPECT_EQ(ok, X509_V_OK) << X509_verify_cert_error_string(ok);
  EXPECT_EQ(length, 4);

  // Without the cross-signed root the path breaks; without the anchor nothing is trusted.
  EXPECT_NE(verify(leaf.get(), {old_root.get()}, {intermediate.get()}).first, X509_V_OK);
  EXPECT_NE(verify(leaf.get(), {}, {intermediate.get(), cross.get(), old_root.get()}).first, X509_V_OK);

  // Another chain's root does not vouch for this leaf.
  const Chain other = make_chain("Kovraplus PKI Other", {"localhost"}).value();
  Cert other_root = parse(other.old_root_pem);
  EXPECT_NE(verify(leaf.get(), {other_root.get()}, {intermediate.get(), cross.get()}).first, X509_V_OK);

  // The key belongs to the leaf.
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(
      BIO_new_mem_buf(chain.leaf_key_pem.data(), static_cast<int>(chain.leaf_key_pem.size())), &BIO_free);
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr), &EVP_PKEY_free);
  ASSERT_TRUE(key);
  EXPECT_EQ(X509_check_private_key(leaf.get(), key.get()), 1);
  EXPECT_NE(X509_check_private_key(intermediate.get(), key.get()), 1);
}

TEST(Pki, LeafNamesAreDnsAndIpAltNames) {
  Cert leaf = parse(shared_chain().leaf_pem);
  EXPECT_EQ(X509_check_host(leaf.get(), "localhost", 0, 0, nullptr), 1);
  EXPECT_EQ(X509_check_ip_asc(leaf.get(), "127.0.0.1", 0), 1);
  EXPECT_EQ(X509_check_ip_asc(leaf.get(), "::1", 0), 1);
  EXPECT_NE(X509_check_host(leaf.get(), "127.0.0.1", 0, 0, nullptr), 1)
      << "an address must not be a DNS name";
  EXPECT_NE(X509_check_host(leaf.get(), "example.com", 0, 0, nullptr), 1);
  EXPECT_NE(X509_check_ip_asc(leaf.get(), "127.0.0.2", 0), 1);

  EXPECT_FALSE(make_chain("Kovraplus PKI Test", {}).ok());
  EXPECT_FALSE(make_chain("Kovraplus PKI Test", {"localhost", ""}).ok());
}

TEST(Pki, ExtensionsValidityAndSerials) {
  const Chain& chain = shared_chain();
  Cert leaf = parse(chain.leaf_pem), intermediate = parse(chain.intermediate_pem),
       cross = parse(chain.cross_root_pem), old_root = parse(chain.old_root_pem);

  struct Case {
    X509* cert;
    X509* issuer;
    bool authority;
    const char* common_name;
  } cases[] = {{leaf.get(), intermediate.get(), false, "Kovraplus PKI Test Server"},
               {intermediate.get(), cross.get(), true, "Kovraplus PKI Test Intermediate CA"},
               {cross.get(), old_root.get(), true, "Kovraplus PKI Test Root CA"},
               {old_root.get(), old_root.get(), true, "Kovraplus PKI Test Old Root CA"}};
  const std::time_t now = std::time(nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.common_name);
    char cn[128] = {};
    X509_NAME_get_text_by_NID(X509_get_subject_name(c.cert), NID_commonName, cn, sizeof cn);
    EXPECT_STREQ(cn, c.common_name);
    EXPECT_EQ(X509_NAME_cmp(X509_get_issuer_name(c.cert), X509_get_subject_name(c.issuer)), 0);
    EXPECT_EQ(X509_get_version(c.cert), X509_VERSION_3);
    EXPECT_EQ(X509_check_ca(c.cert) != 0, c.authority);
    EXPECT_TRUE(is_critical(c.cert, NID_basic_constraints));
    EXPECT_TRUE(is_critical(c.cert, NID_key_usage));
    const uint32_t usage = X509_get_key_usage(c.cert);
    if (c.authority) {
      EXPECT_TRUE(usage & KU_KEY_CERT_SIGN);
    } else {
      EXPECT_TRUE(usage & KU_DIGITAL_SIGNATURE);
      EXPECT_FALSE(usage & KU_KEY_CERT_SIGN);
      EXPECT_TRUE(X509_get_extended_key_usage(c.cert) & XKU_SSL_SERVER);
    }
    const std::string subject_key = octets(X509_get0_subject_key_id(c.cert));
    EXPECT_FALSE(subject_key.empty());
    EXPECT_EQ(octets(X509_get0_authority_key_id(c.cert)), octets(X509_get0_subject_key_id(c.issuer)));

    // From an hour ago (give or take a minute) to ten years on.
    std::time_t at = now - 3600 + 60;
    EXPECT_LT(X509_cmp_time(X509_get0_notBefore(c.cert), &at), 0);
    at = now - 3600 - 60;
    EXPECT_GT(X509_cmp_time(X509_get0_notBefore(c.cert), &at), 0);
    at = now + 3650L * 24 * 3600;
    EXPECT_GT(X509_cmp_time(X509_get0_notAfter(c.cert), &at), 0);
    std::unique_ptr<BIGNUM, decltype(&BN_free)> serial(
        ASN1_INTEGER_to_BN(X509_get0_serialNumber(c.cert), nullptr), &BN_free);
    ASSERT_TRUE(serial);
    EXPECT_FALSE(BN_is_negative(serial.get()));
    EXPECT_GE(BN_num_bits(serial.get()), 64);
    EXPECT_LE(BN_num_bytes(serial.get()), 20);
  }
  // Serials are random: two chains share none.
  const Chain other = make_chain("Kovraplus PKI Test", {"localhost"}).value();
  EXPECT_NE(ASN1_INTEGER_cmp(X509_get0_serialNumber(leaf.get()),
                             X509_get0_serialNumber(parse(other.leaf_pem).get())),
            0);
  EXPECT_NE(ASN1_INTEGER_cmp(X509_get0_serialNumber(old_root.get()),
                             X509_get0_serialNumber(parse(other.old_root_pem).get())),
            0);
}

TEST(PkiTool, WritesTheFourFilesWithAPrivateKey) {
  kovraplus::test::TempDir dir;
  const fs::path out = dir.path() / "pki";
  const std::string command =
      std::string("'") + PKI_TOOL_PATH + "' '" + out.string() + "' 'Kovraplus Sandbox' localhost 127.0.0.1";
  ASSERT_EQ(std::system(command.c_str()), 0);

  const std::string bundle = read(out / "bundle.pem");
  const std::string leaf = read(out / "leaf.pem");
  const std::string server_chain = read(out / "server_chain.pem");
  const std::string key = read(out / "leaf.key");
  EXPECT_EQ(parse_all(bundle).size(), 4u);
  EXPECT_EQ(bundle.substr(0, leaf.size()), leaf);
  EXPECT_EQ(bundle.substr(0, server_chain.size()), server_chain);
  EXPECT_EQ(parse_all(server_chain).size(), 3u);
  EXPECT_THAT(key, ::testing::StartsWith("-----BEGIN PRIVATE KEY-----\n"));
  struct stat st {};
  ASSERT_EQ(::stat((out / "leaf.key").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  Cert leaf_cert = parse(leaf);
  EXPECT_EQ(X509_check_ip_asc(leaf_cert.get(), "127.0.0.1", 0), 1);

  // A second run replaces the key with a fresh one.
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_NE(read(out / "leaf.key"), key);

  const std::string no_names =
      std::string("'") + PKI_TOOL_PATH + "' '" + out.string() + "' label 2>/dev/null";
  EXPECT_NE(std::system(no_names.c_str()), 0);
}

}  // namespace
