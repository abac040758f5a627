/*
 * Ties an executable to its detached signature and to the trust folder, which supplies the anchor
 * and the list of expected signers. Verifying and reading the signer's name both find the
 * signature through signatureFileOf, so they look at the same path.
 */
#include "foundation/code_signature.h"

#include "foundation/known_folders.h"

namespace tolvin
{
CodeSignatureTrust::CodeSignatureTrust (juce::File trustFolder) : folder (std::move (trustFolder)) {}

juce::File CodeSignatureTrust::getAnchorFile() const
{
    return childOfFolder (folder, "anchor.pem");
}

juce::File CodeSignatureTrust::getSignersFile() const
{
    return childOfFolder (folder, "signers.txt");
}

std::optional<SignatureFailure> verifyExecutableSignature (const juce::File& executable)
{
    return verifyExecutableSignature (executable, CodeSignatureTrust::forThisProgram());
}

std::optional<SignatureFailure> verifyExecutableSignature (const juce::File& executable,
                                                           const CodeSignatureTrust& trust)
{
    return verifyDetachedSignature (executable, signatureFileOf (executable), trust);
}

std::variant<juce::String, SignerNameFailure> readSignerName (const juce::File& executable)
{
    return readSignerNameOfSignature (signatureFileOf (executable));
}

juce::String normaliseSignerName (const juce::String& name)
{
    // Case and whitespace are dropped anywhere in the name: "Example Ltd" and "exampleltd" compare
    // equal.
    return name.toLowerCase().removeCharacters (" \t\r\n\v\f");
}

bool isExpectedSigner (const juce::String& name, const CodeSignatureTrust& trust)
{
    juce::StringArray expected;
    trust.getSignersFile().readLines (expected);
    const auto normalised = normaliseSignerName (name);
    // Blank lines are skipped, so an empty name matches nothing; a signers file that cannot be
    // read leaves no lines and gives false.
    for (const auto& line : expected)
        if (const auto candidate = normaliseSignerName (line); candidate.isNotEmpty() && candidate == normalised)
            return true;
    return false;
}

juce::File signatureFileOf (const juce::File& executable)
{
    if (executable == juce::File())
        return {};
    // The suffix follows the whole name, extension included: "tool.exe" gives "tool.exe.sig".
    return juce::File (executable.getFullPathName() + ".sig");
}
} // namespace tolvin
