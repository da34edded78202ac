#pragma once

#include <string>
#include <vector>

namespace zyn::demo {

// Where the stand-in's certificates live. The client is told to trust caCertPath (its
// trustedCaFile setting); the server presents serverCertPath, issued by that CA.
struct CertificateFiles
{
    std::string caCertPath;
    std::string serverCertPath;
    std::string serverKeyPath;
};

// Makes sure `dir` holds a CA (kept between runs while it stays valid, so a client configured
// once keeps trusting it) and a fresh server certificate whose alternative names are exactly
// `ipAddresses` and `dnsNames`. Returns false and fills `error` on failure.
bool ensureCertificates(const std::string &dir, const std::vector<std::string> &ipAddresses,
    const std::vector<std::string> &dnsNames, CertificateFiles *out, std::string *error);

} // namespace zyn::demo
