/*
 * Exercises the two ways to choose a product's content folder: as a new one, which has to hold no
 * files, and as an existing one, which has to hold enough of the files recorded in the manifest.
 * Each test lays out folders below a temporary drive, makes the choice, then compares the result
 * with two places that have to agree: the common file on disk and the open preferences object. A
 * refused choice has to leave both as they were. Folders made read-only are remembered by the
 * fixture and made writable again when it is destroyed.
 */
#include "app/content_folder.h"

#include "app/artifact_manifest.h"
#include "tests/app/preferences_fixture.h"
#include "tests/support/case_name.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tolvin
{
namespace
{
    using tolvin::test::PrintTo;

    using Result = ContentFolderResult;
    using Files = std::map<std::string, std::string>;

    constexpr const char* bundle = "app.maker.synth";

    /** The product "Synth" of "Maker" and a writable folder "drive" to choose folders in. */
    class ContentFolders : public test::PreferencesFolders
    {
    protected:
        // The body runs before the members and the base fixture are destroyed, so the folders are
        // writable again by then. An ordinary user cannot delete the entries of a folder that
        // lacks write permission.
        ~ContentFolders() override
        {
            for (const auto& folder : readOnlyFolders)
                folder.setReadOnly (false);
        }

        /** Makes the folder below "drive", with its parents. */
        juce::File folder (const char* relative) const
        {
            // An empty relative path gives "drive" itself, which is how cases get a writable
            // parent without making the child they choose.
            const auto made = drive.getChildFile (relative);
            EXPECT_TRUE (made.createDirectory().wasOk());
            return made;
        }

        /** Writes each file below the folder, making its folders. */
        static void place (const juce::File& folder, const Files& files)
        {
            for (const auto& [name, bytes] : files)
                write (folder.getChildFile (name), bytes);
        }

        // Takes write permission from the folder itself, not from what is below it, and remembers
        // it for the destructor. Returning the folder lets a case go on to name a missing child
        // below it.
        juce::File readOnly (const juce::File& made)
        {
            EXPECT_TRUE (made.setReadOnly (true));
            readOnlyFolders.push_back (made);
            return made;
        }

        /** The common file's "content_directory", or "(none)". */
        std::string recordedFolder() const
        {
            // "(none)" is not JSON and parsing it would throw, so it is returned as it is.
            const auto text = read (commonFile (bundle));
            if (text == "(none)")
                return text;
            // A common file without the key also gives "(none)", so the tests see no difference
            // between a missing file and one that records no folder.
            return nlohmann::json::parse (text).value ("content_directory", "(none)");
        }

        const juce::File drive = temp / "drive";
        ProductPreferences preferences = ProductPreferences::open ("Synth", "Maker", bundle);
        std::vector<juce::File> readOnlyFolders;
    };

    // Declared ahead because the two types need each other: a case's function takes the fixture,
    // and the fixture takes the case as its parameter.
    class ChoosingAFolder;

    struct ChooseCase
    {
        const char* what;
        /** Lays out what the case needs and gives the path chosen. */
        std::function<juce::File (ChoosingAFolder&)> prepare;
        // Also decides what is checked afterwards: only success may change the recorded folder.
        Result expected;
        /** Only a user the file system holds to its permissions can see the case. */
        bool needsPermissions = false;
    };

    // The helpers are protected in the base, and the cases' lambdas are not members, so the ones
    // they use are made public here.
    class ChoosingAFolder : public ContentFolders, public ::testing::WithParamInterface<ChooseCase>
    {
    public:
        // The cases call the fixture's helpers.
        using ContentFolders::drive;
        using ContentFolders::folder;
        using ContentFolders::place;
        using ContentFolders::readOnly;
    };

    // Runs once per case. The layout is built inside the test, because the temporary folders exist
    // only while a fixture does.
    TEST_P (ChoosingAFolder, AcceptsOnlyAnEmptyOrNewWritableFolderAndRecordsItWithoutMakingIt)
    {
        const auto& c = GetParam();
        if (c.needsPermissions && ::geteuid() == 0)
            GTEST_SKIP() << "root may write everywhere";

        const auto chosen = c.prepare (*this);
        // Taken before the call, so the last check shows both that an accepted missing folder was
        // not created and that a refused one was not removed.
        const bool existed = chosen.exists();

        EXPECT_EQ (chooseContentFolder (preferences, chosen), c.expected);

        const bool accepted = c.expected == Result::success;
        // A missing folder is recorded by its full path all the same: choosing "new/deeper"
        // records drive/new/deeper although neither level exists.
        EXPECT_EQ (recordedFolder(), accepted ? chosen.getFullPathName().toStdString() : "(none)");
        // Checks the open object as well as the file. Comparing with accepted covers both
        // directions: a refused path must not be the content directory.
        EXPECT_EQ (preferences.getContentDirectory() == chosen, accepted);
        EXPECT_EQ (chosen.exists(), existed);
    }

    // A missing folder is judged by its nearest existing ancestor: for drive/new/deeper that is
    // the writable drive, for locked/new/deeper the read-only "locked", which refuses it.
    INSTANTIATE_TEST_SUITE_P (
        ContentFolders, ChoosingAFolder,
        ::testing::Values (
            ChooseCase { "an empty existing folder", [] (auto& f) { return f.folder ("empty"); }, Result::success },
            ChooseCase { "a folder holding a file only in a subfolder",
                         [] (auto& f)
                         {
                             // The top level holds only a folder; the file two levels further down
                             // is enough to refuse it.
                             const auto chosen = f.folder ("full");
                             f.place (chosen, { { "sub/deeper/sample.wav", "x" } });
                             return chosen;
                         },
                         Result::errorExistsAndNotEmpty },
            ChooseCase { "a folder holding only a hidden file",
                         [] (auto& f)
                         {
                             const auto chosen = f.folder ("hidden");
                             // The file has no bytes and a dotted name, yet it counts as content.
                             f.place (chosen, { { ".marker", "" } });
                             return chosen;
                         },
                         Result::errorExistsAndNotEmpty },
            ChooseCase { "a folder holding only empty subfolders",
                         [] (auto& f)
                         {
                             // Folders alone, even a hidden one, do not count as content: empty
                             // means no file at any depth.
                             f.folder ("hollow/one/two");
                             f.folder ("hollow/.three");
                             return f.drive.getChildFile ("hollow");
                         },
                         Result::success },
            ChooseCase { "a missing folder below a writable one",
                         [] (auto& f) { return f.folder ("").getChildFile ("new"); }, Result::success },
            ChooseCase { "a missing folder two levels below a writable one",
                         [] (auto& f) { return f.folder ("").getChildFile ("new/deeper"); }, Result::success },
            ChooseCase { "a path naming a file",
                         [] (auto& f)
                         {
                             // The file exists and is not empty, but the answer is that it is no
                             // directory, so that check wins.
                             f.place (f.drive, { { "notes.txt", "x" } });
                             return f.drive.getChildFile ("notes.txt");
                         },
                         Result::errorNotADirectory },
            ChooseCase { "an empty path, which has no existing ancestor", [] (auto&) { return juce::File(); },
                         Result::errorWriteProtected },
            ChooseCase { "a read-only empty folder", [] (auto& f) { return f.readOnly (f.folder ("locked")); },
                         Result::errorWriteProtected, true },
            ChooseCase { "a missing folder below a read-only one",
                         [] (auto& f) { return f.readOnly (f.folder ("locked")).getChildFile ("new/deeper"); },
                         Result::errorWriteProtected, true }),
        test::NameFromWhat {});

    struct ExistingCase
    {
        const char* what;
        /** Placed in the recorded content folder and recorded in the manifest. */
        Files recorded;
        /** Placed in the folder chosen. */
        Files present;
        Result expected;
    };

    // Needs no public helpers, unlike the fixture above, because its cases are plain data and the
    // test body itself places the files.
    class FindingExistingContent : public ContentFolders, public ::testing::WithParamInterface<ExistingCase>
    {
    };

    // Sizes run from one to four bytes, so each file differs from the others in size as well as in
    // path.
    const Files fourRecorded { { "a.wav", "1" }, { "b.wav", "22" }, { "sub/c.wav", "333" }, { "d.wav", "4444" } };

    TEST_P (FindingExistingContent, AcceptsAFolderHoldingTheRecordedFilesWithTheirSizes)
    {
        const auto& c = GetParam();
        // Kept from before the choice, since success changes what the preferences return. A
        // refusal must leave exactly this folder.
        const auto recordedContent = preferences.getContentDirectory();
        // The files have to be on disk before they are recorded: the manifest is handed a path and
        // no size, and the sizes matter later.
        place (recordedContent, c.recorded);
        ArtifactManifest manifest (preferences);
        for (const auto& [name, bytes] : c.recorded)
            manifest.recordContentFile (recordedContent.getChildFile (name), std::nullopt);
        // Made even when the case places nothing in it, so a refusal here is about the content and
        // not about a missing folder.
        const auto chosen = folder ("copy");
        place (chosen, c.present);

        EXPECT_EQ (chooseExistingContentFolder (preferences, chosen), c.expected);

        const bool accepted = c.expected == Result::success;
        EXPECT_EQ (recordedFolder(), accepted ? chosen.getFullPathName().toStdString() : "(none)");
        EXPECT_EQ (preferences.getContentDirectory(), accepted ? chosen : recordedContent);
    }

    // The cases pin the share of recorded files that is needed: 3 of 4 is enough, 2 of 4 is not. A
    // file counts only at its recorded relative path and with its recorded size, so x/a.wav does
    // not stand for a.wav, nor two bytes for one. With nothing recorded, nothing can be missing
    // and an empty folder passes.
    INSTANTIATE_TEST_SUITE_P (
        ContentFolders, FindingExistingContent,
        ::testing::Values (
            ExistingCase { "three of four recorded files",
                           fourRecorded,
                           { { "a.wav", "1" }, { "b.wav", "22" }, { "sub/c.wav", "333" } },
                           Result::success },
            ExistingCase { "both of two recorded files",
                           { { "a.wav", "1" }, { "b.wav", "22" } },
                           { { "a.wav", "1" }, { "b.wav", "22" } },
                           Result::success },
            ExistingCase { "a product without recorded files in an empty folder", {}, {}, Result::success },
            ExistingCase { "two of four recorded files",
                           fourRecorded,
                           { { "a.wav", "1" }, { "b.wav", "22" } },
                           Result::errorContentNotFound },
            ExistingCase { "three recorded files of other sizes",
                           fourRecorded,
                           { { "a.wav", "11" }, { "b.wav", "2" }, { "sub/c.wav", "33" } },
                           Result::errorContentNotFound },
            ExistingCase { "three files at other places",
                           fourRecorded,
                           { { "x/a.wav", "1" }, { "x/b.wav", "22" }, { "c.wav", "333" } },
                           Result::errorContentNotFound },
            ExistingCase {
                "one of one recorded file missing", { { "a.wav", "1" } }, {}, Result::errorContentNotFound }),
        test::NameFromWhat {});

    TEST_F (ContentFolders, ExistingContentIsLookedForOnlyInAFolderThatExists)
    {
        place (drive, { { "notes.txt", "x" } });
        // The first two paths are answered differently when a new folder is chosen: there an empty
        // path is write protected and a missing folder is accepted.
        const struct
        {
            juce::File path;
            Result expected;
        } cases[] { { juce::File(), Result::errorDoesNotExist },
                    { drive.getChildFile ("missing"), Result::errorDoesNotExist },
                    { drive.getChildFile ("notes.txt"), Result::errorNotADirectory } };

        for (const auto& c : cases)
            EXPECT_EQ (chooseExistingContentFolder (preferences, c.path), c.expected) << c.path.getFullPathName();
        // One check after the loop is enough, because a folder recorded by an earlier case would
        // still be there.
        EXPECT_EQ (recordedFolder(), "(none)");
    }

    TEST_F (ContentFolders, AFolderThatCannotBeRecordedIsWriteProtectedAndTheOldOneStays)
    {
        const auto old = folder ("old");
        ProductPreferences::Modifier modifier (preferences);
        modifier.setContentDirectory (old);
        ASSERT_TRUE (modifier.commit());
        // The user file is written first; a folder in its place fails the commit, whoever runs the test.
        ASSERT_TRUE (userFile (bundle).deleteFile());
        // Writing below the user file's path turns that path into a folder, and the file inside
        // keeps it from being empty.
        write (userFile (bundle).getChildFile ("keep"), "x");

        // Empty, writable and without recorded files to look for, so it passes the checks of both
        // functions and only the failed commit can refuse it.
        const auto chosen = folder ("chosen");
        EXPECT_EQ (chooseContentFolder (preferences, chosen), Result::errorWriteProtected);
        EXPECT_EQ (chooseExistingContentFolder (preferences, chosen), Result::errorWriteProtected);

        // The common file comes after the user file in a commit, so the failure leaves it with the
        // old folder.
        EXPECT_EQ (recordedFolder(), old.getFullPathName().toStdString());
        EXPECT_EQ (preferences.getContentDirectory(), old);
    }
} // namespace
} // namespace tolvin
