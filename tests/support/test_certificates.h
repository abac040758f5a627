#pragma once

#include "tests/support/temp_folder.h"

#include <juce_core/juce_core.h>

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
} // namespace tolvin::test
