/*
 * Checks FileDialogLauncher's pick, load and save dialogs without a user. RecordedDialogs keeps
 * each request a launch makes, and closeLast plays the user's answer, with an empty list standing
 * for a cancelled dialog. The tests look at the flags, title, folder and pattern of the request,
 * then at what reached the callback or the disk. The naming rule for saved files is tested on its
 * own through saveTarget.
 */
#include "scripting/file_dialog_launcher.h"
#include "tests/support/log_capture.h"
#include "tests/support/scripting/recorded_dialogs.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace
{
using namespace tolvin;
using Browser = juce::FileBrowserComponent;

struct SaveNameCase
{
    const char* chosen; // a name in the test's folder; empty for a cancelled dialog
    const char* extension;
    const char* target; // the name written; nullptr for none
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the case in its messages,
// in place of a dump of the struct's bytes.
void PrintTo (const SaveNameCase& c, std::ostream* out)
{
    *out << '"' << c.chosen << "\" + \"" << c.extension << '"';
}

class SaveTargets : public ::testing::TestWithParam<SaveNameCase>
{
protected:
    test::TempFolder temp;
};

TEST_P (SaveTargets, TheChosenNameKeepsItsStemAndTakesTheExtensionInTheChosenFolder)
{
    // The empty name has to become a default juce::File, since joining it to the folder would give
    // the folder itself and not a cancelled choice.
    const auto chosen = juce::String (GetParam().chosen).isEmpty() ? juce::File() : temp / GetParam().chosen;
    const auto target = FileDialogLauncher::saveTarget (chosen, GetParam().extension);
    if (GetParam().target == nullptr)
        EXPECT_FALSE (target.has_value()) << target->getFullPathName();
    else
    {
        ASSERT_TRUE (target.has_value());
        EXPECT_EQ (*target, temp / GetParam().target);
    }
}

// Only the last extension is replaced, so "archive.tar.gz" gives "archive.tar.lua". The wanted
// extension may come with no full stop, one or two, and the result has one. A name that is nothing
// but ".lua" counts as a stem and gives ".lua.lua". A choice in a folder that does not exist gives
// no target.
INSTANTIATE_TEST_SUITE_P (Names, SaveTargets,
                          ::testing::Values (SaveNameCase { "report.txt", ".lua", "report.lua" },
                                             SaveNameCase { "report", "lua", "report.lua" },
                                             SaveNameCase { "report.lua", "..lua", "report.lua" },
                                             SaveNameCase { "name", "..zsf", "name.zsf" },
                                             SaveNameCase { ".lua", ".lua", ".lua.lua" },
                                             SaveNameCase { "archive.tar.gz", ".lua", "archive.tar.lua" },
                                             SaveNameCase { "", ".lua", nullptr },
                                             SaveNameCase { "missing/report.txt", ".lua", nullptr }));

class FileDialogLauncherTest : public ::testing::Test
{
protected:
    test::TempFolder temp;
    test::RecordedDialogs dialogs;
    test::LuaLogCapture log;
};

struct PickFlagsCase
{
    int given;
    int opened;
};

class PickDialogFlags : public FileDialogLauncherTest, public ::testing::WithParamInterface<PickFlagsCase>
{
};

TEST_P (PickDialogFlags, APickDialogOpensWithTheCallersFlagsInOpenMode)
{
    // The callback does nothing but must not be empty, because a launch with an empty completion
    // opens no dialog and there would be no request to look at.
    FileDialogLauncher::launchFilePickDialog (
        "Pick", temp.get().getFullPathName(), "*.wav", [] (const juce::Array<juce::File>&) {}, GetParam().given);
    ASSERT_EQ (dialogs.opened.size(), 1u);
    const auto& request = dialogs.opened.front().request;
    EXPECT_EQ (request.flags, GetParam().opened);
    EXPECT_EQ (request.title, "Pick");
    EXPECT_EQ (request.startFolder, temp.get());
    EXPECT_EQ (request.pattern, "*.wav");
}

// Each case expects the given flags with openMode added and nothing else, so choosing folders does
// not bring in choosing files, nor the reverse.
INSTANTIATE_TEST_SUITE_P (Flags, PickDialogFlags,
                          ::testing::Values (PickFlagsCase { Browser::canSelectDirectories,
                                                             Browser::openMode | Browser::canSelectDirectories },
                                             PickFlagsCase { Browser::canSelectFiles,
                                                             Browser::openMode | Browser::canSelectFiles },
                                             PickFlagsCase { Browser::canSelectFiles | Browser::canSelectMultipleItems,
                                                             Browser::openMode | Browser::canSelectFiles
                                                                 | Browser::canSelectMultipleItems }));

TEST_F (FileDialogLauncherTest, APickDialogHandsOverEveryChosenFileAndACancelledOneNothing)
{
    std::vector<juce::Array<juce::File>> calls;
    const auto pick = [this, &calls]
    {
        FileDialogLauncher::launchFilePickDialog (
            "Pick", temp.get().getFullPathName(), "*",
            [&calls] (const juce::Array<juce::File>& files) { calls.push_back (files); },
            Browser::canSelectFiles | Browser::canSelectMultipleItems);
    };
    // The first round gives both files in a single call; the cancelled second round must add no
    // call, not even one with an empty array, so the count stays at one.
    pick();
    dialogs.closeLast ({ temp / "a.wav", temp / "b.wav" });
    pick();
    dialogs.closeLast ({});
    ASSERT_EQ (calls.size(), 1u);
    EXPECT_EQ (calls.front(), (juce::Array<juce::File> { temp / "a.wav", temp / "b.wav" }));
}

TEST_F (FileDialogLauncherTest, NoDialogOpensForAnEmptyCompletionOrTextMaker)
{
    // The two empty braces differ: the first is the start folder, the last is the callback that
    // keeps the dialog from opening.
    FileDialogLauncher::launchFilePickDialog ("Pick", {}, "*", {}, Browser::canSelectFiles);
    FileDialogLauncher::launchSaveDialog ("Save", {}, ".lua", {});
    EXPECT_TRUE (dialogs.opened.empty());
}

TEST_F (FileDialogLauncherTest, ALoadDialogReadsAnExistingFileAsItIsAndNothingElse)
{
    (temp / "folder").createDirectory();
    // The arguments turn off UTF-16 and the byte order mark and leave line endings alone, so the
    // file holds just these UTF-8 bytes and the comparison below can be exact.
    ASSERT_TRUE ((temp / "s.lua").replaceWithText (juce::CharPointer_UTF8 ("caf\xc3\xa9\n"), false, false, nullptr));
    std::vector<std::pair<juce::String, juce::String>> loaded;
    const auto launch = [this, &loaded]
    {
        FileDialogLauncher::launchLoadDialog ("Load", temp.get().getFullPathName(), "*.lua",
                                              [&loaded] (const juce::String& text, const juce::String& path)
                                              { loaded.emplace_back (text, path); });
        EXPECT_EQ (dialogs.opened.back().request.flags, Browser::openMode | Browser::canSelectFiles);
    };
    // Four answers, two calls. The first hands over "s.lua" and ignores the folder chosen along
    // with it, the missing file and the cancelled dialog hand over nothing, and the folder alone
    // gives an empty text with its path.
    for (const auto& choice :
         { juce::Array<juce::File> { temp / "s.lua", temp / "folder" }, juce::Array<juce::File> { temp / "gone.lua" },
           juce::Array<juce::File> {}, juce::Array<juce::File> { temp / "folder" } })
    {
        launch();
        dialogs.closeLast (choice);
    }
    ASSERT_EQ (loaded.size(), 2u);
    EXPECT_EQ (loaded[0].first, juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9\n")));
    EXPECT_EQ (loaded[0].second, (temp / "s.lua").getFullPathName());
    EXPECT_EQ (loaded[1], std::pair (juce::String(), (temp / "folder").getFullPathName()));
}

TEST_F (FileDialogLauncherTest, ASaveDialogWritesTheMadeTextUnderTheExtensionReplacingAnOldFile)
{
    ASSERT_TRUE ((temp / "report.lua").replaceWithText ("old"));
    int made = 0;
    // The text is captured by value, because the maker runs only when the dialog is closed, after
    // this lambda has returned and its parameter is gone.
    const auto launch = [this, &made] (juce::String text)
    {
        FileDialogLauncher::launchSaveDialog ("Save as", temp.get().getFullPathName(), ".lua",
                                              [&made, text]
                                              {
                                                  ++made;
                                                  return text;
                                              });
        const auto& request = dialogs.opened.back().request;
        EXPECT_EQ (request.flags, Browser::saveMode | Browser::warnAboutOverwriting);
        EXPECT_EQ (request.title, "Save as");
        EXPECT_EQ (request.pattern, "");
    };

    // A cancelled dialog must not even ask for the text, so the count stays at 0.
    launch ("new");
    dialogs.closeLast ({});
    EXPECT_EQ (made, 0);
    // Here the maker does run, raising the count to 1, but its empty text leaves the old file as
    // it was.
    launch ("");
    dialogs.closeLast ({ temp / "report.txt" });
    EXPECT_EQ ((temp / "report.lua").loadFileAsString(), "old");
    launch ("new");
    dialogs.closeLast ({ temp / "report.txt" });
    // One call came from the empty text and one from "new"; the cancelled round added none.
    EXPECT_EQ (made, 2);
    EXPECT_EQ ((temp / "report.lua").loadFileAsString(), "new");
    // The chosen name only supplies the stem: the text goes to "report.lua", and no file appears
    // under the name that was picked.
    EXPECT_FALSE ((temp / "report.txt").exists());
}
} // namespace
