#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace tolvin
{
/** Why a file failed the code-signature check; success is the absence of one. */
struct SignatureFailure
{
    enum Kind : std::int32_t
    {
        InvalidFile = 0,      ///< empty path, not a regular file (a folder ...), or unreadable
        NotSigned = 1,        ///< no signature beside the file, or one that cannot be parsed
        BadSignature = 2,     ///< a signature whose content is not the file's bytes
        NotTrusted = 3,       ///< a valid signature whose chain does not end at the anchor, expired or distrusted
        SignerUnreadable = 4, ///< the signer's certificate or its common name cannot be read
        WrongSigner = 5       ///< the signer is not one of the expected names
    };

    Kind kind;
    /** Informational only: empty for kinds 0 and 5, else a short text of the failing step. */
    std::string detail;
};

/** Where the check finds what it trusts: a folder holding "anchor.pem" (the
    trust anchor, PEM certificates) and "signers.txt" (the expected signer
    names, one a line). Read again on every check, so nothing is kept between calls. */
class CodeSignatureTrust
{
public:
    /** The trust kept in the folder itself; an empty folder trusts nothing. */
    explicit CodeSignatureTrust (juce::File trustFolder);

    /** The trust of the program installed in programFolder: its "trust" folder,
        or the absolute folder TOLVIN_TRUST_DIR names when the process is
        unprivileged (neither real nor effective user root, not set-id). */
    static CodeSignatureTrust forProgramFolder (const juce::File& programFolder);

    /** The trust of the running program: forProgramFolder of the folder of
        its executable as the kernel names it (/proc/self/exe). */
    static CodeSignatureTrust forThisProgram();

    const juce::File& getFolder() const noexcept { return folder; }
    juce::File getAnchorFile() const;
    juce::File getSignersFile() const;

private:
    juce::File folder;
};

/** Checks the detached DER CMS signature "FILE.sig" of the executable: that it
    signs the file's bytes, that the signer's chain ends at the trust anchor and
    is valid now, and that the signer's common name is an expected one.
    Kind 0 does no cryptographic work. Thread-safe; keeps no state. */
std::optional<SignatureFailure> verifyExecutableSignature (const juce::File& executable,
                                                           const CodeSignatureTrust& trust);

/** verifyExecutableSignature with the trust of the running program. */
std::optional<SignatureFailure> verifyExecutableSignature (const juce::File& executable);

/** The same check over content and a signature file given apart, for an
    executable read through another path than the one it was signed under
    (a running process's /proc/PID/exe, a private copy). */
std::optional<SignatureFailure> verifyDetachedSignature (const juce::File& content, const juce::File& signature,
                                                         const CodeSignatureTrust& trust);

/** Why the signer's name could not be read. */
struct SignerNameFailure
{
    enum Step : std::int32_t
    {
        OpeningSignature = 0,   ///< "FILE.sig" missing, not regular, or not detached CMS signed data
        ReadingSignerInfo = 1,  ///< the signature holds no signer information
        FindingCertificate = 2, ///< the signer's certificate is not among the signature's certificates
        ReadingName = 4         ///< the certificate has no readable common name
    };

    Step step;
    /** The errno of a signature file that could not be opened (EINVAL: not a
        regular file), else OpenSSL's last error code (0 when none). */
    std::uint32_t error;
};

/** The common name of the first signer of "FILE.sig", unverified, or why it cannot be read. */
std::variant<juce::String, SignerNameFailure> readSignerName (const juce::File& executable);

/** The signer's common name of a signature file, unverified, or why it cannot be read. */
std::variant<juce::String, SignerNameFailure> readSignerNameOfSignature (const juce::File& signature);

/** A signer name as compared: lower case with every blank removed. */
juce::String normaliseSignerName (const juce::String& name);

/** Whether the name, normalised, equals one of the trust's expected signer names, normalised. */
bool isExpectedSigner (const juce::String& name, const CodeSignatureTrust& trust);

/** The signature file beside an executable: its path with ".sig" appended. */
juce::File signatureFileOf (const juce::File& executable);
} // namespace tolvin
