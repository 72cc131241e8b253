/*
 * Builds seven P-256 keys and certificates in memory with the OpenSSL X509 API, then writes the CA
 * certificate and five leaf certificate and key pairs as PEM files into the temporary folder. Make
 * fills an Issued holder, AddExtension adds each v3 extension with issuer and subject set, and
 * WritePem writes the files. The constructor chains every step with &&, so the first failure skips
 * the rest and leaves ok_ false. A certificate's issuer must be made before it (ca and otherCa
 * come first).
 */
#include "support/test_pki.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>

namespace testsupport {

namespace {

// Owns one key and one certificate and frees both when it goes out of scope, so a failed Make
// leaks nothing; the free calls accept null members.
struct Issued {
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    ~Issued() {
        EVP_PKEY_free(key);
        X509_free(cert);
    }
};

// Builds the extension from OpenSSL config text such as "critical,CA:TRUE"; the context names
// issuer and subject so that "hash" and "keyid" can be worked out from their keys. X509_add_ext
// stores its own copy, so the local one is freed either way.
bool AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    // Null when the text or the nid is not accepted.
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension) return false;
    bool ok = X509_add_ext(cert, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return ok;
}

// A P-256 key and a certificate for the common name, valid from
// fromDays to toDays around now, with the subject alternative names (none
// when empty); signed by the issuer, or by itself without one.
bool Make(Issued* out, const char* commonName, const char* altNames, bool isCa, long fromDays,
          long toDays, const Issued* issuer) {
    out->key = EVP_EC_gen("P-256");
    out->cert = X509_new();
    if (!out->key || !out->cert) return false;
    // Shared by every call in the process, so each certificate gets a distinct serial: 1 to 7 for
    // the first TestPki, and a second one goes on from 8.
    static long serial = 1;
    X509* cert = out->cert;
    // The value is zero-based, so 2 means X.509 v3, which extensions need.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial++);
    // Days become seconds around now: the expired leaf (-30, -1) was valid from 2,592,000 s ago
    // until 86,400 s ago.
    X509_gmtime_adj(X509_getm_notBefore(cert), fromDays * 86400);
    X509_gmtime_adj(X509_getm_notAfter(cert), toDays * 86400);
    // The public key must be set before the "hash" subject key identifier is added below, since
    // that hash is taken from it.
    X509_set_pubkey(cert, out->key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    // Without an issuer the certificate names itself, so issuer name and subject are the same.
    X509* issuerCert = issuer ? issuer->cert : cert;
    X509_set_issuer_name(cert, X509_get_subject_name(issuerCert));
    bool ok = AddExtension(cert, issuerCert, NID_basic_constraints,
                           isCa ? "critical,CA:TRUE" : "CA:FALSE") &&
              AddExtension(cert, issuerCert, NID_subject_key_identifier, "hash");
    if (ok && isCa)
        ok = AddExtension(cert, issuerCert, NID_key_usage, "critical,keyCertSign,cRLSign");
    // An authority key identifier is added only for certificates signed by another certificate.
    if (ok && issuer) ok = AddExtension(cert, issuerCert, NID_authority_key_identifier, "keyid");
    // Skipped for null or empty text; the CAs pass "".
    if (ok && altNames && *altNames)
        ok = AddExtension(cert, issuerCert, NID_subject_alt_name, altNames);
    // Signed with the issuer's key, or with the certificate's own key when it is self-signed.
    return ok && X509_sign(cert, issuer ? issuer->key : out->key, EVP_sha256()) > 0;
}

// Writes the certificate, then the unencrypted key only when keyPath is not empty (the CA is
// written with ""). If the certificate write fails, the key file is still created but left empty.
bool WritePem(const std::string& certPath, const std::string& keyPath, const Issued& issued) {
    FILE* certFile = fopen(certPath.c_str(), "wb");
    if (!certFile) return false;
    bool ok = PEM_write_X509(certFile, issued.cert) == 1;
    fclose(certFile);
    if (keyPath.empty()) return ok;
    FILE* keyFile = fopen(keyPath.c_str(), "wb");
    if (!keyFile) return false;
    ok =
        ok && PEM_write_PrivateKey(keyFile, issued.key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    fclose(keyFile);
    return ok;
}

}  // namespace

TestPki::TestPki() {
    Issued ca, otherCa, good, expired, otherName, selfSigned, unknownCa;
    const char* localNames = "DNS:localhost,IP:127.0.0.1";
    // Order matters: ca and otherCa must exist before the leaves they sign.
    ok_ = Make(&ca, "Test CA", "", true, -1, 30, nullptr) &&
          Make(&otherCa, "Untrusted CA", "", true, -1, 30, nullptr) &&
          Make(&good, "localhost", localNames, false, -1, 30, &ca) &&
          Make(&expired, "localhost", localNames, false, -30, -1, &ca) &&
          Make(&otherName, "other.invalid", "DNS:other.invalid", false, -1, 30, &ca) &&
          Make(&selfSigned, "localhost", localNames, false, -1, 30, nullptr) &&
          Make(&unknownCa, "localhost", localNames, false, -1, 30, &otherCa) &&
          WritePem(caFile(), "", ca) && WritePem(certFile("good"), keyFile("good"), good) &&
          WritePem(certFile("expired"), keyFile("expired"), expired) &&
          WritePem(certFile("othername"), keyFile("othername"), otherName) &&
          WritePem(certFile("selfsigned"), keyFile("selfsigned"), selfSigned) &&
          WritePem(certFile("unknownca"), keyFile("unknownca"), unknownCa);
}

}  // namespace testsupport
