#pragma once
// Certificates for TLS tests, made at test time with the OpenSSL API and
// written as PEM files into a temporary folder: a test CA and, signed by it,
// a good leaf for "localhost" and 127.0.0.1, an expired one, one for another
// name; a self-signed leaf for "localhost"; and a leaf for "localhost"
// signed by a second CA that nobody trusts.
#include <string>

#include "support/temp_root.h"

namespace testsupport {

class TestPki {
public:
    TestPki();
    bool ok() const { return ok_; }

    // The trusted test CA's certificate (the extra CA file of the client).
    std::string caFile() const { return dir_.file("ca.pem"); }
    // Each leaf is "<name>.pem" (certificate) and "<name>.key" (key):
    // "good", "expired", "othername", "selfsigned", "unknownca".
    std::string certFile(const std::string& leaf) const { return dir_.file(leaf + ".pem"); }
    std::string keyFile(const std::string& leaf) const { return dir_.file(leaf + ".key"); }
    const std::string& folder() const { return dir_.path(); }

private:
    TempRoot dir_;
    bool ok_ = false;
};

}  // namespace testsupport
