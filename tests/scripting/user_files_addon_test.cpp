/*
 * Runs the file functions that scripts get for the user directory against real files, folders and
 * links. The fixture builds the tree and a runtime, turns a Lua call into an Answer of success and
 * message, and collects opened dialogs and sent notices in lists that the tests read. An import
 * takes two steps: startImport has a dialog recorded, then choose closes it, which does the
 * copying and lets the script's callbacks fill Lua globals. The last suite calls importUserFiles
 * directly, without a dialog.
 */
#include "scripting/file_dialog_launcher.h"
#include "scripting/lua_addon.h"
#include "scripting/user_directory_path.h"
#include "scripting/user_files_import.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/scripting/lua_runtime_fixture.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace
{
using namespace tolvin;

using Answer = std::pair<bool, std::string>;
// The message is empty on success, so a comparison with this also catches a success that carries a
// text.
const Answer succeeded { true, "" };

/** Records the codes that the add-ons send one another. */
class NoticeRecorder : public LuaAddon
{
public:
    explicit NoticeRecorder (std::vector<std::uint32_t>& received)
    {
        // The callback keeps a reference to the vector, so the vector has to outlive the runtime
        // that owns this add-on.
        onAddonMessage = [&received] (std::uint32_t code) { received.push_back (code); };
    }
};

/** The home folder of every test here: GLib, which moves files to the trash,
    reads the home folder once a process. */
const juce::File& sharedHome()
{
    // Made on the first call and kept until the process ends, so the path that GLib remembers
    // stays valid after a single test's folder is gone.
    static const test::TempFolder home;
    return home.get();
}

/** A runtime over a user directory with files, folders and links that lead inside
    and out, files beside it, and a home folder with nothing in it; pick dialogs
    are recorded, not opened, and the notices of the add-ons are counted. */
class UserFilesAddonTest : public test::LuaRuntimeFixture
{
protected:
    UserFilesAddonTest()
    {
        // The home outlives each test, so what an earlier one left has to go first: a trash that
        // already holds an a.wav, or the plain file that blocks ".local". Links are not followed
        // while deleting.
        for (const auto& left : sharedHome().findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            left.isDirectory() ? left.deleteRecursively (false) : left.deleteFile();
        // Each file holds its own path as its content, which shows after a move or a copy where it
        // came from: "user/in/a.wav" reading "userX/a.wav" is the copy of the latter.
        for (const auto* name :
             { "user/a.wav", "user/sub/b.wav", "user/full/x.wav", "outside.wav", "outsideFolder/c.wav", "userX/a.wav" })
            write (name, name);
        (temp / "user/folder").createDirectory();
        link ("user/escape.wav", "outside.wav");
        link ("user/escapeFolder", "outsideFolder");
        link ("user/subLink", "user/sub");
        start (userDirectory());
    }

    ~UserFilesAddonTest() override
    {
        // Before the folder, the notices and the dialogs it reaches go.
        runtime.reset();
        // The recording opener captures this fixture, so it must not stay installed once the
        // fixture is gone.
        FileDialogLauncher::replaceChooserOpener (std::move (frameworkChooser));
    }

    juce::File userDirectory() const { return temp / "user"; }

    /** A fresh runtime over the directory, with an empty script loaded. */
    void start (const juce::File& directory)
    {
        LuaRuntime::Addons addons;
        // Every runtime started in a test reports to the same vector, so the notices add up across
        // a restart.
        addons.push_back (std::make_unique<NoticeRecorder> (notices));
        // The old runtime goes before the new one is built. With the assignment alone, the new one
        // would be constructed while the old one still lived.
        runtime.reset();
        runtime = std::make_unique<LuaRuntime> (modules.finder, projectInfo, std::move (addons), directory);
        ASSERT_TRUE (load ("").isValid());
    }

    // Makes missing parent folders and replaces a file that is already there, so a test can set up
    // a nested path in one call.
    void write (const juce::String& name, const juce::String& content) const
    {
        const auto file = temp / name;
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithText (content));
    }

    void link (const juce::String& from, const juce::String& to) const
    {
        std::filesystem::create_symlink ((temp / to).getFullPathName().toStdString(),
                                         (temp / from).getFullPathName().toStdString());
    }

    std::string read (const juce::String& name) const { return (temp / name).loadFileAsString().toStdString(); }

    /** The text with every "%" replaced by the test's folder. */
    std::string withFolder (const std::string& text) const
    {
        return juce::String (text).replace ("%", temp.get().getFullPathName()).toStdString();
    }

    /** What a function of "tolvin.media.user" answers, for example call ("exists ('a.wav')"). */
    Answer call (const std::string& functionCall) const
    {
        // table.pack stores the number of results in "n", so the check below notices a function
        // that answers with one value or three, even where the extra value is nil.
        const lua::Table answer (
            eval ("return table.pack (require ('tolvin.media.user')." + withFolder (functionCall) + ")"));
        EXPECT_EQ (answer.rawGet ("n").as<int>(), 2) << functionCall;
        return { answer.rawGet (1).as<bool>(), answer.rawGet (2).as<std::string>() };
    }

    /** Every entry below the test's folder, links not followed: a folder as "/", a
        link as "-> " and where it leads, a file as its content. */
    std::map<std::string, std::string> tree() const
    {
        namespace fs = std::filesystem;
        std::map<std::string, std::string> entries;
        const fs::path root = temp.get().getFullPathName().toStdString();
        for (const auto& entry : fs::recursive_directory_iterator (root))
        {
            const auto name = fs::relative (entry.path(), root).string();
            if (entry.is_symlink())
                entries[name] = "-> " + fs::read_symlink (entry.path()).string();
            else if (entry.is_directory())
                entries[name] = "/";
            else
                entries[name] = juce::File (entry.path().string()).loadFileAsString().toStdString();
        }
        return entries;
    }

    /** Starts an import into target that records its outcome in the globals
        "imported" (the paths) and "failed" (message and paths), and answers. */
    Answer startImport (const std::string& target, const std::string& options = "nil, nil, true")
    {
        // The script's two callbacks do not run here but when choose closes the dialog. Until then
        // both globals stay nil, which is how a test tells that neither callback was called.
        return call ("importFilesWithDialog (" + target + ", " + options
                     + ", function (paths) imported = paths end,"
                       " function (message, paths) failed = { message = message, paths = paths } end)");
    }

    /** Closes the last dialog with the files chosen, named below the test's folder. */
    void choose (const std::vector<juce::String>& names) const
    {
        juce::Array<juce::File> files;
        for (const auto& name : names)
            files.add (temp / name);
        ASSERT_FALSE (dialogs.empty());
        // Runs the kept callback at once, so the files and the globals can be checked as soon as
        // choose returns. The callback lives in the list, which lets a test close a dialog after
        // its runtime was reset or destroyed.
        dialogs.back().whenClosed (files);
    }

    // Lua reads a global that was never set as nil, so false means that nothing was stored under
    // the name.
    bool global (const char* name) const { return eval (std::string ("return ") + name).type() != lua::Type::nil; }

    test::TempFolder temp;
    // As members, both variables are set before the constructor's body starts a runtime. With no
    // XDG_DATA_HOME the trash falls at ".local/share/Trash" below the home, where the delete test
    // looks for it.
    test::ScopedEnvironmentVariable home { "HOME", sharedHome().getFullPathName().toStdString() };
    test::ScopedEnvironmentVariable dataHome { "XDG_DATA_HOME", std::nullopt };
    std::vector<std::uint32_t> notices;
    struct OpenedDialog
    {
        FileDialogLauncher::Request request;
        FileDialogLauncher::FilesChosen whenClosed;
    };
    std::vector<OpenedDialog> dialogs;
    // The initialiser does two things: it installs an opener that only records, and it keeps the
    // earlier one for the destructor to put back. It runs before the constructor's body, so no
    // runtime of this fixture meets the real opener.
    FileDialogLauncher::ChooserOpener frameworkChooser = FileDialogLauncher::replaceChooserOpener (
        [this] (const FileDialogLauncher::Request& request, FileDialogLauncher::FilesChosen whenClosed) {
            dialogs.push_back ({ request, std::move (whenClosed) });
        });
};

// Paths whose file is not strictly below the user directory by real path.
class UserFilesOutside : public UserFilesAddonTest, public ::testing::WithParamInterface<const char*>
{
};

TEST_P (UserFilesOutside, EveryFunctionRefusesThePathAndTouchesNothing)
{
    // The quotes make the path a Lua string; call fills in "%" afterwards.
    const std::string path = std::string ("'") + GetParam() + "'";
    const auto before = tree();
    EXPECT_EQ (call ("exists (" + path + ")"), (Answer { false, "File invalid: outside user documents directory" }));
    EXPECT_EQ (call ("deleteFile (" + path + ")"),
               (Answer { false, "File invalid: outside user documents directory" }));
    EXPECT_EQ (call ("deleteDirRecursively (" + path + ")"),
               (Answer { false, "Directory invalid: outside user documents directory" }));
    EXPECT_EQ (call ("moveFile (" + path + ", 'moved.wav')"),
               (Answer { false, "Source file invalid: outside user documents directory" }));
    // "a.wav" is a valid source and is still in place, as the calls before were refused, so only
    // the destination can be at fault here.
    EXPECT_EQ (call ("moveFile ('a.wav', " + path + ")"),
               (Answer { false, "Destination file invalid: outside user documents directory" }));
    EXPECT_EQ (tree(), before);
    EXPECT_TRUE (notices.empty());
}

// The first three are the user directory itself, which is refused like anything outside.
// "%/userX/a.wav" shares the beginning of its name with the user directory.
// "escapeFolder/missing.wav" does not exist, so the refusal must come from where its folder leads
// and not from the file.
INSTANTIATE_TEST_SUITE_P (Paths, UserFilesOutside,
                          ::testing::Values (".", "sub/..", "%/user", "..", "../outside.wav", "sub/../../outside.wav",
                                             "%/outside.wav", "%/userX/a.wav", "/", "escape.wav", "escapeFolder",
                                             "escapeFolder/c.wav", "escapeFolder/missing.wav",
                                             "subLink/../../outside.wav"));

struct AnswerCase
{
    std::string call; // "%" stands for the test's folder
    Answer answer;
};

void PrintTo (const AnswerCase& answer, std::ostream* out)
{
    *out << answer.call;
}

class UserFilesAnswers : public UserFilesAddonTest, public ::testing::WithParamInterface<AnswerCase>
{
};

TEST_P (UserFilesAnswers, CallsThatChangeNothingAnswerWithoutANotice)
{
    // A script may pass a number as a path, and it is taken as its text: exists (5) has to find
    // this file, and exists (2.5) the next one.
    write ("user/5", "five");
    write ("user/2.5", "two and a half");
    const auto before = tree();
    EXPECT_EQ (call (GetParam().call), GetParam().answer);
    EXPECT_EQ (tree(), before);
    EXPECT_TRUE (notices.empty());
}

// Longer than the 255 bytes that common Linux file systems allow for one name, so neither a file
// nor a folder of this name can be made.
const std::string longName (300, 'x');

// Numbers count as texts, while nil, tables and booleans count as an empty path. Deleting what is
// missing succeeds, but sends no notice as nothing changed. A link to a folder is a directory to
// deleteFile. "full" is a folder with a file in it, so moving onto it gets past the check for an
// existing file and fails in the move itself; the empty "folder" among the move cases further down
// is replaced instead.
INSTANTIATE_TEST_SUITE_P (
    Calls, UserFilesAnswers,
    ::testing::Values (
        AnswerCase { "exists ('a.wav')", succeeded }, AnswerCase { "exists ('sub/../sub/b.wav')", succeeded },
        AnswerCase { "exists ('%/user/a.wav')", succeeded }, AnswerCase { "exists ('subLink/b.wav')", succeeded },
        AnswerCase { "exists (5)", succeeded }, AnswerCase { "exists (2.5)", succeeded },
        AnswerCase { "exists ('folder')", { false, "File does not exist." } },
        AnswerCase { "exists ('missing.wav')", { false, "File does not exist." } },
        AnswerCase { "exists ('')", { false, "Path is an empty string." } },
        AnswerCase { "exists ()", { false, "Path is an empty string." } },
        AnswerCase { "exists ({ 'a.wav' })", { false, "Path is an empty string." } },
        AnswerCase { "exists (true)", { false, "Path is an empty string." } },
        AnswerCase { "deleteFile ()", { false, "Path is an empty string." } },
        AnswerCase { "deleteFile ('missing.wav')", succeeded },
        AnswerCase { "deleteFile ('folder')", { false, "File is a directory." } },
        AnswerCase { "deleteFile ('subLink')", { false, "File is a directory." } },
        AnswerCase { "deleteDirRecursively ()", { false, "Path is an empty string." } },
        AnswerCase { "deleteDirRecursively ('missing')", succeeded },
        AnswerCase { "deleteDirRecursively ('a.wav')", { false, "Not a directory." } },
        AnswerCase { "moveFile ()", { false, "Current Path is an empty string." } },
        AnswerCase { "moveFile (nil, 'b.wav')", { false, "Current Path is an empty string." } },
        AnswerCase { "moveFile ('a.wav')", { false, "New Path is an empty string." } },
        AnswerCase { "moveFile ('a.wav', {})", { false, "New Path is an empty string." } },
        AnswerCase { "moveFile ('missing.wav', 'b.wav')", { false, "Source file doesn't exist." } },
        AnswerCase { "moveFile ('sub', 'moved')", { false, "Source file doesn't exist." } },
        AnswerCase { "moveFile ('a.wav', 'sub/b.wav')", { false, "Destination file already exists." } },
        AnswerCase { "moveFile ('a.wav', 'a.wav')", { false, "Destination file already exists." } },
        AnswerCase { "moveFile ('a.wav', 'full')", { false, "Unable to move file." } },
        AnswerCase { "moveFile ('a.wav', 'sub/b.wav/c.wav')", { false, "Can't create destination directory." } },
        // The first folder is made, the one below it cannot be: neither stays.
        AnswerCase { "moveFile ('a.wav', 'made/more/" + longName + "/a.wav')",
                     { false, "Can't create destination directory." } },
        // The folders are made, the move itself fails: they go again.
        AnswerCase { "moveFile ('a.wav', 'made/more/" + longName + ".wav')", { false, "Unable to move file." } }));

// A fresh home has no trash yet: the delete makes it, and leaves the record a
// desktop's trash restores the file from.
TEST_F (UserFilesAddonTest, DeleteFileMovesTheFileOrTheLinkToTheTrashWithItsRecordAndSendsOneNotice)
{
    const auto trash = sharedHome().getChildFile (".local/share/Trash");
    // This link stays inside the user directory, so deleteFile accepts it, unlike "escape.wav",
    // which leads out.
    link ("user/inner.wav", "user/sub/b.wav");

    EXPECT_EQ (call ("deleteFile ('a.wav')"), succeeded);
    EXPECT_FALSE ((temp / "user/a.wav").exists());
    EXPECT_EQ (trash.getChildFile ("files/a.wav").loadFileAsString(), "user/a.wav");
    juce::StringArray record;
    trash.getChildFile ("info/a.wav.trashinfo").readLines (record);
    // Only the lines with text count towards the three that are expected.
    record.removeEmptyStrings();
    // Stops the test here if lines are missing, as the checks below read them by index.
    ASSERT_EQ (record.size(), 3) << record.joinIntoString ("\n");
    EXPECT_EQ (record[0], "[Trash Info]");
    // The record holds the path escaped as a URI's; the test folder's needs no escapes.
    const auto original = (temp / "user/a.wav").getFullPathName();
    ASSERT_TRUE (original.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~/"));
    EXPECT_EQ (record[1], "Path=" + original);
    EXPECT_TRUE (record[2].startsWith ("DeletionDate=")) << record[2];
    EXPECT_EQ (notices, std::vector<std::uint32_t> { LuaAddon::userContentChanged });

    EXPECT_EQ (call ("deleteFile ('inner.wav')"), succeeded);
    // The link itself went to the trash and not the file it leads to, which the next line finds
    // unchanged.
    EXPECT_TRUE ((trash.getChildFile ("files/inner.wav")).isSymbolicLink());
    EXPECT_EQ (read ("user/sub/b.wav"), "user/sub/b.wav");
    // The list was not cleared in between: one notice from each of the two deletes.
    EXPECT_EQ (notices.size(), 2u);
}

// The plain file left at ".local" would block the trash for later tests too; the fixture's
// constructor clears the shared home before each one.
TEST_F (UserFilesAddonTest, DeleteFileWhereNoTrashCanBeMadeKeepsTheFile)
{
    // The trash's folder would go below a file.
    ASSERT_TRUE (sharedHome().getChildFile (".local").replaceWithText ("not a folder"));
    // There is no falling back to a permanent delete: the call fails, the file stays and no notice
    // is sent.
    EXPECT_EQ (call ("deleteFile ('a.wav')"), (Answer { false, "Unable to move file to trash." }));
    EXPECT_EQ (read ("user/a.wav"), "user/a.wav");
    EXPECT_TRUE (notices.empty());
}

TEST_F (UserFilesAddonTest, DeleteDirRecursivelyRemovesLinksInsideButNeverWhatTheyLeadTo)
{
    write ("user/doomed/x.wav", "x");
    // A hidden file has to be found and removed as well, since a folder that still holds something
    // cannot be removed.
    write ("user/doomed/deeper/.hidden", "hidden");
    link ("user/doomed/deeper/out", "outsideFolder");
    link ("user/doomed/outFile.wav", "outside.wav");
    // This target lies inside the user directory, where deleting is allowed, and still has to
    // survive: being allowed to delete it is no reason to follow the link.
    link ("user/doomed/kept", "user/sub");

    EXPECT_EQ (call ("deleteDirRecursively ('doomed')"), succeeded);
    EXPECT_FALSE ((temp / "user/doomed").exists());
    EXPECT_EQ (read ("outsideFolder/c.wav"), "outsideFolder/c.wav");
    EXPECT_EQ (read ("outside.wav"), "outside.wav");
    EXPECT_EQ (read ("user/sub/b.wav"), "user/sub/b.wav");
    // One notice covers the whole folder, however many entries went with it.
    EXPECT_EQ (notices, std::vector<std::uint32_t> { LuaAddon::userContentChanged });
}

// deleteFile refuses this same link as a directory, so this is the call that removes it.
TEST_F (UserFilesAddonTest, DeleteDirRecursivelyOfALinkInsideRemovesTheLinkAlone)
{
    EXPECT_EQ (call ("deleteDirRecursively ('subLink')"), succeeded);
    EXPECT_FALSE ((temp / "user/subLink").isSymbolicLink());
    EXPECT_EQ (read ("user/sub/b.wav"), "user/sub/b.wav");
}

// The two paths differ where the destination is absolute or goes through a link: "subLink/a.wav"
// is looked up as "sub/a.wav", the place where the file really lands.
struct MoveCase
{
    const char* destination;
    const char* movedTo; // below the user directory
};

void PrintTo (const MoveCase& move, std::ostream* out)
{
    *out << move.destination;
}

class UserFilesMoves : public UserFilesAddonTest, public ::testing::WithParamInterface<MoveCase>
{
};

TEST_P (UserFilesMoves, TheFileLandsAtItsDestinationAndOneNoticeIsSent)
{
    EXPECT_EQ (call (std::string ("moveFile ('a.wav', '") + GetParam().destination + "')"), succeeded);
    EXPECT_FALSE ((temp / "user/a.wav").exists());
    // The content is the old path, which proves that the moved file is the one found here.
    EXPECT_EQ (read (juce::String ("user/") + GetParam().movedTo), "user/a.wav");
    // Folders made on the way, as for "new/deeper/a.wav", bring no notice of their own.
    EXPECT_EQ (notices, std::vector<std::uint32_t> { LuaAddon::userContentChanged });
}

INSTANTIATE_TEST_SUITE_P (Destinations, UserFilesMoves,
                          ::testing::Values (MoveCase { "renamed.wav", "renamed.wav" },
                                             MoveCase { "sub/a.wav", "sub/a.wav" },
                                             MoveCase { "subLink/a.wav", "sub/a.wav" },
                                             MoveCase { "new/deeper/a.wav", "new/deeper/a.wav" },
                                             MoveCase { "%/user/new/a.wav", "new/a.wav" },
                                             // An empty folder is replaced by the file.
                                             MoveCase { "folder", "folder" }));

TEST_F (UserFilesAddonTest, AnImportStartsThePickDialogAndAnswersBeforeAnythingIsCopied)
{
    EXPECT_EQ (startImport ("'in'", "'Pick samples', '*.wav;*.aif', true"), succeeded);
    ASSERT_EQ (dialogs.size(), 1u);
    EXPECT_EQ (dialogs[0].request.title, "Pick samples");
    EXPECT_EQ (dialogs[0].request.pattern, "*.wav;*.aif");
    // The dialog starts at the user directory and not at the target "in", which says only where
    // the copies go.
    EXPECT_EQ (dialogs[0].request.startFolder, userDirectory());
    EXPECT_EQ (dialogs[0].request.flags, juce::FileBrowserComponent::openMode
                                             | juce::FileBrowserComponent::canSelectFiles
                                             | juce::FileBrowserComponent::canSelectMultipleItems);
    // The target folder is not made while the dialog is still open.
    EXPECT_FALSE ((temp / "user/in").exists());
    EXPECT_TRUE (notices.empty());
}

struct DialogCase
{
    const char* options; // title, patterns, allow multiple
    const char* title;
    const char* pattern;
    bool multiple;
};

void PrintTo (const DialogCase& dialog, std::ostream* out)
{
    *out << dialog.options;
}

class UserFilesImportDialogs : public UserFilesAddonTest, public ::testing::WithParamInterface<DialogCase>
{
};

TEST_P (UserFilesImportDialogs, TheDialogTakesTheDefaultsForMissingTextsAndPicksSeveralFilesOnlyWhenAsked)
{
    // An empty text is a valid target, the user directory itself; only a target that is no text is
    // turned down.
    ASSERT_EQ (startImport ("''", GetParam().options), succeeded);
    ASSERT_EQ (dialogs.size(), 1u);
    EXPECT_EQ (dialogs[0].request.title, GetParam().title);
    EXPECT_EQ (dialogs[0].request.pattern, GetParam().pattern);
    EXPECT_EQ ((dialogs[0].request.flags & juce::FileBrowserComponent::canSelectMultipleItems) != 0,
               GetParam().multiple);
    EXPECT_NE (dialogs[0].request.flags & juce::FileBrowserComponent::canSelectFiles, 0);
}

// A table or a function is no text, so the default title and pattern apply, as they do for empty
// texts. The third value follows Lua's rule that only nil and false are false, so 0 allows several
// files. The number 7 becomes the title "7".
INSTANTIATE_TEST_SUITE_P (Options, UserFilesImportDialogs,
                          ::testing::Values (DialogCase { "nil, nil, nil", "Import", "*.*", false },
                                             DialogCase { "'', '', false", "Import", "*.*", false },
                                             DialogCase { "{}, print, 0", "Import", "*.*", true },
                                             DialogCase { "7, '*.mid', 'yes'", "7", "*.mid", true }));

TEST_F (UserFilesAddonTest, AnImportWithoutATargetIsLoggedAndOpensNoDialog)
{
    // Cleared so that the count at the end holds only these three imports, each of which logs its
    // refusal once.
    log.clear();
    for (const auto* target : { "nil", "{}", "true" })
    {
        EXPECT_EQ (startImport (target), (Answer { false, "Target directory must be supplied." })) << target;
    }
    EXPECT_TRUE (dialogs.empty());
    EXPECT_EQ (log.count ("Target directory must be supplied."), 3);
}

TEST_F (UserFilesAddonTest, ImportedFilesAreReportedByTheirPathsInTheUserDirectoryWithOneNotice)
{
    // An older file at the destination, which the import has to overwrite.
    write ("user/in/new/c.wav", "old c");
    // The four backslashes reach Lua as two and the script's string as one, so the target is
    // "in\new". The backslash works as a separator: the files land in "user/in/new" and are
    // reported with forward slashes.
    ASSERT_EQ (startImport ("'in\\\\new'"), succeeded);
    choose ({ "outside.wav", "outsideFolder/c.wav" });
    // The paths come in the order in which the files were chosen, relative to the user directory.
    EXPECT_EQ (strings ("imported"), (std::vector<std::string> { "in/new/outside.wav", "in/new/c.wav" }));
    EXPECT_FALSE (global ("failed"));
    EXPECT_EQ (read ("user/in/new/outside.wav"), "outside.wav");
    // The new content shows that "old c" was replaced without an error.
    EXPECT_EQ (read ("user/in/new/c.wav"), "outsideFolder/c.wav");
    EXPECT_EQ (notices, std::vector<std::uint32_t> { LuaAddon::userContentChanged });
}

TEST_F (UserFilesAddonTest, AFileAlreadyAtItsDestinationByAnyPathCountsAsImportedUncopied)
{
    ASSERT_EQ (startImport ("'subLink'"), succeeded);
    // Both choices and the destination "user/subLink/b.wav" are one and the same file by real
    // path. Copying it onto itself could destroy it, so it has to be left alone.
    choose ({ "user/sub/b.wav", "user/subLink/b.wav" });
    // Paths are reported through the target as the script named it, "subLink" and not "sub", and a
    // file chosen twice is listed twice.
    EXPECT_EQ (strings ("imported"), (std::vector<std::string> { "subLink/b.wav", "subLink/b.wav" }));
    EXPECT_EQ (read ("user/sub/b.wav"), "user/sub/b.wav");
}

TEST_F (UserFilesAddonTest, ADestinationThatIsAFolderFailsThatFileAloneAndTheErrorListsTheOthers)
{
    (temp / "user/in/outside.wav").createDirectory();
    ASSERT_EQ (startImport ("'in'"), succeeded);
    // The file that fails stands in the middle, so "in/c.wav" in the list below shows that the
    // import goes on after a failure.
    choose ({ "userX/a.wav", "outside.wav", "outsideFolder/c.wav" });
    // With one failure only the error callback runs, and it is the one that gets the paths of the
    // files that were copied.
    EXPECT_FALSE (global ("imported"));
    EXPECT_EQ (value<std::string> ("failed.message"),
               "Target 'in/outside.wav' is a directory and cannot be overwritten with a file");
    EXPECT_EQ (strings ("failed.paths"), (std::vector<std::string> { "in/a.wav", "in/c.wav" }));
    EXPECT_EQ (read ("user/in/a.wav"), "userX/a.wav");
    EXPECT_TRUE ((temp / "user/in/outside.wav").isDirectory());
    // Files were copied despite the failure, so the notice is still sent, once.
    EXPECT_EQ (notices, std::vector<std::uint32_t> { LuaAddon::userContentChanged });
}

TEST_F (UserFilesAddonTest, AMissingChosenFileStopsTheImportBeforeAnyCopyWithoutANotice)
{
    ASSERT_EQ (startImport ("'in'"), succeeded);
    // The missing file comes second, yet the first is not copied either: the check of the chosen
    // files comes before the first copy. A destination that is a folder, in contrast, fails its
    // own file alone.
    choose ({ "outside.wav", "gone.wav", "outsideFolder" });
    EXPECT_EQ (value<std::string> ("failed.message"), "Can't copy missing file: gone.wav");
    EXPECT_TRUE (strings ("failed.paths").empty());
    EXPECT_FALSE ((temp / "user/in/outside.wav").exists());
    EXPECT_TRUE (notices.empty());
}

TEST_F (UserFilesAddonTest, AnImportClosingAfterTheStateWasResetDoesNothing)
{
    ASSERT_EQ (startImport ("'in'"), succeeded);
    runtime->resetState();
    ASSERT_TRUE (load ("").isValid());
    // This closes the dialog opened before the reset. Its callback must neither copy the file nor
    // call into the new state.
    choose ({ "outside.wav" });
    EXPECT_FALSE ((temp / "user/in").exists());
    EXPECT_FALSE (global ("imported"));
    EXPECT_TRUE (notices.empty());

    // The reset cuts off only the dialogs opened before it: an import started afterwards on the
    // same runtime works, and choose now closes this second dialog.
    ASSERT_EQ (startImport ("'in'"), succeeded);
    choose ({ "outside.wav" });
    EXPECT_EQ (strings ("imported"), std::vector<std::string> { "in/outside.wav" });
}

TEST_F (UserFilesAddonTest, AnImportClosingAfterTheAddonIsGoneDoesNothing)
{
    ASSERT_EQ (startImport ("'in'"), succeeded);
    runtime.reset();
    // The callback outlived the add-on that opened the dialog and has to notice that instead of
    // reaching for it. No Lua global can be checked after this, as the state went with the
    // runtime.
    choose ({ "outside.wav" });
    EXPECT_FALSE ((temp / "user/in").exists());
    EXPECT_TRUE (notices.empty());
}

TEST_F (UserFilesAddonTest, WithoutAUserDirectoryEveryPathIsOutsideAndTheDialogStartsAtHome)
{
    start (juce::File());
    // Neither a relative path nor the absolute path of a file that exists is accepted when there
    // is no directory to be inside of.
    for (const auto* path : { "a.wav", "%/user/a.wav" })
    {
        EXPECT_EQ (call (std::string ("exists ('") + path + "')"),
                   (Answer { false, "File invalid: outside user documents directory" }));
        EXPECT_EQ (call (std::string ("deleteFile ('") + path + "')"),
                   (Answer { false, "File invalid: outside user documents directory" }));
        EXPECT_EQ (call (std::string ("deleteDirRecursively ('") + path + "')"),
                   (Answer { false, "Directory invalid: outside user documents directory" }));
        EXPECT_EQ (call (std::string ("moveFile ('") + path + "', 'b.wav')"),
                   (Answer { false, "Source file invalid: outside user documents directory" }));
    }
    // The import still answers with success and opens its dialog; the target is judged only when
    // the files have been chosen.
    ASSERT_EQ (startImport ("'%/user'"), succeeded);
    EXPECT_EQ (dialogs.back().request.startFolder, sharedHome());
    // For a test folder "/tmp/t" the message below names "tmp/t/user", as substr (1) drops the
    // leading slash.
    choose ({ "outside.wav" });
    // Relative to the root, as the framework relates a path to an empty folder.
    EXPECT_EQ (value<std::string> ("failed.message"),
               "Target folder '" + withFolder ("%/user").substr (1) + "' invalid: outside user documents directory");
    EXPECT_FALSE ((temp / "user/outside.wav").exists());
    EXPECT_TRUE (notices.empty());
}

struct TargetCase
{
    const char* target; // "%" stands for the test's folder
    // The expected message, in which "%" is replaced too, or nullopt where the import has to
    // succeed.
    std::optional<const char*> failure;
};

void PrintTo (const TargetCase& target, std::ostream* out)
{
    *out << target.target;
}

class UserFilesImportTargets : public UserFilesAddonTest, public ::testing::WithParamInterface<TargetCase>
{
};

TEST_P (UserFilesImportTargets, TheTargetIsTheUserDirectoryOrLiesInsideIt)
{
    const auto target = resolveUserPath (userDirectory(), withFolder (GetParam().target));
    // Called without a script or a dialog, so the result itself can be checked: the failure, if
    // there is one, and the imported paths.
    const auto result = importUserFiles (target, userDirectory(), { temp / "outside.wav" });
    if (GetParam().failure)
    {
        EXPECT_EQ (result.failure, juce::String (withFolder (*GetParam().failure)));
        EXPECT_TRUE (result.imported.isEmpty());
    }
    else
    {
        // The message is read only when this check fails, which means that there is one.
        EXPECT_FALSE (result.failure) << *result.failure;
        EXPECT_EQ (target.getChildFile ("outside.wav").loadFileAsString(), "outside.wav");
    }
    EXPECT_EQ (read ("outsideFolder/c.wav"), "outsideFolder/c.wav");
}

// Unlike the paths of the other functions, a target may be the user directory itself, as "", "."
// and "%/user" are. The refusal names the target relative to the user directory, so "%/userX"
// appears as "../userX". "a.wav" lies inside and passes that check, but is a file and cannot
// become a folder.
INSTANTIATE_TEST_SUITE_P (
    Targets, UserFilesImportTargets,
    ::testing::Values (
        TargetCase { "", std::nullopt }, TargetCase { ".", std::nullopt }, TargetCase { "%/user", std::nullopt },
        TargetCase { "sub", std::nullopt }, TargetCase { "subLink", std::nullopt },
        TargetCase { "new/deeper", std::nullopt },
        TargetCase { "../userX/sub", "Target folder '../userX/sub' invalid: outside user documents directory" },
        TargetCase { "../outsideFolder", "Target folder '../outsideFolder' invalid: outside user documents directory" },
        TargetCase { "%/userX", "Target folder '../userX' invalid: outside user documents directory" },
        TargetCase { "escapeFolder", "Target folder 'escapeFolder' invalid: outside user documents directory" },
        TargetCase { "a.wav", "Can't create directory: %/user/a.wav" }));
} // namespace
