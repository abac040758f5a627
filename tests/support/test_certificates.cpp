#include "tests/support/test_certificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace tolvin::test
{
namespace
{
    constexpr long validForSeconds = 24 * 60 * 60;
    constexpr long backdateSeconds = 60;
    constexpr const char* subjectNames = "DNS:localhost,IP:127.0.0.1,IP:127.0.0.2,IP:127.0.0.3,IP:127.0.0.4";

    template <typename T, void (*release) (T*)>
    using Owned = std::unique_ptr<T, std::integral_constant<decltype (release), release>>;

    void require (bool done, const char* what)
    {
        if (! done)
            throw std::runtime_error (std::string ("Test certificate: ") + what + " failed");
    }

    void addExtension (X509* certificate, int nid, const char* value)
    {
        X509V3_CTX context;
        X509V3_set_ctx_nodb (&context);
        X509V3_set_ctx (&context, certificate, certificate, nullptr, nullptr, 0);
        Owned<X509_EXTENSION, X509_EXTENSION_free> extension (X509V3_EXT_conf_nid (nullptr, &context, nid, value));
        require (extension != nullptr && X509_add_ext (certificate, extension.get(), -1) == 1, "an extension");
    }

    void writePem (const juce::File& file, const std::function<int (BIO*)>& write)
    {
        Owned<BIO, BIO_free_all> bio (BIO_new_file (file.getFullPathName().toRawUTF8(), "w"));
        require (bio != nullptr && write (bio.get()) == 1, "writing a PEM file");
    }
} // namespace

TestCertificate::TestCertificate() : certificate (folder / "certificate.pem"), key (folder / "key.pem")
{
    Owned<EVP_PKEY, EVP_PKEY_free> pair (EVP_EC_gen ("P-256"));
    require (pair != nullptr, "making a key");

    Owned<X509, X509_free> x509 (X509_new());
    require (x509 != nullptr, "making a certificate");
    auto* cert = x509.get();
    require (X509_set_version (cert, 2) == 1, "setting the version");
    require (ASN1_INTEGER_set (X509_get_serialNumber (cert), juce::Random::getSystemRandom().nextInt() & 0x7fffffff)
                 == 1,
             "setting the serial number");
    require (X509_gmtime_adj (X509_getm_notBefore (cert), -backdateSeconds) != nullptr
                 && X509_gmtime_adj (X509_getm_notAfter (cert), validForSeconds) != nullptr,
             "setting the validity");
    auto* name = X509_get_subject_name (cert);
    require (X509_NAME_add_entry_by_txt (name, "CN", MBSTRING_ASC,
                                         reinterpret_cast<const unsigned char*> ("Tolvin test"), -1, -1, 0)
                 == 1,
             "naming the subject");
    require (X509_set_issuer_name (cert, name) == 1 && X509_set_pubkey (cert, pair.get()) == 1, "naming the issuer");
    addExtension (cert, NID_subject_alt_name, subjectNames);
    addExtension (cert, NID_basic_constraints, "critical,CA:FALSE");
    require (X509_sign (cert, pair.get(), EVP_sha256()) > 0, "signing");

    writePem (certificate, [cert] (BIO* bio) { return PEM_write_bio_X509 (bio, cert); });
    writePem (key, [&pair] (BIO* bio)
              { return PEM_write_bio_PrivateKey (bio, pair.get(), nullptr, nullptr, 0, nullptr, nullptr); });
}
} // namespace tolvin::test
