#pragma once

#include "tests/support/temp_folder.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace tolvin::test
{
/** A fresh self-signed certificate and its key, made with OpenSSL, as PEM files
    in a temporary folder of their own. The certificate names localhost and
    127.0.0.1 to 127.0.0.4 (the stand-in's addresses) and is valid from a
    minute ago for a day, so only its issuer, which nobody trusts, is wrong. */
class TestCertificate
{
public:
    /** Throws std::runtime_error when OpenSSL fails. */
    TestCertificate();

    const juce::File& certificateFile() const noexcept { return certificate; }
    const juce::File& keyFile() const noexcept { return key; }

private:
    TempFolder folder;
    juce::File certificate;
    juce::File key;
};

/** A code-signing authority made at test time with OpenSSL: a CA, the trust
    folder that anchors it ("anchor.pem", and "signers.txt" naming the expected
    signers), and signers to sign files with. Each instance has keys of its own.
    TOLVIN_TRUST_DIR is ignored by a process running as root, as tests may:
    a layout that must hold there writes the trust folder beside its program. */
class TestSigningAuthority
{
public:
    /** Who signs a file. */
    enum class Signer
    {
        expected,          ///< an expected name, issued by this authority, valid now
        otherName,         ///< a name nobody expects, issued by this authority
        expired,           ///< the expected name, but the certificate ended yesterday
        foreignAuthority,  ///< the expected name, issued by a CA the trust folder does not hold
        noCommonName,      ///< issued by this authority with a subject that has no common name
        serverOnly,        ///< the expected name for a server: extended key usage serverAuth, no digitalSignature
        noDigitalSignature ///< the expected name, codeSigning, but a key usage without digitalSignature
    };

    /** The common name of the expected signer, as its certificate spells it. */
    static constexpr const char* expectedSignerName = "Tolvin Release Signing";
    /** The common name of the otherName signer. */
    static constexpr const char* otherSignerName = "Someone Else";

    /** Makes the keys and certificates and writes the trust folder. Throws
        std::runtime_error when OpenSSL fails. */
    TestSigningAuthority();
    ~TestSigningAuthority();

    /** Writes "FILE.sig", a detached DER CMS signature of the file's bytes by the signer.
        Throws std::runtime_error when the file cannot be read or signed. */
    void signFile (const juce::File& file, Signer signer = Signer::expected) const;

    /** The folder holding "anchor.pem" and "signers.txt". */
    const juce::File& trustFolder() const noexcept { return trust; }

    /** How the anchor that writeTrustFolder writes is marked. */
    enum class Anchor
    {
        trusted,   ///< a plain certificate
        distrusted ///< a certificate whose trust settings reject code signing
    };

    /** Writes "anchor.pem" and "signers.txt" into the folder (made when missing),
        for a layout that keeps its trust folder elsewhere. */
    void writeTrustFolder (const juce::File& folder, Anchor anchor = Anchor::trusted) const;

    TestSigningAuthority (const TestSigningAuthority&) = delete;
    TestSigningAuthority& operator= (const TestSigningAuthority&) = delete;

private:
    struct Keys;
    TempFolder folder;
    juce::File trust;
    std::unique_ptr<Keys> keys;
};
} // namespace tolvin::test
