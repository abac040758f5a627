/*
 * Calls listenOnHelperSocket on real folders and checks the owner and mode of what it leaves on
 * disk, and that a folder it must not use is turned down before a socket appears in it. The first
 * test walks a table of direct and elevated calls and connects to each resulting socket; the
 * second passes a symbolic link and then another user's folder. The elevated cases and the other
 * user's folder need root and are passed over without a failure under an ordinary account.
 */
#include "helper/helper_listening_socket.h"

#include "foundation/helper_rpc_socket.h"
#include "tests/helper/helper_layout.h"
#include "tests/support/temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

namespace tolvin
{
namespace
{
    using test::fileStatus;
    using test::FileStatus;
    using test::nobodyUser;
} // namespace

TEST (HelperListeningSocket, TheFolderAndSocketModesKeepOthersOut)
{
    const auto myself = ::geteuid();
    const std::vector<std::tuple<const char*, bool, std::function<void (const juce::File&)>, mode_t>> cases {
        { "direct, a new folder", false, [] (const juce::File&) {}, 0700 },
        { "direct, a folder others may enter", false,
          [] (const juce::File& folder) { ::mkdir (folder.getFullPathName().toRawUTF8(), 0777); }, 0700 },
        { "elevated, a new folder", true, [] (const juce::File&) {}, 0755 },
        { "elevated, a folder others may write", true,
          [] (const juce::File& folder) { ::mkdir (folder.getFullPathName().toRawUTF8(), 0777); }, 0755 },
    };

    for (const auto& [name, elevated, prepare, folderMode] : cases)
    {
        if (elevated && myself != 0)
            continue; // a socket is given to another user only by root
        test::TempFolder temp;
        const auto folder = temp / "sockets";
        const auto path = folder.getChildFile ("s").getFullPathName().toStdString();
        ::umask (0);
        // With the umask cleared, mkdir's 0777 reaches the disk as it is; under 022 the folder
        // would start as 0755 and the elevated case would have nothing to tighten.
        prepare (folder);
        ::umask (022);

        const uid_t owner = elevated ? nobodyUser : myself;
        const auto listening = listenOnHelperSocket (folder, path, elevated, owner);
        ASSERT_GE (listening.fd, 0) << name << ": " << listening.failedStep;

        // The folder stays with the running user even when the socket is handed over: 0755 lets
        // the other user through to the socket but not add or replace entries.
        EXPECT_EQ (fileStatus (folder), (FileStatus { folderMode, myself })) << name;
        EXPECT_EQ (fileStatus (juce::File (path)), (FileStatus { 0600, owner })) << name;
        const int client = connectToHelperSocket (path);
        EXPECT_GE (client, 0) << name;
        ::close (client);
        ::close (listening.fd);
    }
}

TEST (HelperListeningSocket, AFolderThatIsALinkOrAnotherUsersIsRefused)
{
    test::TempFolder temp;
    const auto elsewhere = temp / "elsewhere";
    elsewhere.createDirectory();
    const auto link = temp / "link";
    elsewhere.createSymbolicLink (link, false);

    // The link leads to a folder of the same user, so a check that followed it would find the
    // right owner.
    const auto viaLink =
        listenOnHelperSocket (link, link.getChildFile ("s").getFullPathName().toStdString(), false, ::geteuid());
    EXPECT_EQ (viaLink.fd, -1);
    EXPECT_EQ (viaLink.errorCode, EPERM);
    EXPECT_THAT (viaLink.failedStep, ::testing::HasSubstr ("checking the socket folder"));
    EXPECT_FALSE (elsewhere.getChildFile ("s").exists());

    if (::geteuid() != 0)
        return; // only root can make a folder of another user
    const auto others = temp / "others";
    others.createDirectory();
    ASSERT_EQ (::chown (others.getFullPathName().toRawUTF8(), nobodyUser, nobodyUser), 0);
    const auto theirs =
        listenOnHelperSocket (others, others.getChildFile ("s").getFullPathName().toStdString(), false, 0);
    EXPECT_EQ (theirs.fd, -1);
    EXPECT_EQ (theirs.errorCode, EPERM);
    EXPECT_FALSE (others.getChildFile ("s").exists());
}
} // namespace tolvin
