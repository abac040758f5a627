/*
 * Makes keys and X.509 certificates with OpenSSL at test time and puts what tests need on disk:
 * PEM files, a trust folder and detached signatures. Both classes build their certificates through
 * makeKey and makeCertificate, which differ from case to case only by the CertificateRequest they
 * are given. TestSigningAuthority keeps its keys in memory for as long as it lives; signFile picks
 * one of them by Signer, while the trust folder receives only the authority's certificate. A step
 * that fails throws through require.
 */
#include "tests/support/test_certificates.h"

#include "foundation/c_owned.h"

#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <array>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tolvin::test
{
namespace
{
    constexpr long validForSeconds = 24 * 60 * 60;
    // Puts the start a little in the past, so that a certificate checked right after it is made is
    // already valid.
    constexpr long backdateSeconds = 60;
    constexpr const char* subjectNames = "DNS:localhost,IP:127.0.0.1,IP:127.0.0.2,IP:127.0.0.3,IP:127.0.0.4";

    // Turns OpenSSL's return values into exceptions; `what` completes the message, as in "Test
    // certificate: signing failed".
    void require (bool done, const char* what)
    {
        if (! done)
            throw std::runtime_error (std::string ("Test certificate: ") + what + " failed");
    }

    void addExtension (X509* certificate, X509* issuer, int nid, const char* value)
    {
        // The context tells OpenSSL which certificates the value refers to: "hash" is computed
        // from the subject's public key, "keyid" is copied from the issuer's subject key
        // identifier. Both must therefore be in place before this call.
        X509V3_CTX context;
        X509V3_set_ctx_nodb (&context);
        X509V3_set_ctx (&context, issuer, certificate, nullptr, nullptr, 0);
        COwned<X509_EXTENSION, X509_EXTENSION_free> extension (X509V3_EXT_conf_nid (nullptr, &context, nid, value));
        // X509_add_ext adds a copy at the end (-1), so the extension made here is still freed
        // here.
        require (extension != nullptr && X509_add_ext (certificate, extension.get(), -1) == 1, "an extension");
    }

    // The file is closed when the BIO goes, so its contents are complete once this returns.
    void writePem (const juce::File& file, const std::function<int (BIO*)>& write)
    {
        COwned<BIO, BIO_free_all> bio (BIO_new_file (file.getFullPathName().toRawUTF8(), "w"));
        require (bio != nullptr && write (bio.get()) == 1, "writing a PEM file");
    }

    using OwnedKey = COwned<EVP_PKEY, EVP_PKEY_free>;
    using OwnedCertificate = COwned<X509, X509_free>;

    // Borrows its pointers, which need to last only for the call of makeCertificate. The
    // designated initialisers that fill it must follow the order of the fields.
    struct CertificateRequest
    {
        /** The subject's common name; none gives a subject of an organisation only. */
        const char* commonName;
        EVP_PKEY* subjectKey;
        /** The issuer and its key; none makes the certificate self-signed. */
        X509* issuer = nullptr;
        // Read only when an issuer is set, and must then be the key that belongs to it.
        EVP_PKEY* issuerKey = nullptr;
        // Both limits are offsets from the present; negative ones lie in the past.
        long notBeforeSeconds = -backdateSeconds;
        long notAfterSeconds = validForSeconds;
        std::vector<std::pair<int, const char*>> extensions;
    };

    OwnedKey makeKey()
    {
        OwnedKey pair (EVP_EC_gen ("P-256"));
        require (pair != nullptr, "making a key");
        return pair;
    }

    // The order matters: subject, then issuer and public key, then extensions, and the signature
    // last because it covers all of them.
    OwnedCertificate makeCertificate (const CertificateRequest& request)
    {
        OwnedCertificate x509 (X509_new());
        require (x509 != nullptr, "making a certificate");
        auto* cert = x509.get();
        // The field counts from zero, so 2 means X.509 version 3, the one that allows extensions.
        require (X509_set_version (cert, 2) == 1, "setting the version");
        // The mask clears the sign bit, as a serial number should not be negative: -1 becomes
        // 2147483647.
        require (ASN1_INTEGER_set (X509_get_serialNumber (cert), juce::Random::getSystemRandom().nextInt() & 0x7fffffff)
                     == 1,
                 "setting the serial number");
        require (X509_gmtime_adj (X509_getm_notBefore (cert), request.notBeforeSeconds) != nullptr
                     && X509_gmtime_adj (X509_getm_notAfter (cert), request.notAfterSeconds) != nullptr,
                 "setting the validity");
        auto* name = X509_get_subject_name (cert);
        const auto* field = request.commonName != nullptr ? "CN" : "O";
        const auto* value = request.commonName != nullptr ? request.commonName : "Tolvin test";
        require (X509_NAME_add_entry_by_txt (name, field, MBSTRING_UTF8, reinterpret_cast<const unsigned char*> (value),
                                             -1, -1, 0)
                     == 1,
                 "naming the subject");
        // A self-signed certificate is its own issuer, so the issuer name below is the subject
        // just set.
        auto* issuer = request.issuer != nullptr ? request.issuer : cert;
        auto* issuerKey = request.issuer != nullptr ? request.issuerKey : request.subjectKey;
        require (X509_set_issuer_name (cert, X509_get_subject_name (issuer)) == 1
                     && X509_set_pubkey (cert, request.subjectKey) == 1,
                 "naming the issuer");
        for (const auto& [nid, extension] : request.extensions)
            addExtension (cert, issuer, nid, extension);
        // X509_sign returns the signature's size, not 1, on success.
        require (X509_sign (cert, issuerKey, EVP_sha256()) > 0, "signing");
        return x509;
    }

    /** A key and the certificate that names it. */
    struct Identity
    {
        OwnedKey key;
        OwnedCertificate certificate;
    };
} // namespace

TestCertificate::TestCertificate() : certificate (folder / "certificate.pem"), key (folder / "key.pem")
{
    auto pair = makeKey();
    auto x509 = makeCertificate (
        { .commonName = "Tolvin test",
          .subjectKey = pair.get(),
          .extensions = { { NID_subject_alt_name, subjectNames }, { NID_basic_constraints, "critical,CA:FALSE" } } });
    auto* cert = x509.get();
    writePem (certificate, [cert] (BIO* bio) { return PEM_write_bio_X509 (bio, cert); });
    // Without a cipher or password the key is written unencrypted, so it loads without a prompt.
    writePem (key, [&pair] (BIO* bio)
              { return PEM_write_bio_PrivateKey (bio, pair.get(), nullptr, nullptr, 0, nullptr, nullptr); });
}

struct TestSigningAuthority::Keys
{
    Identity authority;
    Identity foreign;
    // Indexed by the value of Signer: a new enumerator needs a larger array and an entry at the
    // same position in the constructor's list.
    std::array<Identity, 7> signers;

    const Identity& of (Signer signer) const { return signers[static_cast<std::size_t> (signer)]; }
};

namespace
{
    constexpr long daySeconds = 24 * 60 * 60;

    // Self-signed, since no issuer is given. The subject key identifier is what makeSigner's
    // "keyid" extension copies.
    Identity makeAuthority (const char* commonName)
    {
        auto key = makeKey();
        auto certificate = makeCertificate ({ .commonName = commonName,
                                              .subjectKey = key.get(),
                                              .extensions = { { NID_basic_constraints, "critical,CA:TRUE" },
                                                              { NID_key_usage, "critical,keyCertSign" },
                                                              { NID_subject_key_identifier, "hash" } } });
        return { std::move (key), std::move (certificate) };
    }

    /** The key usages of a certificate made for signing code. */
    constexpr const char* codeSigningKeyUsage = "critical,digitalSignature";
    constexpr const char* codeSigningExtendedKeyUsage = "codeSigning";

    Identity makeSigner (const char* commonName, const Identity& issuer, long notBefore, long notAfter,
                         const char* keyUsage = codeSigningKeyUsage,
                         const char* extendedKeyUsage = codeSigningExtendedKeyUsage)
    {
        auto key = makeKey();
        auto certificate = makeCertificate ({ .commonName = commonName,
                                              .subjectKey = key.get(),
                                              .issuer = issuer.certificate.get(),
                                              .issuerKey = issuer.key.get(),
                                              .notBeforeSeconds = notBefore,
                                              .notAfterSeconds = notAfter,
                                              .extensions = { { NID_basic_constraints, "critical,CA:FALSE" },
                                                              { NID_key_usage, keyUsage },
                                                              { NID_ext_key_usage, extendedKeyUsage },
                                                              { NID_authority_key_identifier, "keyid" } } });
        return { std::move (key), std::move (certificate) };
    }
} // namespace

TestSigningAuthority::TestSigningAuthority() : trust (folder / "trust"), keys (std::make_unique<Keys>())
{
    keys->authority = makeAuthority ("Tolvin Test Signing CA");
    // Has the same name as the authority but another key, so the issuer's name alone cannot tell
    // the two apart.
    keys->foreign = makeAuthority ("Tolvin Test Signing CA");
    const auto& authority = keys->authority;
    // In the order of Signer. The expired one runs from 172800 to 86400 seconds ago, so it ended a
    // day before now.
    keys->signers = {
        makeSigner (expectedSignerName, authority, -backdateSeconds, validForSeconds),
        makeSigner (otherSignerName, authority, -backdateSeconds, validForSeconds),
        makeSigner (expectedSignerName, authority, -2 * daySeconds, -daySeconds),
        makeSigner (expectedSignerName, keys->foreign, -backdateSeconds, validForSeconds),
        makeSigner (nullptr, authority, -backdateSeconds, validForSeconds),
        makeSigner (expectedSignerName, authority, -backdateSeconds, validForSeconds, "critical,keyEncipherment",
                    "serverAuth"),
        makeSigner (expectedSignerName, authority, -backdateSeconds, validForSeconds, "critical,keyEncipherment",
                    codeSigningExtendedKeyUsage),
    };
    // Comes after the authority is made, as it exports that certificate.
    writeTrustFolder (trust);
}

// Defined here because unique_ptr can delete Keys only where the type is complete.
TestSigningAuthority::~TestSigningAuthority() = default;

void TestSigningAuthority::writeTrustFolder (const juce::File& destination, Anchor anchor) const
{
    require (destination.createDirectory().wasOk(), "making the trust folder");
    const auto anchorFile = destination.getChildFile ("anchor.pem");
    if (anchor == Anchor::trusted)
    {
        auto* certificate = keys->authority.certificate.get();
        writePem (anchorFile, [certificate] (BIO* bio) { return PEM_write_bio_X509 (bio, certificate); });
    }
    else
    {
        // Works on a copy, so the rejection does not stick to the certificate kept in keys.
        OwnedCertificate distrusted (X509_dup (keys->authority.certificate.get()));
        require (distrusted != nullptr && X509_add1_reject_object (distrusted.get(), OBJ_nid2obj (NID_code_sign)) == 1,
                 "distrusting the anchor");
        // The AUX form also writes the trust settings; the plain form would drop the rejection.
        writePem (anchorFile, [&distrusted] (BIO* bio) { return PEM_write_bio_X509_AUX (bio, distrusted.get()); });
    }
    // One name per line; otherSignerName is left out on purpose, which makes that signer
    // unexpected.
    require (destination.getChildFile ("signers.txt")
                 .replaceWithText (juce::String (expectedSignerName) + "\nTolvin Development Signing\n"),
             "writing the signer names");
}

void TestSigningAuthority::signFile (const juce::File& file, Signer signer) const
{
    const auto& identity = keys->of (signer);
    COwned<BIO, BIO_free_all> content (BIO_new_file (file.getFullPathName().toRawUTF8(), "rb"));
    require (content != nullptr, "reading the file to sign");
    // CMS_BINARY keeps line endings from being translated, so the signature covers the exact
    // bytes; CMS_DETACHED leaves the content out of the result.
    COwned<CMS_ContentInfo, CMS_ContentInfo_free> signature (
        CMS_sign (identity.certificate.get(), identity.key.get(), nullptr, content.get(), CMS_BINARY | CMS_DETACHED));
    require (signature != nullptr, "signing the file");
    // The suffix follows the whole name, so "a.bin" gives "a.bin.sig"; an existing signature is
    // overwritten.
    COwned<BIO, BIO_free_all> out (BIO_new_file ((file.getFullPathName() + ".sig").toRawUTF8(), "wb"));
    require (out != nullptr && i2d_CMS_bio (out.get(), signature.get()) == 1, "writing the signature");
}
} // namespace tolvin::test
