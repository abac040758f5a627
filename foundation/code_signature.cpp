#include "foundation/code_signature.h"

#include <stdlib.h>
#include <unistd.h>

namespace tolvin
{
namespace
{
    // Only an unprivileged process may be pointed at another trust folder:
    // in a privileged one the variable comes from whoever started it.
    bool isUnprivileged()
    {
        return getuid() != 0 && geteuid() != 0 && getuid() == geteuid() && getgid() == getegid();
    }
} // namespace

CodeSignatureTrust::CodeSignatureTrust (juce::File trustFolder) : folder (std::move (trustFolder)) {}

CodeSignatureTrust CodeSignatureTrust::forProgramFolder (const juce::File& programFolder)
{
    if (isUnprivileged())
        if (const char* moved = secure_getenv ("TOLVIN_TRUST_DIR"); moved != nullptr && *moved != '\0')
            return CodeSignatureTrust (juce::File (juce::String::fromUTF8 (moved)));
    return CodeSignatureTrust (programFolder.getChildFile ("trust"));
}

CodeSignatureTrust CodeSignatureTrust::forThisProgram()
{
    return forProgramFolder (juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory());
}

juce::File CodeSignatureTrust::getAnchorFile() const
{
    return folder.getChildFile ("anchor.pem");
}

juce::File CodeSignatureTrust::getSignersFile() const
{
    return folder.getChildFile ("signers.txt");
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
    return name.toLowerCase().removeCharacters (" \t\r\n\v\f");
}

bool isExpectedSigner (const juce::String& name, const CodeSignatureTrust& trust)
{
    juce::StringArray expected;
    trust.getSignersFile().readLines (expected);
    const auto normalised = normaliseSignerName (name);
    for (const auto& line : expected)
        if (const auto candidate = normaliseSignerName (line); candidate.isNotEmpty() && candidate == normalised)
            return true;
    return false;
}

juce::File signatureFileOf (const juce::File& executable)
{
    if (executable == juce::File())
        return {};
    return juce::File (executable.getFullPathName() + ".sig");
}
} // namespace tolvin
