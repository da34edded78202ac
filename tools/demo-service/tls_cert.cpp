/*
 * Keeps a local certificate authority in a folder and issues a server certificate under it.
 * ensureCertificates() loads the stored CA key and certificate and makes new ones only when they
 * are missing, do not match or are about to expire, so a client that trusts ca.pem can keep doing
 * so across runs. The server key and certificate are made anew on each call. For both certificates
 * the order is the same: newCert() fills the basic fields, then the caller sets the issuer, adds
 * extensions and signs last.
 */
#include "tls_cert.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>

namespace zyn::demo {

namespace {

// Lets unique_ptr release the OpenSSL object on each return path, including the many early
// failures below.
struct KeyFree
{
    void operator()(EVP_PKEY *k) const { EVP_PKEY_free(k); }
};
struct CertFree
{
    void operator()(X509 *x) const { X509_free(x); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using CertPtr = std::unique_ptr<X509, CertFree>;

constexpr long kCaDays = 3650;
constexpr long kServerDays = 200; // browsers refuse very long-lived server certificates

// unique_ptr does not call its deleter for null, so a failed fopen never reaches fclose.
struct FileCloser
{
    void operator()(FILE *f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Null means either a missing file or content that does not parse. The caller treats both as a
// reason to make a new CA.
KeyPtr readKey(const std::string &path)
{
    FilePtr f(std::fopen(path.c_str(), "rb"));
    if (!f)
        return nullptr;
    return KeyPtr(PEM_read_PrivateKey(f.get(), nullptr, nullptr, nullptr));
}

CertPtr readCert(const std::string &path)
{
    FilePtr f(std::fopen(path.c_str(), "rb"));
    if (!f)
        return nullptr;
    return CertPtr(PEM_read_X509(f.get(), nullptr, nullptr, nullptr));
}

bool writeCert(const std::string &path, X509 *cert)
{
    FilePtr f(std::fopen(path.c_str(), "wb"));
    return f && PEM_write_X509(f.get(), cert) == 1;
}

bool writeKey(const std::string &path, EVP_PKEY *key)
{
    // Private keys are for the owner only.
    const mode_t old = ::umask(077);
    // The narrowed umask makes a new file private from the moment it exists. An existing file
    // keeps its old mode when reopened, which is why chmod follows. The umask belongs to the whole
    // process, so it is restored at once.
    FilePtr f(std::fopen(path.c_str(), "wb"));
    ::umask(old);
    if (!f)
        return false;
    ::chmod(path.c_str(), 0600);
    // No cipher is given, so the key is stored unencrypted and the file mode is what protects it.
    return PEM_write_PrivateKey(f.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
}

// Adds one extension written in OpenSSL's configuration syntax. The "hash" value is computed from
// the subject's public key and "keyid" is taken from the issuer, so both certificates must be
// filled in far enough first.
bool addExt(X509 *cert, X509 *issuer, int nid, const std::string &value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    if (!ext)
        return false;
    // X509_add_ext stores a copy, so the extension is still ours to free.
    const bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

// A certificate for `key`, named `commonName`, valid from an hour ago for `days` days.
CertPtr newCert(EVP_PKEY *key, const std::string &commonName, long days)
{
    CertPtr cert(X509_new());
    if (!cert)
        return nullptr;
    // The field counts from zero: 2 means version 3, which extensions require.
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    if (RAND_bytes(serial, sizeof serial) != 1)
        return nullptr;
    serial[0] &= 0x7f; // positive
    BIGNUM *bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);
    // Starting an hour back tolerates a client whose clock is slightly behind.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), days * 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME *name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(
        name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char *>("ZYN demo"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(
        name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char *>(commonName.c_str()), -1, -1, 0);
    // Issuer, extensions and signature are still unset, and the caller must supply them.
    return cert;
}

// X509_cmp_time returns 0 on error, so an unreadable date counts as expired.
bool stillValidFor(X509 *cert, long seconds)
{
    time_t when = std::time(nullptr) + seconds;
    return X509_cmp_time(X509_get0_notAfter(cert), &when) > 0;
}

} // namespace

// On failure it returns false and leaves out untouched. The error pointer may be null, but out
// must not be.
bool ensureCertificates(const std::string &dir, const std::vector<std::string> &ipAddresses,
    const std::vector<std::string> &dnsNames, CertificateFiles *out, std::string *error)
{
    auto fail = [error](const std::string &msg) {
        if (error)
            *error = msg;
        return false;
    };
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec)
        return fail("cannot create certificate folder " + dir + ": " + ec.message());

    const std::string caCert = dir + "/ca.pem";
    const std::string caKeyPath = dir + "/ca.key";
    const std::string srvCert = dir + "/server.pem";
    const std::string srvKeyPath = dir + "/server.key";

    KeyPtr caKey = readKey(caKeyPath);
    CertPtr ca = caKey ? readCert(caCert) : nullptr;
    // The CA is replaced when fewer than 30 days (2,592,000 seconds) remain. The null test comes
    // first because the other two need a loaded certificate.
    if (!ca || !stillValidFor(ca.get(), 30L * 24 * 3600) || X509_check_private_key(ca.get(), caKey.get()) != 1) {
        caKey.reset(EVP_EC_gen("P-256"));
        if (!caKey)
            return fail("cannot generate the CA key");
        ca = newCert(caKey.get(), "ZYN demo local CA", kCaDays);
        if (!ca)
            return fail("cannot build the CA certificate");
        // Issuer and subject are the same, as the CA signs itself.
        X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get()));
        // A path length of 0 lets this CA sign end certificates but no further CAs. The server
        // certificate's authority key identifier is copied from the subject key identifier set
        // here.
        if (!addExt(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE,pathlen:0")
            || !addExt(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign")
            || !addExt(ca.get(), ca.get(), NID_subject_key_identifier, "hash"))
            return fail("cannot add the CA extensions");
        // The signature covers all fields and extensions, so nothing may change after it. The call
        // returns the signature size, hence the test for zero or less.
        if (X509_sign(ca.get(), caKey.get(), EVP_sha256()) <= 0)
            return fail("cannot sign the CA certificate");
        if (!writeKey(caKeyPath, caKey.get()) || !writeCert(caCert, ca.get()))
            return fail("cannot write the CA files into " + dir);
    }

    KeyPtr key(EVP_EC_gen("P-256"));
    if (!key)
        return fail("cannot generate the server key");
    CertPtr cert = newCert(key.get(), "ZYN demo services", kServerDays);
    if (!cert)
        return fail("cannot build the server certificate");
    X509_set_issuer_name(cert.get(), X509_get_subject_name(ca.get()));
    std::string san;
    for (const auto &ip : ipAddresses)
        san += (san.empty() ? "IP:" : ",IP:") + ip;
    for (const auto &dns : dnsNames)
        san += (san.empty() ? "DNS:" : ",DNS:") + dns;
    // With no addresses or names the last extension is skipped, since an empty value could not be
    // parsed.
    if (!addExt(cert.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE")
        || !addExt(cert.get(), ca.get(), NID_key_usage, "critical,digitalSignature,keyEncipherment")
        || !addExt(cert.get(), ca.get(), NID_ext_key_usage, "serverAuth")
        || !addExt(cert.get(), ca.get(), NID_subject_key_identifier, "hash")
        || !addExt(cert.get(), ca.get(), NID_authority_key_identifier, "keyid:always")
        || (!san.empty() && !addExt(cert.get(), ca.get(), NID_subject_alt_name, san)))
        return fail("cannot add the server certificate extensions");
    if (X509_sign(cert.get(), caKey.get(), EVP_sha256()) <= 0)
        return fail("cannot sign the server certificate");
    if (!writeKey(srvKeyPath, key.get()) || !writeCert(srvCert, cert.get()))
        return fail("cannot write the server certificate into " + dir);

    out->caCertPath = caCert;
    out->serverCertPath = srvCert;
    out->serverKeyPath = srvKeyPath;
    return true;
}

} // namespace zyn::demo
