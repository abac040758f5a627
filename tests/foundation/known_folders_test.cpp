/*
 * Checks where the application's folders are looked up: its own variables first, then the XDG
 * ones, then the usual places below the home folder. The fixture first clears the variables and
 * points HOME into a temporary folder, and each test then sets what it needs through scoped
 * variables of its own. Lookups read the environment at the time of the call, so those variables
 * must be alive when a folder is asked for. The last tests cover lookups that must not create
 * anything and the joining of child names.
 */
#include "foundation/known_folders.h"

#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace
{
using tolvin::test::ScopedEnvironmentVariable;
using tolvin::test::TempFolder;

// Every variable the folders are read from, set or removed for one test, with
// HOME in a temporary folder so that no fallback reaches the real home.
class KnownFolders : public ::testing::Test
{
protected:
    std::string path (const char* relative) const { return (temp / relative).getFullPathName().toStdString(); }

    // Must stay the first member: the initialiser of home calls path(), which reads temp. Members
    // are also destroyed in reverse order, so the folder outlives the variables that point into
    // it.
    TempFolder temp;
    // Only the name of the home folder is set; nothing makes the folder, which a later test relies
    // on to notice creation.
    ScopedEnvironmentVariable home { "HOME", path ("home") };
    // Removing the variables keeps settings of the machine that runs the tests from deciding a
    // result. A new variable read by the lookups needs a line here too.
    ScopedEnvironmentVariable localOverride { "TOLVIN_LOCAL_APP_DATA_DIR", std::nullopt };
    ScopedEnvironmentVariable commonOverride { "TOLVIN_COMMON_APP_DATA_DIR", std::nullopt };
    ScopedEnvironmentVariable documentsOverride { "TOLVIN_DOCUMENTS_DIR", std::nullopt };
    ScopedEnvironmentVariable musicOverride { "TOLVIN_MUSIC_DIR", std::nullopt };
    ScopedEnvironmentVariable temporaryOverride { "TOLVIN_TEMP_DIR", std::nullopt };
    ScopedEnvironmentVariable xdgData { "XDG_DATA_HOME", std::nullopt };
    ScopedEnvironmentVariable xdgDocuments { "XDG_DOCUMENTS_DIR", std::nullopt };
    ScopedEnvironmentVariable xdgMusic { "XDG_MUSIC_DIR", std::nullopt };
    ScopedEnvironmentVariable xdgCache { "XDG_CACHE_HOME", std::nullopt };
};

TEST_F (KnownFolders, OurVariablesComeFirst)
{
    ScopedEnvironmentVariable local ("TOLVIN_LOCAL_APP_DATA_DIR", path ("local"));
    ScopedEnvironmentVariable common ("TOLVIN_COMMON_APP_DATA_DIR", path ("common"));
    ScopedEnvironmentVariable documents ("TOLVIN_DOCUMENTS_DIR", path ("documents"));
    ScopedEnvironmentVariable music ("TOLVIN_MUSIC_DIR", path ("music"));
    ScopedEnvironmentVariable temporary ("TOLVIN_TEMP_DIR", path ("temporary"));
    // The XDG variables are set as rivals with different paths. Without them the test would pass
    // even if the order of the two groups were reversed.
    ScopedEnvironmentVariable xdg ("XDG_DATA_HOME", path ("xdg"));
    ScopedEnvironmentVariable xdgDocs ("XDG_DOCUMENTS_DIR", path ("xdg-documents"));
    ScopedEnvironmentVariable xdgCacheHome ("XDG_CACHE_HOME", path ("xdg-cache"));

    // The two application data folders get a Tolvin folder below the given path, while documents,
    // music and temporary are used exactly as given. The log folder builds on the user data folder
    // and so follows its override.
    EXPECT_EQ (tolvin::getUserAppDataDirectory(), temp / "local/Tolvin");
    EXPECT_EQ (tolvin::getCommonAppDataDirectory(), temp / "common/Tolvin");
    EXPECT_EQ (tolvin::getCommonDocumentsDirectory(), temp / "documents");
    EXPECT_EQ (tolvin::getUserMusicDirectory(), temp / "music");
    EXPECT_EQ (tolvin::getTemporaryDirectory(), temp / "temporary");
    EXPECT_EQ (tolvin::getLogDirectory ("app.tolvin.TolvinVesk"), temp / "local/Tolvin/logs/app.tolvin.TolvinVesk");
}

// The fixture has removed the application's own variables, so nothing outranks the XDG values. The
// machine-wide folder is left out, as no variable set here concerns it.
TEST_F (KnownFolders, XdgVariablesComeNext)
{
    ScopedEnvironmentVariable xdg ("XDG_DATA_HOME", path ("xdg"));
    ScopedEnvironmentVariable xdgDocs ("XDG_DOCUMENTS_DIR", path ("xdg-documents"));
    ScopedEnvironmentVariable xdgMus ("XDG_MUSIC_DIR", path ("xdg-music"));
    ScopedEnvironmentVariable xdgCacheHome ("XDG_CACHE_HOME", path ("xdg-cache"));

    EXPECT_EQ (tolvin::getUserAppDataDirectory(), temp / "xdg/Tolvin");
    EXPECT_EQ (tolvin::getCommonDocumentsDirectory(), temp / "xdg-documents");
    EXPECT_EQ (tolvin::getUserMusicDirectory(), temp / "xdg-music");
    EXPECT_EQ (tolvin::getTemporaryDirectory(), temp / "xdg-cache");
}

TEST_F (KnownFolders, WithoutVariablesTheUsualPlaces)
{
    // A relative path is not a valid XDG folder and is passed over.
    ScopedEnvironmentVariable xdg ("XDG_DATA_HOME", "relative/data");
    // Passing over means falling back to the home folder, not joining the value to the current
    // directory: the cache is expected at home/.cache, with no trace of "relative".
    ScopedEnvironmentVariable xdgCacheHome ("XDG_CACHE_HOME", "relative/cache");

    EXPECT_EQ (tolvin::getUserAppDataDirectory(), temp / "home/.local/share/Tolvin");
    EXPECT_EQ (tolvin::getCommonAppDataDirectory(), juce::File ("/var/lib/Tolvin"));
    EXPECT_EQ (tolvin::getCommonDocumentsDirectory(), temp / "home/Documents");
    EXPECT_EQ (tolvin::getUserMusicDirectory(), temp / "home/Music");
    EXPECT_EQ (tolvin::getTemporaryDirectory(), temp / "home/.cache");
}

// Without a home the per-user folders have no base: each is the empty path,
// which every writer refuses, rather than a folder at the root ("/Music",
// "/Tolvin") that the process might be allowed to make.
TEST_F (KnownFolders, WithoutAHomeThePerUserFoldersAreEmpty)
{
    // Hides the HOME of the fixture for this test. It is set to an empty text and not removed, so
    // an empty value has to count as no home. It must come before the table, whose entries are
    // looked up as it is built.
    ScopedEnvironmentVariable noHome ("HOME", "");
    const struct
    {
        const char* what;
        juce::File folder;
    } cases[] = {
        { "user app data", tolvin::getUserAppDataDirectory() },
        { "documents", tolvin::getCommonDocumentsDirectory() },
        { "music", tolvin::getUserMusicDirectory() },
        { "temporary", tolvin::getTemporaryDirectory() },
        { "log", tolvin::getLogDirectory ("app.tolvin.TolvinVesk") },
    };
    for (const auto& [what, folder] : cases)
        EXPECT_EQ (folder.getFullPathName().toStdString(), "") << what;

    // The machine-wide folder needs no home.
    EXPECT_EQ (tolvin::getCommonAppDataDirectory(), juce::File ("/var/lib/Tolvin"));
}

TEST_F (KnownFolders, NothingIsCreated)
{
    ScopedEnvironmentVariable local ("TOLVIN_LOCAL_APP_DATA_DIR", path ("local"));

    // The calls matter for what they might do on disk, so most results are dropped. Documents,
    // music and temporary all resolve below home here.
    const auto logs = tolvin::getLogDirectory ("app.tolvin.TolvinVesk");
    tolvin::getUserMusicDirectory();
    tolvin::getCommonDocumentsDirectory();
    tolvin::getTemporaryDirectory();

    EXPECT_FALSE (logs.exists());
    // Checking the top folders is enough, since nothing below them can exist without them.
    EXPECT_FALSE ((temp / "local").exists());
    EXPECT_FALSE ((temp / "home").exists());
}
TEST_F (KnownFolders, AChildIsJoinedAsWritten)
{
    // juce::File::getChildFile would take these for the home folder, a user's or the root.
    const auto folder = temp / "folder";
    // Each name starts with a character that would make it absolute or a home reference. Joined as
    // plain text, "/etc/passwd" has to end up inside the folder as well.
    for (const auto* name : { "~", "~/x", "~nobody/x", "/etc/passwd" })
    {
        const auto child = tolvin::childOfFolder (folder, name);
        EXPECT_TRUE (child.isAChildOf (folder)) << name << " gave " << child.getFullPathName();
    }
    EXPECT_EQ (tolvin::childOfFolder (folder, "~/x").getFullPathName(), folder.getFullPathName() + "/~/x");
    // The root already ends in a slash, so the join must not add a second one.
    EXPECT_EQ (tolvin::childOfFolder (juce::File ("/"), "etc").getFullPathName(), "/etc");
    // An empty folder gives an empty path. Otherwise the name alone could turn into a path at the
    // root or in the current directory.
    EXPECT_EQ (tolvin::childOfFolder (juce::File(), "etc"), juce::File());
}
} // namespace
