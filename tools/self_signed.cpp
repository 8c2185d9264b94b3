/*
 * Builds a P-256 key and a certificate signed with it in memory, and returns both as PEM text.
 * OpenSSL objects are held in owning pointers, so the early returns on failure release them. A
 * failure is reported through the error text of the result, with both PEM fields left empty.
 */
#include "tools/self_signed.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace korq::tools {
namespace {

template <auto Free>
struct Deleter {
  template <typename T>
  void operator()(T* p) const {
    Free(p);
  }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, Deleter<X509_free>>;
using Bio = std::unique_ptr<BIO, Deleter<BIO_free>>;
using Ext = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION_free>>;

// The pointer refers to the BIO's own buffer, so the text is copied out before the BIO is freed.
std::string bioText(BIO* b) {
  char* data = nullptr;
  long n = BIO_get_mem_data(b, &data);
  return n > 0 ? std::string(data, std::size_t(n)) : std::string();
}

}  // namespace

KeyPair makeSelfSigned(std::string_view ip) {
  KeyPair kp;
  const std::string host(ip);
  Key key(EVP_EC_gen("P-256"));
  Cert cert(X509_new());
  if (!key || !cert) {
    kp.error = "cannot create a key";
    return kp;
  }
  // X.509 versions count from zero: 2 means version 3, which extensions require.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
  X509_set_pubkey(cert.get(), key.get());
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(host.c_str()), -1, -1, 0);
  // The issuer equals the subject, as a self-signed certificate needs.
  X509_set_issuer_name(cert.get(), name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert.get(), cert.get(), nullptr, nullptr, 0);
  const bool isAddress = host.find_first_not_of("0123456789.:abcdefABCDEF") == std::string::npos &&
                         host.find_first_of(".:") != std::string::npos;
  const std::string san = (isAddress ? "IP:" : "DNS:") + host;
  Ext ext(X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, san.c_str()));
  // The signature covers the extensions, so the name is added before signing.
  if (!ext || !X509_add_ext(cert.get(), ext.get(), -1) ||
      !X509_sign(cert.get(), key.get(), EVP_sha256())) {
    kp.error = "cannot sign the certificate for " + host;
    return kp;
  }
  Bio certBio(BIO_new(BIO_s_mem()));
  Bio keyBio(BIO_new(BIO_s_mem()));
  if (!PEM_write_bio_X509(certBio.get(), cert.get()) ||
      !PEM_write_bio_PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr)) {
    kp.error = "cannot write the certificate";
    return kp;
  }
  kp.certPem = bioText(certBio.get());
  kp.keyPem = bioText(keyBio.get());
  return kp;
}

}  // namespace korq::tools
