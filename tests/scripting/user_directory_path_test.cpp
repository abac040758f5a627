/*
 * Checks which paths count as inside a user directory, using real files and symbolic links in a
 * temporary folder. The fixture builds the tree anew for each test. The parameterised cases send a
 * script's text through resolveUserPath and the result through liesInsideUserDirectory; the other
 * tests try an empty directory and a directory that is itself a link.
 */
#include "scripting/user_directory_path.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>

namespace
{
using namespace tolvin;

/** A user directory with a file, a link that leads out and one that stays
    inside, and a sibling folder whose name starts like it. */
class UserDirectoryPath : public ::testing::Test
{
protected:
    UserDirectoryPath()
    {
        for (const auto* name : { "user/a.txt", "user/sub/b.txt", "outside.txt", "userX/c.txt" })
            (temp / name).create();
        link ("user/escape", "userX");
        link ("user/inner", "user/sub");
    }

    void link (const char* from, const char* to) const
    {
        // create_symlink takes the target first, the reverse of this function's order. Both paths
        // are absolute, so the link leads to the same place whatever folder it sits in.
        std::filesystem::create_symlink ((temp / to).getFullPathName().toStdString(),
                                         (temp / from).getFullPathName().toStdString());
    }

    juce::File user() const { return temp / "user"; }

    test::TempFolder temp;
};

struct PathCase
{
    const char* path; // as a script passes it, "%" standing for the test's folder
    bool inside;
};

void PrintTo (const PathCase& c, std::ostream* out)
{
    *out << c.path;
}

class UserDirectoryPathCases : public UserDirectoryPath, public ::testing::WithParamInterface<PathCase>
{
};

TEST_P (UserDirectoryPathCases, APathIsInsideOnlyWhenItsRealPathLiesStrictlyBelow)
{
    // A text without "%" stays relative, and resolveUserPath has to place it below user().
    const auto text = juce::String (GetParam().path).replace ("%", temp.get().getFullPathName());
    EXPECT_EQ (liesInsideUserDirectory (resolveUserPath (user(), text), user()), GetParam().inside);
}

// "../userX/c.txt" guards against comparing plain text, as its full path also begins with that of
// "user". "escape/new.txt" does not exist, yet is refused because its folder leads to userX. "."
// and "sub/.." are the directory itself, which is not strictly below itself.
INSTANTIATE_TEST_SUITE_P (Paths, UserDirectoryPathCases,
                          ::testing::Values (PathCase { "a.txt", true }, PathCase { "sub/b.txt", true },
                                             PathCase { "not/yet/made.txt", true }, PathCase { "sub/../a.txt", true },
                                             PathCase { "inner/b.txt", true }, PathCase { "%/user/a.txt", true },
                                             PathCase { "../outside.txt", false },
                                             PathCase { "sub/../../outside.txt", false },
                                             PathCase { "%/outside.txt", false }, PathCase { "../userX/c.txt", false },
                                             PathCase { "escape/c.txt", false }, PathCase { "escape/new.txt", false },
                                             PathCase { ".", false }, PathCase { "sub/..", false },
                                             PathCase { "%/user", false }, PathCase { "/", false }));

TEST_F (UserDirectoryPath, AnEmptyUserDirectoryHasNothingInside)
{
    EXPECT_FALSE (liesInsideUserDirectory (temp / "user/a.txt", juce::File()));
    EXPECT_FALSE (liesInsideUserDirectory (resolveUserPath (juce::File(), "a.txt"), juce::File()));
}

TEST_F (UserDirectoryPath, AUserDirectoryReachedThroughALinkHoldsWhatLiesInItsTarget)
{
    link ("alias", "user");
    EXPECT_TRUE (liesInsideUserDirectory (temp / "user/a.txt", temp / "alias"));
    EXPECT_TRUE (liesInsideUserDirectory (temp / "alias/sub/b.txt", user()));
    // By its real path the alias is the user directory itself, so it is not below it.
    EXPECT_FALSE (liesInsideUserDirectory (temp / "alias", user()));
}
} // namespace
