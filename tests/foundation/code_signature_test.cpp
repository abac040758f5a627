/*
 * These tests sign small script files with throwaway certificates and check how the signature code
 * judges them, which signer name it reads and which trust folder it picks. A fixture object gives
 * its test a temporary folder for programs, while the signing authority and its trust folder are
 * shared by the whole run. Parameterised cases prepare a file or a trust folder, run the check
 * once and compare the kind of failure, where an empty optional means that the check passed. A
 * signature lives in a file of its own, found through signatureFileOf, so many cases spoil the
 * program and its signature separately. Tests that change trust data do so in a folder of their
 * own, never in the shared one.
 */
#include "foundation/code_signature.h"

#include "tests/support/case_name.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_certificates.h"
#include "tests/support/time_limit.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace
{
using tolvin::CodeSignatureTrust;
using tolvin::SignatureFailure;
using tolvin::SignerNameFailure;
using Signer = tolvin::test::TestSigningAuthority::Signer;

/** One authority for the whole suite: making its keys is the slow part. */
class SignatureFixture
{
public:
    // Static, so that the trust cases can reach the authority from lambdas that get no fixture.
    static const tolvin::test::TestSigningAuthority& authority()
    {
        // Built on the first call and kept until the process ends. Tests that never call this,
        // such as those for signer names, don't pay for the keys.
        static const tolvin::test::TestSigningAuthority shared;
        return shared;
    }

    /** A small program-like file, signed when a signer is given. */
    juce::File program (const juce::String& name, std::optional<Signer> signer = std::nullopt) const
    {
        // The content has to be written before signing, because the signature covers the bytes as
        // they are at that moment. Any later write to the file makes the signature stale, which
        // some cases do on purpose.
        auto file = folder / name;
        file.replaceWithText ("#!/bin/sh\nexit 0\n");
        if (signer)
            authority().signFile (file, *signer);
        return file;
    }

    // Refers to the shared trust folder, so a test must not alter what lies in there. A test that
    // needs other trust data builds its own CodeSignatureTrust.
    CodeSignatureTrust trust() const { return CodeSignatureTrust (authority().trustFolder()); }

    // Public, because the prepare functions get only a const reference to the fixture and still
    // have to place files here. GoogleTest makes a new fixture object for each test, so two cases
    // may both use the name "other" without meeting.
    tolvin::test::TempFolder folder;
};

// One way to set up a file and the verdict it must get.
struct VerifyCase
{
    // Two cases of one suite must not end up with the same test name, since GoogleTest refuses
    // duplicates.
    const char* what;
    // Returns the path to verify, which need not exist or be a regular file.
    std::function<juce::File (const SignatureFixture&)> prepare;
    // Empty when verification must succeed, otherwise the kind that must be reported.
    std::optional<SignatureFailure::Kind> kind;
};

// The test body passes itself to prepare as a SignatureFixture. That conversion works despite the
// protected base because the body is a member of a class derived from this one.
class VerifyExecutableSignature : public ::testing::TestWithParam<VerifyCase>, protected SignatureFixture
{
};

TEST_P (VerifyExecutableSignature, GivesTheKindOfTheFailure)
{
    const auto file = GetParam().prepare (*this);
    const auto failure = tolvin::verifyExecutableSignature (file, trust());
    // Compares only whether there is a failure. It must stop the test on a mismatch, because the
    // next step dereferences the expected kind, which is empty for the good case.
    ASSERT_EQ (failure.has_value(), GetParam().kind.has_value()) << (failure ? failure->detail : "no failure");
    if (failure)
    {
        EXPECT_EQ (failure->kind, *GetParam().kind) << failure->detail;
        // The detail text must be empty for these two kinds and filled for the others. An unsigned
        // file gives NotSigned, so detailed is true and an empty detail fails the test, whereas a
        // missing file gives InvalidFile and must come without one.
        const bool detailed =
            failure->kind != SignatureFailure::InvalidFile && failure->kind != SignatureFailure::WrongSigner;
        EXPECT_EQ (failure->detail.empty(), ! detailed) << failure->detail;
    }
}

// Signs first and then changes a single character, leaving the signature file as it was. The
// signature still parses and names the expected signer, so only the comparison with the content
// can fail.
juce::File changedAfterSigning (const SignatureFixture& fixture)
{
    auto file = fixture.program ("changed", Signer::expected);
    auto bytes = file.loadFileAsString();
    bytes = bytes.replace ("exit 0", "exit 1");
    file.replaceWithText (bytes);
    return file;
}

// The lambdas take auto&, which becomes a const SignatureFixture& when they are stored in the
// std::function of the case.
INSTANTIATE_TEST_SUITE_P (
    Files, VerifyExecutableSignature,
    ::testing::Values (
        VerifyCase { "signed by the expected signer", [] (auto& f) { return f.program ("good", Signer::expected); },
                     std::nullopt },
        VerifyCase { "missing", [] (auto& f) { return f.folder / "missing"; }, SignatureFailure::InvalidFile },
        VerifyCase { "missing with a valid signature beside it",
                     [] (auto& f)
                     {
                         // Only the program is deleted and its signature stays behind. The answer
                         // must be InvalidFile, so a valid signature can't make up for absent
                         // content.
                         const auto file = f.program ("gone", Signer::expected);
                         file.deleteFile();
                         return file;
                     },
                     SignatureFailure::InvalidFile },
        VerifyCase { "the empty path", [] (auto&) { return juce::File(); }, SignatureFailure::InvalidFile },
        VerifyCase { "a folder with a signature beside it",
                     [] (auto& f)
                     {
                         // Signing needs a regular file, so the folder can take over the name only
                         // after the signed file is gone. The signature beside it is still there.
                         const auto signedFile = f.program ("folder", Signer::expected);
                         signedFile.deleteFile();
                         signedFile.createDirectory();
                         return signedFile;
                     },
                     SignatureFailure::InvalidFile },
        VerifyCase { "a device", [] (auto&) { return juce::File ("/dev/null"); }, SignatureFailure::InvalidFile },
        VerifyCase { "a signature file that is a folder",
                     [] (auto& f)
                     {
                         // The program is left unsigned, which keeps the signature's path free for
                         // the folder. The program itself is fine, hence NotSigned and not
                         // InvalidFile.
                         const auto file = f.program ("folder signature");
                         tolvin::signatureFileOf (file).createDirectory();
                         return file;
                     },
                     SignatureFailure::NotSigned },
        VerifyCase { "unsigned", [] (auto& f) { return f.program ("unsigned"); }, SignatureFailure::NotSigned },
        VerifyCase { "a signature file that is no signature",
                     [] (auto& f)
                     {
                         // Text that can't be parsed as a signature counts the same as having
                         // none. BadSignature is kept for a real signature that doesn't match.
                         const auto file = f.program ("garbled");
                         tolvin::signatureFileOf (file).replaceWithText ("not a signature");
                         return file;
                     },
                     SignatureFailure::NotSigned },
        VerifyCase { "a byte changed after signing", changedAfterSigning, SignatureFailure::BadSignature },
        VerifyCase { "the signature of another file",
                     [] (auto& f)
                     {
                         // The borrowed signature is intact and comes from the expected signer.
                         // The two files differ in their exit code, 0 against 2, so the mismatch
                         // of content is the one thing wrong.
                         const auto other = f.program ("other", Signer::expected);
                         auto file = f.folder / "borrowed";
                         file.replaceWithText ("#!/bin/sh\nexit 2\n");
                         tolvin::signatureFileOf (other).copyFileTo (tolvin::signatureFileOf (file));
                         return file;
                     },
                     SignatureFailure::BadSignature },
        VerifyCase { "signed under a foreign authority",
                     [] (auto& f) { return f.program ("foreign", Signer::foreignAuthority); },
                     SignatureFailure::NotTrusted },
        VerifyCase { "signed with an expired certificate",
                     [] (auto& f) { return f.program ("expired", Signer::expired); }, SignatureFailure::NotTrusted },
        VerifyCase { "signed by a certificate without a common name",
                     [] (auto& f) { return f.program ("nameless", Signer::noCommonName); },
                     SignatureFailure::SignerUnreadable },
        VerifyCase { "signed by a certificate made for a server",
                     [] (auto& f) { return f.program ("server", Signer::serverOnly); }, SignatureFailure::NotTrusted },
        VerifyCase { "signed by a certificate whose key may not sign",
                     [] (auto& f) { return f.program ("encipher", Signer::noDigitalSignature); },
                     SignatureFailure::NotTrusted },
        VerifyCase { "signed by another name", [] (auto& f) { return f.program ("other", Signer::otherName); },
                     SignatureFailure::WrongSigner }),
    tolvin::test::NameFromWhat());

class CodeSignature : public ::testing::Test, protected SignatureFixture
{
};

TEST_F (CodeSignature, AFileThatCannotBeReadIsAnInvalidFile)
{
    // Permission bits don't stop root from reading, so under root the file would verify and the
    // expected failure would not appear.
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    const auto file = program ("unreadable", Signer::expected);
    // Permissions are taken away only after signing, which has to read the file. The path still
    // exists, so this differs from the missing file among the cases above.
    ASSERT_EQ (chmod (file.getFullPathName().toRawUTF8(), 0), 0);
    const auto failure = tolvin::verifyExecutableSignature (file, trust());
    ASSERT_TRUE (failure.has_value());
    EXPECT_EQ (failure->kind, SignatureFailure::InvalidFile);
}

// One way to spoil the trust data. All these cases must fail, so the kind is not optional as it is
// in VerifyCase.
struct TrustCase
{
    const char* what;
    // Gets an empty folder and has to fill it as well as spoil it.
    std::function<void (const juce::File& trustFolder)> prepare;
    SignatureFailure::Kind kind;
};

class TrustFolder : public ::testing::TestWithParam<TrustCase>, protected SignatureFixture
{
};

TEST_P (TrustFolder, ThatLacksAnAnchorOrTheSignerFailsEvenAGoodSignature)
{
    // Correctly signed by the expected signer, so whatever goes wrong below comes from the trust
    // folder.
    const auto file = program ("good", Signer::expected);
    // A folder for this case alone. Deleting anchor.pem from the authority's shared folder would
    // make later tests fail.
    tolvin::test::TempFolder trustFolder;
    GetParam().prepare (trustFolder.get());
    const auto failure = tolvin::verifyExecutableSignature (file, CodeSignatureTrust (trustFolder.get()));
    ASSERT_TRUE (failure.has_value());
    EXPECT_EQ (failure->kind, GetParam().kind) << failure->detail;
}

INSTANTIATE_TEST_SUITE_P (
    Folders, TrustFolder,
    ::testing::Values (TrustCase { "no anchor",
                                   [] (const juce::File& folder)
                                   {
                                       // Writes a complete folder first and then removes one file.
                                       // The signer names stay in place, so the missing anchor
                                       // alone decides the result.
                                       SignatureFixture::authority().writeTrustFolder (folder);
                                       folder.getChildFile ("anchor.pem").deleteFile();
                                   },
                                   SignatureFailure::NotTrusted },
                       TrustCase { "an anchor distrusted for code signing",
                                   [] (const juce::File& folder) {
                                       // Here the anchor file is present, which shows that its
                                       // mere existence is not enough to be trusted.
                                       SignatureFixture::authority().writeTrustFolder (
                                           folder, tolvin::test::TestSigningAuthority::Anchor::distrusted);
                                   },
                                   SignatureFailure::NotTrusted },
                       TrustCase { "no signer names",
                                   [] (const juce::File& folder)
                                   {
                                       // The anchor remains, so the certificate is still trusted
                                       // and the check gets as far as the name. A missing list has
                                       // to mean that no signer is accepted, not that any signer
                                       // is.
                                       SignatureFixture::authority().writeTrustFolder (folder);
                                       folder.getChildFile ("signers.txt").deleteFile();
                                   },
                                   SignatureFailure::WrongSigner },
                       TrustCase { "only other signer names",
                                   [] (const juce::File& folder)
                                   {
                                       SignatureFixture::authority().writeTrustFolder (folder);
                                       folder.getChildFile ("signers.txt").replaceWithText ("Someone Else\n");
                                   },
                                   SignatureFailure::WrongSigner }),
    tolvin::test::NameFromWhat());

TEST_F (CodeSignature, AFifoInPlaceOfTheFileOrItsSignatureDoesNotHoldTheCheckUp)
{
    const auto file = program ("waiting", Signer::expected);
    const auto signature = tolvin::signatureFileOf (file);
    const auto fifo = folder / "fifo";
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    // mkfifo fails when the path already exists, so the real signature has to go first.
    ASSERT_TRUE (signature.deleteFile());
    ASSERT_EQ (mkfifo (signature.getFullPathName().toRawUTF8(), 0600), 0);

    // Filled inside the timed function and read after it. They stay empty if a check didn't
    // finish, which the assertion on both catches before they are dereferenced.
    std::optional<SignatureFailure> fifoContent, fifoSignature;
    // A check held up on a FIFO is let go by opening its other end.
    const auto openWriters = [&]
    {
        // With O_NONBLOCK, opening a FIFO for writing fails at once when nobody reads it, so
        // letting go can't itself get stuck. When a reader is waiting, the open releases it and
        // the close gives it the end of the file.
        for (const auto& end : { fifo, signature })
            if (const int descriptor = open (end.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK); descriptor >= 0)
                close (descriptor);
    };
    EXPECT_TRUE (tolvin::test::endsWithin (
        std::chrono::seconds (5),
        [&]
        {
            // Both paths are FIFOs in the first call, and the content must be the one reported.
            // The second call has a regular program and only its signature is a FIFO, so the
            // verdict changes to NotSigned.
            fifoContent = tolvin::verifyDetachedSignature (fifo, signature, trust());
            fifoSignature = tolvin::verifyExecutableSignature (file, trust());
        },
        openWriters));
    ASSERT_TRUE (fifoContent.has_value() && fifoSignature.has_value());
    EXPECT_EQ (fifoContent->kind, SignatureFailure::InvalidFile);
    EXPECT_EQ (fifoSignature->kind, SignatureFailure::NotSigned);
}

TEST_F (CodeSignature, ChecksContentReadThroughAnotherPathAgainstTheSignatureGivenApart)
{
    const auto file = program ("installed", Signer::expected);
    // Only the program is copied, so no signature lies beside the copy. The check can pass only by
    // using the signature path it was given.
    const auto copy = folder / "private copy";
    ASSERT_TRUE (file.copyFileTo (copy));
    EXPECT_FALSE (tolvin::verifyDetachedSignature (copy, tolvin::signatureFileOf (file), trust()).has_value());

    // The same signature with other content must fail, so the success above was not owed to the
    // signature alone.
    const auto replacement = folder / "replacement";
    replacement.replaceWithText ("#!/bin/sh\nexit 3\n");
    const auto failure = tolvin::verifyDetachedSignature (replacement, tolvin::signatureFileOf (file), trust());
    ASSERT_TRUE (failure.has_value());
    EXPECT_EQ (failure->kind, SignatureFailure::BadSignature);
}

TEST_F (CodeSignature, ReadsTheFirstSignersNameWithoutVerifyingIt)
{
    // This signer is refused as WrongSigner by the full check, yet its name is returned. No trust
    // data is passed in, so the result says nothing about whether the signature holds.
    const auto name = tolvin::readSignerName (program ("changed later", Signer::otherName));
    ASSERT_TRUE (std::holds_alternative<juce::String> (name));
    EXPECT_EQ (std::get<juce::String> (name), tolvin::test::TestSigningAuthority::otherSignerName);

    const auto unsignedName = tolvin::readSignerName (program ("unsigned"));
    ASSERT_TRUE (std::holds_alternative<SignerNameFailure> (unsignedName));
    EXPECT_EQ (std::get<SignerNameFailure> (unsignedName).step, SignerNameFailure::OpeningSignature);
    // The error field carries the errno of the failed open, here that the signature file doesn't
    // exist.
    EXPECT_EQ (std::get<SignerNameFailure> (unsignedName).error, static_cast<std::uint32_t> (ENOENT));

    // This file has a signature that opens, so the failure has to come from a later step than for
    // the unsigned file.
    const auto nameless = tolvin::readSignerName (program ("nameless", Signer::noCommonName));
    ASSERT_TRUE (std::holds_alternative<SignerNameFailure> (nameless));
    EXPECT_EQ (std::get<SignerNameFailure> (nameless).step, SignerNameFailure::ReadingName);
}

struct SignerNameCase
{
    const char* what;
    const char* name;
    bool expected;
};

// Has no SignatureFixture, since matching names needs only a signers file and no keys or
// certificates.
class IsExpectedSigner : public ::testing::TestWithParam<SignerNameCase>
{
};

TEST_P (IsExpectedSigner, ComparesLowerCaseWithoutBlanks)
{
    // The list holds a name already in reduced form, an empty line and a name with blanks and a
    // tab. Both sides are reduced before comparing: the last line and "TOLVIN DEVELOPMENT SIGNING"
    // both become "tolvindevelopmentsigning" and match.
    tolvin::test::TempFolder trustFolder;
    (trustFolder / "signers.txt").replaceWithText ("tolvinreleasesigning\n\n  Tolvin Development\tSigning  \n");
    EXPECT_EQ (tolvin::isExpectedSigner (GetParam().name, CodeSignatureTrust (trustFolder.get())), GetParam().expected);
}

// The refused names show that a whole line must match. "Tolvin Release" reduces to the start of
// the first line, the run-together name spans two lines, and the empty name must not match the
// blank line.
INSTANTIATE_TEST_SUITE_P (
    Names, IsExpectedSigner,
    ::testing::Values (SignerNameCase { "other case and two blanks", "Tolvin Release  Signing", true },
                       SignerNameCase { "the second name", "TOLVIN DEVELOPMENT SIGNING", true },
                       SignerNameCase { "exactly as written", "tolvinreleasesigning", true },
                       SignerNameCase { "a tab and a trailing blank", "Tolvin\tRelease Signing ", true },
                       SignerNameCase { "a letter more", "Tolvin Release Signings", false },
                       SignerNameCase { "a part of a name", "Tolvin Release", false },
                       SignerNameCase { "both names run together", "tolvinreleasesigningtolvindevelopmentsigning",
                                        false },
                       SignerNameCase { "empty, though the file has a blank line", "", false }),
    tolvin::test::NameFromWhat());

TEST (CodeSignatureTrust, TheVariableMovesTheTrustFolderOnlyForAnUnprivilegedProcess)
{
    tolvin::test::TempFolder programFolder;
    tolvin::test::TempFolder moved;
    {
        // The inner block limits this setting to the first check, so that the default is tested
        // even if the variable is set in the surrounding environment.
        const tolvin::test::ScopedEnvironmentVariable unset ("TOLVIN_TRUST_DIR", std::nullopt);
        EXPECT_EQ (CodeSignatureTrust::forProgramFolder (programFolder.get()).getFolder(), programFolder / "trust");
    }
    const tolvin::test::ScopedEnvironmentVariable variable ("TOLVIN_TRUST_DIR",
                                                            moved.get().getFullPathName().toStdString());
    // Root must ignore the variable and keep the program's own folder. One run covers just one of
    // the two branches, depending on the user who runs it.
    const auto expected = geteuid() == 0 ? programFolder / "trust" : moved.get();
    EXPECT_EQ (CodeSignatureTrust::forProgramFolder (programFolder.get()).getFolder(), expected);

    // A relative path is ignored for every user, since it would depend on the current directory.
    // The expected folder is therefore the default one again, although it happens to have the same
    // last name.
    const tolvin::test::ScopedEnvironmentVariable relative ("TOLVIN_TRUST_DIR", "trust");
    EXPECT_EQ (CodeSignatureTrust::forProgramFolder (programFolder.get()).getFolder(), programFolder / "trust");
}

TEST (CodeSignatureTrust, OfNoFolderTrustsNothing)
{
    // Without a folder both file paths must be empty as well, and a name that the authority's own
    // trust folder would accept is turned down.
    const CodeSignatureTrust none { juce::File() };
    EXPECT_EQ (none.getAnchorFile(), juce::File());
    EXPECT_EQ (none.getSignersFile(), juce::File());
    EXPECT_FALSE (tolvin::isExpectedSigner (tolvin::test::TestSigningAuthority::expectedSignerName, none));
}
} // namespace
