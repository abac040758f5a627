/*
 * Checks which paths a script may save to. checkSaveLocation gives no value for an accepted path
 * and makes its missing folders, or gives a failed result with a message. The fixture holds a user
 * folder with one old file, a neighbouring folder named outside and a symbolic link from the first
 * to the second. The refusal cases compare the returned and the logged message, then look for
 * anything left outside the user folder.
 */
#include "scripting/save_location.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>

namespace
{
using namespace tolvin;

class SaveLocation : public ::testing::Test
{
protected:
    SaveLocation()
    {
        (temp / "user/old.txt").create();
        (temp / "user/old.txt").replaceWithText ("old");
        (temp / "outside").createDirectory();
        // The link makes escape/x.txt look like a path inside the user folder while it leads out
        // of it. Comparing the path's text alone would accept it.
        std::filesystem::create_symlink ((temp / "outside").getFullPathName().toStdString(),
                                         (temp / "user/escape").getFullPathName().toStdString());
    }

    juce::File user() const { return temp / "user"; }

    test::TempFolder temp;
    test::LuaLogCapture log;
};

struct RefusedCase
{
    const char* path; // "%" standing for the test's folder
    const char* message;
};

void PrintTo (const RefusedCase& c, std::ostream* out)
{
    *out << '"' << c.path << '"';
}

class SaveLocationRefusals : public SaveLocation, public ::testing::WithParamInterface<RefusedCase>
{
};

TEST_P (SaveLocationRefusals, ARefusedPathIsLoggedAndReturnedAndCreatesNothing)
{
    // An absolute case can't be a constant, because the temporary folder is known only at run
    // time.
    const auto path = juce::String (GetParam().path).replace ("%", temp.get().getFullPathName());
    const auto result = checkSaveLocation (path, user());
    ASSERT_TRUE (result.has_value());
    EXPECT_FALSE (result->ok);
    EXPECT_EQ (result->message, GetParam().message);
    EXPECT_TRUE (log.contains (GetParam().message));
    // The search is recursive, so it would also find a folder made through the link, such as the
    // one in escape/deeper/x.txt.
    juce::Array<juce::File> outside;
    (temp / "outside").findChildFiles (outside, juce::File::findFilesAndDirectories, true);
    EXPECT_TRUE (outside.isEmpty());
    EXPECT_FALSE ((temp / "x.txt").exists());
}

constexpr auto outsideMessage = "File invalid: outside user documents directory.";

INSTANTIATE_TEST_SUITE_P (
    Paths, SaveLocationRefusals,
    ::testing::Values (RefusedCase { "", "Path is an empty string." }, RefusedCase { "../x.txt", outsideMessage },
                       RefusedCase { "sub/../../x.txt", outsideMessage }, RefusedCase { "%/x.txt", outsideMessage },
                       RefusedCase { "escape/x.txt", outsideMessage },
                       RefusedCase { "escape/deeper/x.txt", outsideMessage }, RefusedCase { ".", outsideMessage },
                       RefusedCase { "%/user", outsideMessage }));

TEST_F (SaveLocation, AnEmptyUserDirectoryIsNoSaveLocation)
{
    // A default juce::File has an empty path and stands for no user directory.
    const auto result = checkSaveLocation ("x.txt", juce::File());
    ASSERT_TRUE (result.has_value());
    EXPECT_EQ (result->message, "Can't obtain save location.");
}

TEST_F (SaveLocation, AUserDirectoryThatIsAFileIsReportedByItsPath)
{
    const auto result = checkSaveLocation ("x.txt", temp / "user/old.txt");
    ASSERT_TRUE (result.has_value());
    EXPECT_EQ (result->message, "Can't create user directory: " + (temp / "user/old.txt").getFullPathName());
}

TEST_F (SaveLocation, AFolderThatCannotBeMadeIsReportedRelativeToTheUserDirectory)
{
    // old.txt is a file, so no folder can be made below it. What follows the line break in the
    // message is left open, and the file must keep its text.
    const auto result = checkSaveLocation ("old.txt/inner/x.txt", user());
    ASSERT_TRUE (result.has_value());
    EXPECT_TRUE (result->message.startsWith ("Can't create directory: old.txt/inner\n")) << result->message;
    EXPECT_EQ ((temp / "user/old.txt").loadFileAsString(), "old");
}

TEST_F (SaveLocation, AnAcceptedPathGetsItsFoldersButNoFileAndAnOldFileIsLeftAlone)
{
    EXPECT_FALSE (checkSaveLocation ("new/deeper/x.txt", user()).has_value());
    EXPECT_TRUE ((temp / "user/new/deeper").isDirectory());
    EXPECT_FALSE ((temp / "user/new/deeper/x.txt").exists());

    // An absolute path is accepted when it lies in the user folder, and an existing file there is
    // no reason to refuse.
    EXPECT_FALSE (checkSaveLocation (temp.get().getFullPathName() + "/user/old.txt", user()).has_value());
    EXPECT_EQ ((temp / "user/old.txt").loadFileAsString(), "old");
    // The user folder itself is missing here and gets created. The part missing/.. cancels out, so
    // the path stays inside.
    EXPECT_FALSE (checkSaveLocation ("missing/../fresh.txt", (temp / "notYet")).has_value());
    EXPECT_TRUE ((temp / "notYet").isDirectory());
    EXPECT_TRUE (log.texts().empty());
}
} // namespace
