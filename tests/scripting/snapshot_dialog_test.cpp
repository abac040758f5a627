/*
 * Checks the snapshot module's save and load dialogs without showing any. RecordedDialogs keeps
 * each request, and a test plays the user by closing the latest dialog with a chosen file or with
 * nothing. Scripts open the dialogs, and the saving or restoring happens on closing, so the tests
 * can change the state, reset the runtime or destroy it in between. Files written this way are
 * read back through the ordinary load function.
 */
#include "foundation/meta_file_format.h"
#include "scripting/snapshot_text.h"
#include "tests/scripting/snapshot_runtime_fixture.h"
#include "tests/support/scripting/recorded_dialogs.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using namespace tolvin;
using Browser = juce::FileBrowserComponent;

class SnapshotDialogTest : public test::SnapshotRuntimeFixture
{
protected:
    // The local snapshot is visible only in code of the same chunk, so each call requires the
    // module again.
    void run (const std::string& code) const { eval ("local snapshot = require ('tolvin.media.snapshot')\n" + code); }

    // The loader leaves state.n in the global got, so a caller can check which state was in the
    // file.
    bool loadedByName (const juce::String& name) const
    {
        return outcome ("require ('tolvin.media.snapshot').load ('" + name.toStdString()
                        + "', function (state) got = state.n return true end)")
            .ok;
    }

    test::RecordedDialogs dialogs;
};

TEST_F (SnapshotDialogTest, ASaveDialogWritesTheStateAsItIsWhenTheUserConfirms)
{
    // state is a global, so the test can change the table while the dialog is open. Saving happens
    // on confirmation, so the file holds n = 2, not 1.
    run ("state = { n = 1 }\nsnapshot.saveWithDialog (nil, nil, state, {})");
    ASSERT_EQ (dialogs.opened.size(), 1u);
    const auto& request = dialogs.opened.front().request;
    EXPECT_EQ (request.title, "Save");
    EXPECT_EQ (request.startFolder, user());
    EXPECT_EQ (request.flags, Browser::saveMode | Browser::warnAboutOverwriting);

    eval ("state.n = 2");
    ASSERT_TRUE (user().getChildFile ("picked").createDirectory());
    dialogs.closeLast ({ user().getChildFile ("picked/name.txt") });
    // Without a given extension .lua is used, and it replaces the picked one: name.txt becomes
    // name.lua.
    ASSERT_TRUE (loadedByName ("picked/name.lua"));
    EXPECT_EQ (eval ("return got").as<int>(), 2);
    // Not a script's save: no other add-on is told.
    EXPECT_TRUE (messages.empty());
    EXPECT_EQ (addon().getNumOpenDialogs(), 0u);
}

TEST_F (SnapshotDialogTest, ASaveDialogWithADoubleDottedPackedExtensionPacksTheFile)
{
    // The extra dot is dropped, so '..zsf' acts like '.zsf'. The picked kept.lua is written as
    // kept.zsf, and the new extension decides that it is packed.
    run ("snapshot.saveWithDialog ('Keep', '..zsf', { n = 3 }, {})");
    dialogs.closeLast ({ user().getChildFile ("kept.lua") });
    const auto file = user().getChildFile ("kept.zsf");
    auto packed = TolvinMetaFileFormat::read (std::make_unique<juce::FileInputStream> (file));
    ASSERT_NE (packed, nullptr);
    EXPECT_TRUE (packed->readEntireStreamAsString().startsWith (juce::String (snapshotHeaderStart.data())));
    ASSERT_TRUE (loadedByName ("kept.zsf"));
    EXPECT_EQ (eval ("return got").as<int>(), 3);

    // The load dialog reads what the save dialog wrote.
    run ("snapshot.loadWithDialog ('Load', '*.zsf', function (state) picked = state.n return true end)");
    dialogs.closeLast ({ file });
    EXPECT_EQ (eval ("return picked").as<int>(), 3);
}

TEST_F (SnapshotDialogTest, ALoadDialogRestoresThePickedFileThroughTheLoaderWithItsFullPath)
{
    ASSERT_TRUE (outcome ("require ('tolvin.media.snapshot').save ('s.lua', true, { n = 4 }, {})").ok);
    run ("snapshot.loadWithDialog (nil, nil, function (state, metadata, info, path)\n"
         "  got = state.n .. ' ' .. path return true end)");
    ASSERT_EQ (dialogs.opened.size(), 1u);
    const auto& request = dialogs.opened.front().request;
    EXPECT_EQ (request.title, "Load");
    EXPECT_EQ (request.pattern, "*.lua");
    EXPECT_EQ (request.startFolder, user());
    EXPECT_EQ (request.flags, Browser::openMode | Browser::canSelectFiles);

    dialogs.closeLast ({ user().getChildFile ("s.lua") });
    // The loader gets the full path here, while the load function hands on the path that the
    // script gave it.
    EXPECT_EQ (eval ("return got").as<std::string>(), "4 " + user().getChildFile ("s.lua").getFullPathName());
}

TEST_F (SnapshotDialogTest, WithoutAUserDirectoryDialogsStartInTheHomeFolder)
{
    makeRuntime (juce::File());
    run ("snapshot.loadWithDialog ('Load', '*.lua', nil)");
    ASSERT_EQ (dialogs.opened.size(), 1u);
    EXPECT_EQ (dialogs.opened.front().request.startFolder,
               juce::File::getSpecialLocation (juce::File::userHomeDirectory));
}

TEST_F (SnapshotDialogTest, ACancelledDialogLetsGoOfItsValues)
{
    run ("snapshot.saveWithDialog ('Save', '.lua', {}, {})\nsnapshot.loadWithDialog ('Load', '*.lua', print)");
    EXPECT_EQ (addon().getNumOpenDialogs(), 2u);
    // An empty result stands for cancelling. The count then falls from 2 to 0, so the values kept
    // for each dialog are released.
    dialogs.closeLast ({});
    dialogs.closeLast ({});
    EXPECT_EQ (addon().getNumOpenDialogs(), 0u);
    EXPECT_EQ (user().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST_F (SnapshotDialogTest, ADialogClosingAfterAResetOrWithTheRuntimeGoneDoesNothing)
{
    ASSERT_TRUE (outcome ("require ('tolvin.media.snapshot').save ('s.lua', true, { n = 5 }, {})").ok);
    // The first round resets the Lua state and keeps the runtime; the second destroys the runtime
    // while both dialogs are still open.
    for (const bool destroy : { false, true })
    {
        makeRuntime();
        run ("snapshot.saveWithDialog ('Save', '.lua', { n = 6 }, {})\n"
             "snapshot.loadWithDialog ('Load', '*.lua', function () print ('restored') return true end)");
        if (destroy)
            runtime.reset();
        else
            runtime->resetState();
        log.clear();

        // Dialogs close in reverse order: s.lua answers the load dialog, late.txt the save dialog.
        // A restore would print a line into the log, and a save would create late.lua.
        dialogs.closeLast ({ user().getChildFile ("s.lua") });
        dialogs.closeLast ({ user().getChildFile ("late.txt") });
        EXPECT_FALSE (user().getChildFile ("late.lua").exists()) << destroy;
        EXPECT_TRUE (log.texts().empty()) << destroy << testing::PrintToString (log.texts());
        // After the second round there is no runtime left whose add-on could be asked.
        if (! destroy)
        {
            EXPECT_EQ (addon().getNumOpenDialogs(), 0u);
        }
    }
}
} // namespace
