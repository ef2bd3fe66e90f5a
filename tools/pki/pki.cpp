/*
 * Builds a four-certificate chain with OpenSSL and returns it as PEM text. Fresh EC keys are made
 * for each certificate, and one routine issues them all from the top down, since each signature
 * needs the key and the certificate of the level above. OpenSSL objects are held by owning
 * pointers, so an early return frees them. Failures travel back as results that carry the oldest
 * queued OpenSSL error, and the public entry point clears the thread's error queue on the way out.
 */
#include "pki/pki.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <utility>

namespace kovraplus::pki {
namespace {

// Turns an OpenSSL free function, given as a template argument, into a stateless deleter for
// unique_ptr.
template <auto Free>
struct Deleter {
  template <class T>
  void operator()(T* p) const {
    Free(p);
  }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, Deleter<X509_free>>;
using Bio = std::unique_ptr<BIO, Deleter<BIO_free>>;
using Bignum = std::unique_ptr<BIGNUM, Deleter<BN_free>>;
using Names = std::unique_ptr<GENERAL_NAMES, Deleter<GENERAL_NAMES_free>>;
using Extension = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION_free>>;

// Starting an hour in the past lets a peer whose clock runs somewhat behind accept a certificate
// made just now.
constexpr long VALID_BEFORE_NOW_SECS = 3600;
constexpr int VALID_DAYS = 3653;  // ten years, leap days included
constexpr int SERIAL_BITS = 127;  // positive and well under the 20-octet limit

// The text of the oldest queued OpenSSL error, with what we were doing; clears the queue.
Unexpected<Error> openssl_failure(std::string_view what) {
  std::string text(what);
  if (const unsigned long code = ERR_get_error(); code != 0) {
    char buffer[256];
    ERR_error_string_n(code, buffer, sizeof buffer);
    text += ": ";
    text += buffer;
  }
  ERR_clear_error();
  return fail(std::move(text));
}

Result<Key> make_key() {
  Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  if (!key) return openssl_failure("EC key generation failed");
  return key;
}

Result<std::string> bio_text(BIO* bio) {
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  // The pointer leads into the BIO's own buffer, so the text is copied below before the caller
  // frees the BIO.
  if (size < 0 || data == nullptr) return openssl_failure("reading the PEM buffer failed");
  return std::string(data, static_cast<std::size_t>(size));
}

Result<std::string> cert_pem(X509* cert) {
  Bio bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_X509(bio.get(), cert) != 1)
    return openssl_failure("writing a certificate failed");
  return bio_text(bio.get());
}

// Neither cipher nor passphrase is given, so the key comes out unencrypted; whoever stores the
// text has to restrict access to it.
Result<std::string> key_pem(EVP_PKEY* key) {
  Bio bio(BIO_new(BIO_s_mem()));
  // PEM_write_bio_PrivateKey writes the PKCS #8 form ("BEGIN PRIVATE KEY").
  if (!bio || PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    return openssl_failure("writing the private key failed");
  }
  return bio_text(bio.get());
}

// The context supplies the certificates from which some values are derived: "hash" reads the
// subject's public key and "keyid" the issuer's key identifier. X509_add_ext stores a copy, so ext
// is still freed here.
Result<Unit> add_extension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  Extension ext(X509V3_EXT_nconf_nid(nullptr, &ctx, nid, value));
  if (!ext || X509_add_ext(cert, ext.get(), -1) != 1) {
    return openssl_failure(std::string("adding extension ") + OBJ_nid2sn(nid) + " failed");
  }
  return {};
}

// The list owns the entries pushed into it. An empty name fails the whole certificate instead of
// being skipped.
Result<Unit> add_alt_names(X509* cert, const std::vector<std::string>& names) {
  Names gens(sk_GENERAL_NAME_new_null());
  if (!gens) return openssl_failure("allocating subjectAltName failed");
  for (const std::string& name : names) {
    if (name.empty()) return fail("an empty subjectAltName was given");
    GENERAL_NAME* gen = nullptr;
    if (ASN1_OCTET_STRING* ip = a2i_IPADDRESS(name.c_str())) {
      gen = GENERAL_NAME_new();
      // GENERAL_NAME_set0_value hands ip over to gen, so it is freed directly only when there is
      // no gen to take it.
      if (gen)
        GENERAL_NAME_set0_value(gen, GEN_IPADD, ip);
      else
        ASN1_OCTET_STRING_free(ip);
    } else {
      ERR_clear_error();  // not an address: a DNS name
      ASN1_IA5STRING* dns = ASN1_IA5STRING_new();
      if (dns && ASN1_STRING_set(dns, name.data(), static_cast<int>(name.size())) == 1) {
        gen = GENERAL_NAME_new();
        if (gen) GENERAL_NAME_set0_value(gen, GEN_DNS, dns);
      }
      // Without gen the string still belongs here; freeing null is harmless if its own allocation
      // had failed.
      if (!gen) ASN1_IA5STRING_free(dns);
    }
    if (!gen) return openssl_failure("building subjectAltName " + name + " failed");
    // Until the push succeeds the list does not own gen, so a failure must free it here.
    if (sk_GENERAL_NAME_push(gens.get(), gen) <= 0) {
      GENERAL_NAME_free(gen);
      return openssl_failure("building subjectAltName failed");
    }
  }
  // Encodes the list into the certificate and leaves the list itself to its owning pointer.
  if (X509_add1_ext_i2d(cert, NID_subject_alt_name, gens.get(), 0, X509V3_ADD_DEFAULT) != 1) {
    return openssl_failure("adding subjectAltName failed");
  }
  return {};
}

struct Issued {
  Cert cert;
  Key key;
};

enum class Kind { Authority, Server };

// A certificate for `key` named `common_name`, signed by `issuer_key`. `issuer` is null for a
// self-signed certificate.
Result<Cert> issue(const std::string& common_name, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuer_key,
                   Kind kind, const std::vector<std::string>& names) {
  Cert cert(X509_new());
  if (!cert || X509_set_version(cert.get(), X509_VERSION_3) != 1) return openssl_failure("X509_new failed");

  Bignum serial(BN_new());
  // With the top bit set the number has exactly 127 bits: it is never zero, and it encodes in 16
  // octets with the sign bit clear.
  if (!serial || BN_rand(serial.get(), SERIAL_BITS, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ANY) != 1 ||
      !BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get()))) {
    return openssl_failure("making a serial number failed");
  }
  // Both ends are offsets from the current time: notBefore in seconds, notAfter in days.
  if (!X509_gmtime_adj(X509_getm_notBefore(cert.get()), -VALID_BEFORE_NOW_SECS) ||
      !X509_time_adj_ex(X509_getm_notAfter(cert.get()), VALID_DAYS, 0, nullptr)) {
    return openssl_failure("setting the validity failed");
  }

  X509_NAME* subject = X509_get_subject_name(cert.get());
  if (X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
                                 reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1,
                                 0) != 1) {
    return openssl_failure("subject name " + common_name + " rejected");
  }
  // A self-signed certificate is its own signer. Its subject must therefore be filled in before
  // the issuer name is copied from it.
  X509* signer = issuer ? issuer : cert.get();
  if (X509_set_issuer_name(cert.get(), X509_get_subject_name(signer)) != 1 ||
      X509_set_pubkey(cert.get(), key) != 1) {
    return openssl_failure("setting issuer or key failed");
  }

  // The subject key identifier comes before the authority key identifier: a self-signed
  // certificate takes the latter from the former.
  struct Ext {
    int nid;
    const char* value;
  };
  // An authority may sign certificates and revocation lists but gets no server usage; the leaf may
  // sign handshakes as a TLS server but cannot issue.
  const std::vector<Ext> extensions = kind == Kind::Authority
                                          ? std::vector<Ext>{{NID_basic_constraints, "critical,CA:TRUE"},
                                                             {NID_key_usage, "critical,keyCertSign,cRLSign"}}
                                          : std::vector<Ext>{{NID_basic_constraints, "critical,CA:FALSE"},
                                                             {NID_key_usage, "critical,digitalSignature"},
                                                             {NID_ext_key_usage, "serverAuth"}};
  for (const Ext& ext : extensions) {
    if (auto r = add_extension(cert.get(), signer, ext.nid, ext.value); !r) return fail(std::move(r).error());
  }
  if (kind == Kind::Server) {
    if (auto r = add_alt_names(cert.get(), names); !r) return fail(std::move(r).error());
  }
  for (const Ext& ext :
       {Ext{NID_subject_key_identifier, "hash"}, Ext{NID_authority_key_identifier, "keyid:always"}}) {
    if (auto r = add_extension(cert.get(), signer, ext.nid, ext.value); !r) return fail(std::move(r).error());
  }

  // Signing comes last, because the signature covers every field and extension set above; a later
  // change would make it invalid.
  if (X509_sign(cert.get(), issuer_key, EVP_sha256()) <= 0) return openssl_failure("signing failed");
  return cert;
}

// The old root signs itself and the current root, the current root signs the intermediate, and the
// intermediate signs the leaf. Only the leaf's key is written out; the authorities' keys are freed
// on return, so nothing more can be issued under this chain.
Result<Chain> build(std::string_view label, const std::vector<std::string>& names) {
  if (names.empty()) return fail("a server certificate needs at least one name");
  const std::string prefix(label);

  auto old_root_key = make_key();
  if (!old_root_key) return fail(std::move(old_root_key).error());
  auto old_root =
      issue(prefix + " Old Root CA", old_root_key->get(), nullptr, old_root_key->get(), Kind::Authority, {});
  if (!old_root) return fail(std::move(old_root).error());

  auto root_key = make_key();
  if (!root_key) return fail(std::move(root_key).error());
  // This certificate binds root_key but is signed with old_root_key. The intermediate, signed with
  // root_key, thus verifies against it, and a client that trusts only the old root can follow the
  // whole path.
  auto cross_root =
      issue(prefix + " Root CA", root_key->get(), old_root->get(), old_root_key->get(), Kind::Authority, {});
  if (!cross_root) return fail(std::move(cross_root).error());

  auto intermediate_key = make_key();
  if (!intermediate_key) return fail(std::move(intermediate_key).error());
  auto intermediate = issue(prefix + " Intermediate CA", intermediate_key->get(), cross_root->get(),
                            root_key->get(), Kind::Authority, {});
  if (!intermediate) return fail(std::move(intermediate).error());

  auto leaf_key = make_key();
  if (!leaf_key) return fail(std::move(leaf_key).error());
  auto leaf = issue(prefix + " Server", leaf_key->get(), intermediate->get(), intermediate_key->get(),
                    Kind::Server, names);
  if (!leaf) return fail(std::move(leaf).error());

  Chain chain;
  std::pair<std::string*, X509*> certs[] = {{&chain.leaf_pem, leaf->get()},
                                            {&chain.intermediate_pem, intermediate->get()},
                                            {&chain.cross_root_pem, cross_root->get()},
                                            {&chain.old_root_pem, old_root->get()}};
  // Each pair names a field of the result and the certificate that fills it; one failed conversion
  // discards the whole chain.
  for (auto& [out, cert] : certs) {
    auto pem = cert_pem(cert);
    if (!pem) return fail(std::move(pem).error());
    *out = std::move(*pem);
  }
  auto key = key_pem(leaf_key->get());
  if (!key) return fail(std::move(key).error());
  chain.leaf_key_pem = std::move(*key);
  return chain;
}

}  // namespace

std::string Chain::bundle_pem() const {
  return leaf_pem + intermediate_pem + cross_root_pem + old_root_pem;
}

// Leaves out the old root: a peer has to hold its trust anchor already, so sending it would prove
// nothing.
std::string Chain::server_chain_pem() const {
  return leaf_pem + intermediate_pem + cross_root_pem;
}

Result<Chain> make_chain(std::string_view label, const std::vector<std::string>& names) {
  // Leave no error behind for whatever OpenSSL user runs next on this thread.
  auto chain = build(label, names);
  ERR_clear_error();
  return chain;
}

}  // namespace kovraplus::pki
