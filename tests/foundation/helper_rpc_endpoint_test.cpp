/*
 * Checks where the helper's socket is placed and how its path is kept within the length limit. The
 * folder depends on elevation and on two environment variables; the path is that folder plus a
 * prefix and the caller ID, with a 32-digit digest in place of the ID when the plain form is too
 * long. Expected lengths are built from longestHelperSocketPath and the prefix, so the boundary
 * cases follow if either changes.
 */
#include "foundation/helper_rpc_endpoint.h"

#include "tests/support/scoped_environment.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>

namespace tolvin
{
namespace
{
    using test::ScopedEnvironmentVariable;

    const std::string prefix (helperEndpointPrefix);

    /** A folder path of exactly the given length. */
    juce::File folderOfLength (std::size_t length)
    {
        // The leading slash counts towards the length, so 5 gives "/ffff"; the length must be at
        // least 1.
        return juce::File (juce::String ("/") + juce::String::repeatedString ("f", static_cast<int> (length - 1)));
    }
} // namespace

TEST (HelperSocketFolder, ElevatedInRunElseTheUsersRuntimeThenTemporaryFolder)
{
    // The runtime folder has to be an absolute path: without its leading slash, "run/user/1000" is
    // passed over for the temporary folder. When elevated, neither variable has a say.
    const std::vector<std::tuple<bool, std::optional<std::string>, const char*>> cases {
        { true, "/run/user/1000", "/run/tolvin-vesk-helper" },
        { true, std::nullopt, "/run/tolvin-vesk-helper" },
        { false, "/run/user/1000", "/run/user/1000/tolvin-vesk-helper" },
        { false, "run/user/1000", "/tmp/cache-of-alice/tolvin-vesk-helper" },
        { false, std::nullopt, "/tmp/cache-of-alice/tolvin-vesk-helper" },
    };

    ScopedEnvironmentVariable temporary ("TOLVIN_TEMP_DIR", "/tmp/cache-of-alice");
    for (const auto& [elevated, runtime, expected] : cases)
    {
        ScopedEnvironmentVariable runtimeDir ("XDG_RUNTIME_DIR", runtime);
        EXPECT_EQ (getHelperSocketFolder (elevated).getFullPathName(), expected) << runtime.value_or ("(unset)");
    }
}

TEST (HelperSocketPath, PlainNameWhileItFitsThenAFixedLengthDigest)
{
    const std::string callerId = "a_very_long_user_name_0123456789abcdef";
    // The 1 is the slash between folder and file name.
    const auto plainLength = 1 + prefix.size() + callerId.size();
    const auto digestLength = 1 + prefix.size() + 32;

    // The folder takes exactly what the name leaves, so this path has the greatest length allowed
    // and one more character forces the digest.
    const auto fitting = folderOfLength (longestHelperSocketPath - plainLength);
    EXPECT_EQ (helperSocketPath (fitting, callerId).path,
               fitting.getFullPathName().toStdString() + "/" + prefix + callerId);

    const auto oneTooLong = folderOfLength (longestHelperSocketPath - plainLength + 1);
    const auto hashed = helperSocketPath (oneTooLong, callerId);
    EXPECT_EQ (hashed.error, "");
    EXPECT_EQ (hashed.path.size(), oneTooLong.getFullPathName().length() + digestLength);
    // The first 32 hexadecimal digits of SHA-256 ("a_very_long_user_name_0123456789abcdef").
    EXPECT_EQ (hashed.path,
               oneTooLong.getFullPathName().toStdString() + "/" + prefix + "e5c7f81f59e70e6f8e8894451c222a58");

    // The longest caller ID in the folder of the elevated helper needs the digest too.
    const std::string longest (64, 'z');
    const auto inRun = helperSocketPath (juce::File ("/run/tolvin-vesk-helper"), longest);
    EXPECT_EQ (inRun.path.size(), std::string ("/run/tolvin-vesk-helper").size() + digestLength);
    // The two IDs differ in their last character alone, so the digest must cover the whole ID and
    // not a cut-off part.
    EXPECT_NE (inRun.path, helperSocketPath (juce::File ("/run/tolvin-vesk-helper"), std::string (63, 'z') + "y").path);
}

TEST (HelperSocketPath, WhatCannotBeASocketIsRefusedWithAReason)
{
    const auto lastFitting = folderOfLength (longestHelperSocketPath - (1 + prefix.size() + 32));
    EXPECT_EQ (helperSocketPath (lastFitting, std::string (64, 'a')).path.size(), longestHelperSocketPath);

    // In the first case the folder is one character too long even for the digest form. The others
    // fail on the ID or the folder, whatever the length. Each must leave the path empty and give
    // an errno value along with the text.
    const std::vector<std::tuple<const char*, juce::File, std::string, const char*, int>> cases {
        { "folder too long", folderOfLength (lastFitting.getFullPathName().length() + 1), std::string (64, 'a'),
          "Socket path too long", ENAMETOOLONG },
        { "blank in the caller ID", juce::File ("/run/user/1000"), "alice smith", "Invalid caller ID", EINVAL },
        { "path in the caller ID", juce::File ("/run/user/1000"), "../../etc/passwd", "Invalid caller ID", EINVAL },
        { "empty caller ID", juce::File ("/run/user/1000"), "", "Invalid caller ID", EINVAL },
        { "no folder", juce::File(), "alice", "No folder", ENOENT },
    };

    for (const auto& [name, folder, callerId, error, errorCode] : cases)
    {
        const auto result = helperSocketPath (folder, callerId);
        EXPECT_EQ (result.path, "") << name;
        EXPECT_EQ (result.errorCode, errorCode) << name;
        EXPECT_NE (result.error.find (error), std::string::npos) << name << ": " << result.error;
    }
}
} // namespace tolvin
