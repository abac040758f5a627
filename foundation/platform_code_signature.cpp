#include "foundation/code_signature.h"

#include "foundation/c_owned.h"
#include "foundation/known_folders.h"

#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>

// Linux form of the code-signature check: a detached DER CMS signature beside
// the file, verified with OpenSSL against the trust anchor of the trust folder.
namespace tolvin
{
namespace
{
    constexpr const char* trustFolderOverride = "TOLVIN_TRUST_DIR";

    // Only an unprivileged process may be pointed at another trust folder:
    // in a privileged one the variable comes from whoever started it.
    bool isUnprivileged()
    {
        return getuid() != 0 && geteuid() != 0 && getuid() == geteuid() && getgid() == getegid();
    }

    using OwnedBio = COwned<BIO, BIO_free_all>;
    using OwnedCms = COwned<CMS_ContentInfo, CMS_ContentInfo_free>;

    void freeCertificates (STACK_OF (X509) * certificates)
    {
        sk_X509_pop_free (certificates, X509_free);
    }

    using OwnedCertificates = COwned<STACK_OF (X509), freeCertificates>;

    std::uint32_t lastOpenSslError()
    {
        return static_cast<std::uint32_t> (ERR_peek_last_error());
    }

    std::string openSslErrorText()
    {
        const auto code = ERR_peek_last_error();
        if (code == 0)
            return "no OpenSSL error";
        char text[256] {};
        ERR_error_string_n (code, text, sizeof (text));
        return text;
    }

    /** A regular file opened for reading (close-on-exec), or the errno of why
        not: EINVAL for one that is not a regular file. Opened without waiting,
        so a FIFO put in a file's place cannot hold the check up. */
    std::variant<OwnedBio, int> openRegularFile (const juce::File& file)
    {
        if (file == juce::File())
            return ENOENT;
        const int descriptor = open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (descriptor < 0)
            return errno;
        struct stat attributes
        {
        };
        OwnedBio bio (BIO_new_fd (descriptor, BIO_CLOSE));
        if (bio == nullptr)
        {
            close (descriptor);
            return ENOMEM;
        }
        if (fstat (descriptor, &attributes) != 0)
            return errno;
        if (! S_ISREG (attributes.st_mode))
            return EINVAL;
        return bio;
    }

    /** The signature file as a detached CMS signed-data structure, or why not. */
    std::variant<OwnedCms, SignerNameFailure> openSignature (const juce::File& signature)
    {
        auto opened = openRegularFile (signature);
        if (const auto* error = std::get_if<int> (&opened))
            return SignerNameFailure { SignerNameFailure::OpeningSignature, static_cast<std::uint32_t> (*error) };
        OwnedCms cms (d2i_CMS_bio (std::get<OwnedBio> (opened).get(), nullptr));
        if (cms == nullptr || OBJ_obj2nid (CMS_get0_type (cms.get())) != NID_pkcs7_signed
            || CMS_is_detached (cms.get()) != 1)
            return SignerNameFailure { SignerNameFailure::OpeningSignature, lastOpenSslError() };
        return cms;
    }

    /** The certificate of the signature's first signer, among its own certificates. */
    std::variant<COwned<X509, X509_free>, SignerNameFailure> firstSignerCertificate (CMS_ContentInfo* cms)
    {
        auto* signerInfos = CMS_get0_SignerInfos (cms);
        if (signerInfos == nullptr || sk_CMS_SignerInfo_num (signerInfos) < 1)
            return SignerNameFailure { SignerNameFailure::ReadingSignerInfo, lastOpenSslError() };
        auto* first = sk_CMS_SignerInfo_value (signerInfos, 0);

        OwnedCertificates certificates (CMS_get1_certs (cms));
        for (int i = 0; certificates != nullptr && i < sk_X509_num (certificates.get()); ++i)
            if (auto* certificate = sk_X509_value (certificates.get(), i);
                CMS_SignerInfo_cert_cmp (first, certificate) == 0 && X509_up_ref (certificate) == 1)
                return COwned<X509, X509_free> (certificate);
        return SignerNameFailure { SignerNameFailure::FindingCertificate, lastOpenSslError() };
    }

    std::variant<juce::String, SignerNameFailure> commonNameOf (X509* certificate)
    {
        const SignerNameFailure unreadable { SignerNameFailure::ReadingName, lastOpenSslError() };
        auto* subject = X509_get_subject_name (certificate);
        const int index = subject == nullptr ? -1 : X509_NAME_get_index_by_NID (subject, NID_commonName, -1);
        if (index < 0)
            return unreadable;
        unsigned char* utf8 = nullptr;
        const int length = ASN1_STRING_to_UTF8 (&utf8, X509_NAME_ENTRY_get_data (X509_NAME_get_entry (subject, index)));
        if (length <= 0)
        {
            OPENSSL_free (utf8);
            return unreadable;
        }
        auto name = juce::String::fromUTF8 (reinterpret_cast<const char*> (utf8), length);
        OPENSSL_free (utf8);
        return name;
    }

    std::variant<juce::String, SignerNameFailure> signerNameOf (CMS_ContentInfo* cms)
    {
        auto certificate = firstSignerCertificate (cms);
        if (auto* failure = std::get_if<SignerNameFailure> (&certificate))
            return *failure;
        return commonNameOf (std::get<0> (certificate).get());
    }

    SignatureFailure failure (SignatureFailure::Kind kind, std::string detail)
    {
        return { kind, std::move (detail) };
    }

    SignatureFailure signerUnreadable (const SignerNameFailure& unreadable)
    {
        return failure (SignatureFailure::SignerUnreadable,
                        "step " + std::to_string (unreadable.step) + ", error " + std::to_string (unreadable.error));
    }

    /** Whether the signer's certificate was made for signing code: its
        extended key usage holds codeSigning and its key usage digitalSignature,
        both present. Trust alone would let a server's certificate sign. */
    std::optional<std::string> usageFailure (X509* certificate)
    {
        const auto flags = X509_get_extension_flags (certificate);
        if ((flags & EXFLAG_XKUSAGE) == 0 || (X509_get_extended_key_usage (certificate) & XKU_CODE_SIGN) == 0)
            return std::string ("the signer's certificate is not made for code signing (extended key usage)");
        if ((flags & EXFLAG_KUSAGE) == 0 || (X509_get_key_usage (certificate) & KU_DIGITAL_SIGNATURE) == 0)
            return std::string ("the signer's certificate may not sign (key usage)");
        return std::nullopt;
    }

    /** Whether the certificate chains to the trust anchor, is valid now and
        was made for code signing; the reason when not. */
    std::optional<std::string> chainFailure (X509* certificate, CMS_ContentInfo* cms, const CodeSignatureTrust& trust)
    {
        COwned<X509_STORE, X509_STORE_free> store (X509_STORE_new());
        if (store == nullptr
            || X509_STORE_load_file (store.get(), trust.getAnchorFile().getFullPathName().toRawUTF8()) != 1)
            return "no trust anchor (" + openSslErrorText() + ")";

        OwnedCertificates intermediates (CMS_get1_certs (cms));
        COwned<X509_STORE_CTX, X509_STORE_CTX_free> context (X509_STORE_CTX_new());
        if (context == nullptr
            || X509_STORE_CTX_init (context.get(), store.get(), certificate, intermediates.get()) != 1)
            return "chain check not started (" + openSslErrorText() + ")";
        // Trust settings of the anchor for code signing count: an anchor marked
        // as rejected for it (or for every use) trusts nothing.
        X509_STORE_CTX_set_trust (context.get(), X509_TRUST_OBJECT_SIGN);
        if (X509_verify_cert (context.get()) != 1)
        {
            const int error = X509_STORE_CTX_get_error (context.get());
            return "chain " + std::to_string (error) + ": " + X509_verify_cert_error_string (error);
        }
        return usageFailure (certificate);
    }

    std::optional<SignatureFailure> verify (const juce::File& content, const juce::File& signature,
                                            const CodeSignatureTrust& trust)
    {
        auto openedContent = openRegularFile (content);
        if (std::holds_alternative<int> (openedContent))
            return failure (SignatureFailure::InvalidFile, {});
        auto* contentBio = std::get<OwnedBio> (openedContent).get();

        auto opened = openSignature (signature);
        if (auto* unusable = std::get_if<SignerNameFailure> (&opened))
            return failure (SignatureFailure::NotSigned,
                            "no usable signature (error " + std::to_string (unusable->error) + ")");
        auto* cms = std::get<OwnedCms> (opened).get();

        // First the signature over the bytes, then the signer's chain, so a
        // changed file and an untrusted signer are told apart.
        if (CMS_verify (cms, nullptr, nullptr, contentBio, nullptr, CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY) != 1)
            return failure (SignatureFailure::BadSignature, openSslErrorText());

        auto certificate = firstSignerCertificate (cms);
        if (auto* unreadable = std::get_if<SignerNameFailure> (&certificate))
            return signerUnreadable (*unreadable);
        auto* signer = std::get<0> (certificate).get();
        if (auto chain = chainFailure (signer, cms, trust))
            return failure (SignatureFailure::NotTrusted, *chain);

        const auto name = commonNameOf (signer);
        if (const auto* unreadable = std::get_if<SignerNameFailure> (&name))
            return signerUnreadable (*unreadable);
        if (! isExpectedSigner (std::get<juce::String> (name), trust))
            return failure (SignatureFailure::WrongSigner, {});
        return std::nullopt;
    }
} // namespace

CodeSignatureTrust CodeSignatureTrust::forProgramFolder (const juce::File& programFolder)
{
    if (isUnprivileged())
        if (const char* moved = secure_getenv (trustFolderOverride);
            moved != nullptr && juce::File::isAbsolutePath (juce::String::fromUTF8 (moved)))
            return CodeSignatureTrust (juce::File (juce::String::fromUTF8 (moved)));
    return CodeSignatureTrust (childOfFolder (programFolder, "trust"));
}

// The kernel's link to the running image, not argv[0], which the caller chooses.
CodeSignatureTrust CodeSignatureTrust::forThisProgram()
{
    std::error_code error;
    const auto executable = std::filesystem::read_symlink ("/proc/self/exe", error);
    const auto folder = error ? juce::File() : juce::File (juce::String (executable.parent_path().string()));
    return forProgramFolder (folder);
}

std::optional<SignatureFailure> verifyDetachedSignature (const juce::File& content, const juce::File& signature,
                                                         const CodeSignatureTrust& trust)
{
    // The error queue is the thread's own: start and leave it empty so one
    // check never reads another's errors.
    ERR_clear_error();
    auto result = verify (content, signature, trust);
    ERR_clear_error();
    return result;
}

std::variant<juce::String, SignerNameFailure> readSignerNameOfSignature (const juce::File& signature)
{
    ERR_clear_error();
    auto opened = openSignature (signature);
    std::variant<juce::String, SignerNameFailure> result = std::holds_alternative<SignerNameFailure> (opened)
                                                               ? std::get<SignerNameFailure> (opened)
                                                               : signerNameOf (std::get<OwnedCms> (opened).get());
    ERR_clear_error();
    return result;
}
} // namespace tolvin
