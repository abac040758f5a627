/*
 * Checks the signature of one file and prints either the kind of failure or the signer's name. The
 * signer is read only after the check has passed.
 */
#include "tools/vesk_cli/verify_command.h"

#include "foundation/code_signature.h"
#include "tools/vesk_cli/subcommand.h"

#include <iostream>

namespace tolvin::vesk_cli
{
namespace
{
    const char* describe (SignatureFailure::Kind kind)
    {
        switch (kind)
        {
            case SignatureFailure::InvalidFile: return "not a readable file";
            case SignatureFailure::NotSigned: return "not signed";
            case SignatureFailure::BadSignature: return "the signature does not match the file";
            case SignatureFailure::NotTrusted: return "the signature is not trusted";
            case SignatureFailure::SignerUnreadable: return "the signer cannot be read";
            case SignatureFailure::WrongSigner: return "signed by someone else";
        }
        // Reached by a value outside the listed kinds. As the switch has no default label, a
        // compiler can warn when a new kind lacks a text.
        return "unknown";
    }
} // namespace

// The trust folder is the one the program itself uses: "trust" beside it, or
// TOLVIN_TRUST_DIR for an unprivileged run.
int printSignatureCheck (std::span<const std::string_view> arguments)
{
    const auto path = juce::String::fromUTF8 (arguments[0].data(), static_cast<int> (arguments[0].size()));
    // A relative path is taken from the working directory, so "build/app" in "/home" becomes
    // "/home/build/app"; an absolute path is used as it is.
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);
    if (const auto failure = verifyExecutableSignature (file))
    {
        std::cout << "kind " << failure->kind << ": " << describe (failure->kind)
                  << (failure->detail.empty() ? "" : " (" + failure->detail + ")") << std::endl;
        // Written with its enum because the variable failure hides the enumerator of that name in
        // this block.
        return ExitCode::failure;
    }

    const auto name = readSignerName (file);
    // A signer name that cannot be read is shown as "?", and the exit code is still 0, since the
    // signature itself has passed.
    std::cout << "signed by " << (std::holds_alternative<juce::String> (name) ? std::get<juce::String> (name) : "?")
              << std::endl;
    return success;
}
} // namespace tolvin::vesk_cli
