/*
 * Checks that registering a URL scheme writes a desktop entry and then adds the matching
 * association to mimeapps.list, leaving the rest of that file as it was. Each test points HOME and
 * the XDG variables into a temporary folder, calls registerUrlScheme and compares the resulting
 * files as text. The failure cases check what must stay untouched, which depends on the entry
 * being written before the association.
 */
#include "app/url_scheme.h"

#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace tolvin
{
namespace
{
    class UrlScheme : public ::testing::Test
    {
    protected:
        // Has to stay the first member: the variables and paths below are built from it, and
        // members are destroyed in reverse order, so the folder outlives them.
        test::TempFolder temp;
        test::ScopedEnvironmentVariable home { "HOME", (temp / "home").getFullPathName().toStdString() };
        test::ScopedEnvironmentVariable data { "XDG_DATA_HOME", (temp / "data").getFullPathName().toStdString() };
        test::ScopedEnvironmentVariable config { "XDG_CONFIG_HOME", (temp / "config").getFullPathName().toStdString() };
        juce::File entry = temp / "data/applications/tolvin-vesk.desktop";
        juce::File mimeApps = temp / "config/mimeapps.list";

        // Creates an empty file, with its parent folders, and gives it no execute permission;
        // registration asks only for an existing file. EXPECT is used because ASSERT cannot appear
        // in a function that returns a value.
        juce::File program (const juce::String& name)
        {
            auto file = temp / name;
            EXPECT_TRUE (file.create().wasOk());
            return file;
        }
    };

    TEST_F (UrlScheme, WritesTheDesktopEntryAndTheAssociation)
    {
        const auto executable = program ("bin/tolvin-vesk");
        ASSERT_TRUE (registerUrlScheme ("app.tolvin", "Tolvin Vesk", executable));

        const auto quotedPath = "\"" + executable.getFullPathName() + "\"";
        EXPECT_EQ (entry.loadFileAsString(), "[Desktop Entry]\nType=Application\nName=Tolvin Vesk\nExec=" + quotedPath
                                                 + " %u\nIcon=tolvin-vesk\nMimeType=x-scheme-handler/app.tolvin;\n"
                                                   "NoDisplay=true\nTerminal=false\n");
        EXPECT_EQ (mimeApps.loadFileAsString(),
                   "[Default Applications]\nx-scheme-handler/app.tolvin=tolvin-vesk.desktop\n");
        EXPECT_EQ (entry.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(),
                   1)
            << "no temporary file is left";
    }

    // A path with the characters a desktop entry's Exec key quotes must reach
    // the launcher as it is.
    TEST_F (UrlScheme, EscapesThePathForTheExecKey)
    {
        // The path is escaped twice, first for the quoted argument and then for the string value
        // of the key. So $ becomes \$ and then \\$ in the file, and the single backslash in e\f
        // becomes four. A percent sign is doubled instead, since a single one begins a field code
        // such as %u. The C++ literal below doubles each backslash once more.
        const auto executable = program ("a $b `c` \"d\" 100% e\\f");
        ASSERT_TRUE (registerUrlScheme ("app.tolvin", "Tolvin Vesk", executable));
        const auto folder = temp.get().getFullPathName();
        EXPECT_TRUE (entry.loadFileAsString().contains (
            "\nExec=\"" + folder + "/a \\\\$b \\\\`c\\\\` \\\\\"d\\\\\" 100%% e\\\\\\\\f\" %u\n"))
            << entry.loadFileAsString();
    }

    TEST_F (UrlScheme, KeepsTheOtherLinesOfMimeApps)
    {
        struct Case
        {
            const char* what;
            const char* before;
            const char* after;
        };
        // Each case compares the whole file, so comments, blank lines and the order of entries
        // have to survive. The last case shows that the key must match up to the equals sign:
        // "app.tolvin.other" begins with the scheme but belongs to another program, so its line
        // stays and a new one is added.
        const Case cases[] = {
            { "an earlier association is replaced in its place",
              "[Added Associations]\ntext/plain=gedit.desktop;\n\n[Default Applications]\nx-scheme-handler/"
              "https=firefox.desktop\nx-scheme-handler/app.tolvin=old.desktop\nimage/png=eog.desktop\n",
              "[Added Associations]\ntext/plain=gedit.desktop;\n\n[Default Applications]\nx-scheme-handler/"
              "https=firefox.desktop\nx-scheme-handler/app.tolvin=tolvin-vesk.desktop\nimage/png=eog.desktop\n" },
            { "a new association ends its section before the next one",
              "[Default Applications]\ntext/html=firefox.desktop\n\n[Removed Associations]\nimage/png=gimp.desktop\n",
              "[Default Applications]\ntext/html=firefox.desktop\nx-scheme-handler/app.tolvin=tolvin-vesk.desktop\n\n"
              "[Removed Associations]\nimage/png=gimp.desktop\n" },
            { "a file without the section gets it at its end",
              "# mine\n[Added Associations]\ntext/plain=vim.desktop;\n",
              "# mine\n[Added Associations]\ntext/plain=vim.desktop;\n\n[Default Applications]\nx-scheme-handler/"
              "app.tolvin=tolvin-vesk.desktop\n" },
            { "the scheme of another program is no match",
              "[Default Applications]\nx-scheme-handler/app.tolvin.other=x.desktop\n",
              "[Default Applications]\nx-scheme-handler/app.tolvin.other=x.desktop\nx-scheme-handler/"
              "app.tolvin=tolvin-vesk.desktop\n" },
        };
        const auto executable = program ("tolvin-vesk");
        ASSERT_TRUE (mimeApps.getParentDirectory().createDirectory().wasOk());
        for (const auto& c : cases)
        {
            ASSERT_TRUE (mimeApps.replaceWithText (c.before));
            EXPECT_TRUE (registerUrlScheme ("app.tolvin", "Tolvin Vesk", executable)) << c.what;
            EXPECT_EQ (mimeApps.loadFileAsString(), c.after) << c.what;
        }
    }

    TEST_F (UrlScheme, WritesNothingForAnExecutableThatIsNoFile)
    {
        ASSERT_TRUE ((temp / "folder").createDirectory().wasOk());
        // The four are an empty path, a folder, a missing file, and an existing file whose name
        // contains a line break, which would end the Exec line early. All must be refused before
        // any folder is created.
        for (const auto& executable : { juce::File(), temp / "folder", temp / "missing", program ("two\nlines") })
        {
            EXPECT_FALSE (registerUrlScheme ("app.tolvin", "Tolvin Vesk", executable)) << executable.getFullPathName();
            EXPECT_FALSE ((temp / "data").exists());
            EXPECT_FALSE ((temp / "config").exists());
        }
    }

    // The association must not point at an entry that was never written.
    TEST_F (UrlScheme, LeavesMimeAppsAloneWhenTheEntryCannotBeWritten)
    {
        // A regular file in place of the data folder makes it impossible to create the
        // applications folder below it.
        ASSERT_TRUE ((temp / "data").create().wasOk());
        EXPECT_FALSE (registerUrlScheme ("app.tolvin", "Tolvin Vesk", program ("tolvin-vesk")));
        EXPECT_FALSE ((temp / "config").exists());
    }

    // A FIFO in its place would block every start; a device would be read without end.
    TEST_F (UrlScheme, LeavesAMimeAppsThatIsNoRegularFileAloneWithoutWaiting)
    {
        ASSERT_TRUE ((temp / "config").createDirectory().wasOk());
        // Opening a FIFO for reading waits until something opens it for writing, which nobody does
        // here, so the test would hang if registration tried a plain read.
        ASSERT_EQ (::mkfifo (mimeApps.getFullPathName().toRawUTF8(), 0600), 0);
        EXPECT_FALSE (registerUrlScheme ("app.tolvin", "Tolvin Vesk", program ("tolvin-vesk")));
        ASSERT_TRUE (mimeApps.deleteFile());
        // The type that counts is that of the link's target, a device that never reports an end.
        // The link itself must still be there afterwards, not replaced by a new file.
        ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (mimeApps, true));
        EXPECT_FALSE (registerUrlScheme ("app.tolvin", "Tolvin Vesk", program ("tolvin-vesk")));
        EXPECT_TRUE (mimeApps.isSymbolicLink());
    }

    TEST_F (UrlScheme, DefaultsToTheFoldersBelowHome)
    {
        // These override the fixture's values until the end of the test. An unset variable and a
        // relative path must both lead to the defaults below HOME, since the XDG base directory
        // rules treat a relative path as invalid.
        const test::ScopedEnvironmentVariable noData { "XDG_DATA_HOME", std::nullopt };
        const test::ScopedEnvironmentVariable relativeConfig { "XDG_CONFIG_HOME", "relative" };
        ASSERT_TRUE (registerUrlScheme ("app.tolvin", "Tolvin Vesk", program ("tolvin-vesk")));
        EXPECT_TRUE ((temp / "home/.local/share/applications/tolvin-vesk.desktop").existsAsFile());
        EXPECT_TRUE ((temp / "home/.config/mimeapps.list").existsAsFile());
    }
} // namespace
} // namespace tolvin
