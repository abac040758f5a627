/*
 * Checks the two steps that keep a relative path within a folder: a test of the text alone, and a
 * lookup that also follows the symbolic links on disk. The text cases run through both overloads,
 * for string views and JUCE strings. The lookup cases use a temporary folder whose links lead
 * inside, outside, to the folder itself or to nothing.
 */
#include "app/plain_relative_path.h"

#include "tests/support/case_name.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

namespace tolvin
{
namespace
{
    using tolvin::test::PrintTo;

    struct PathCase
    {
        std::string what;
        std::string path;
        bool plain;
    };

    class PlainRelativePath : public ::testing::TestWithParam<PathCase>
    {
    };

    TEST_P (PlainRelativePath, OnlyPlainComponentsPass)
    {
        const auto& c = GetParam();
        EXPECT_EQ (isPlainRelativePath (std::string_view (c.path)), c.plain);
        // A C string ends at the first NUL, so "a\0/../../b" would reach the JUCE overload as
        // plain "a" and pass. Such a path is checked as a string view only.
        if (c.path.find ('\0') == std::string::npos)
        {
            EXPECT_EQ (isPlainRelativePath (juce::String::fromUTF8 (c.path.c_str())), c.plain);
        }
    }

    using namespace std::string_literals;

    // The NUL case needs the s suffix: as a plain literal it would be cut to "a". Dots and tildes
    // are refused by position, not by presence: "a..b/..." and "a~b/c~" pass, while ".." as a
    // component or "~" at the start of one fails.
    INSTANTIATE_TEST_SUITE_P (
        Cases, PlainRelativePath,
        ::testing::Values (PathCase { "one name", "a.wav", true }, PathCase { "nested", "Samples/Kicks/k1.wav", true },
                           PathCase { "dots inside names", "a..b/...", true },
                           PathCase { "a name starting with a dot", ".hidden", true }, PathCase { "empty", "", false },
                           PathCase { "absolute", "/etc/passwd", false }, PathCase { "parent", "..", false },
                           PathCase { "parent inside", "a/../../b", false }, PathCase { "current", "./a", false },
                           PathCase { "current at the end", "a/.", false },
                           PathCase { "empty component", "a//b", false }, PathCase { "trailing slash", "a/", false },
                           PathCase { "backslash", "a\\b", false }, PathCase { "backslash parent", "..\\..\\b", false },
                           PathCase { "NUL", "a\0/../../b"s, false }, PathCase { "home", "~/x", false },
                           PathCase { "home alone", "~", false }, PathCase { "home of a user", "~nobody/x", false },
                           PathCase { "home further down", "a/~/x", false },
                           PathCase { "tilde inside a name", "a~b/c~", true }),
        test::NameFromWhat());

    class FileInsideFolder : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (content.createDirectory().wasOk());
            ASSERT_TRUE (content.getChildFile ("inner").createDirectory().wasOk());
            ASSERT_TRUE (outside.createDirectory().wasOk());
            link ("out", outside);
            link ("in", content.getChildFile ("inner"));
            link ("self", content);
            // The target is never made, so this link can't be resolved to a place inside the
            // folder.
            link ("dangling", temp / "nowhere");
        }

        void link (const char* name, const juce::File& target) const
        {
            ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(),
                                  content.getChildFile (name).getFullPathName().toRawUTF8()),
                       0);
        }

        // Must stay the first member: the two folders below are built from it, and members are
        // initialised in the order of their declaration.
        test::TempFolder temp;
        const juce::File content = temp / "content";
        const juce::File outside = temp / "outside";
    };

    TEST_F (FileInsideFolder, LinksMayNotLeadOut)
    {
        struct Case
        {
            const char* path;
            bool inside;
        };
        // A file that doesn't exist yet is accepted, as "new/folder/a.wav" shows. The link "self"
        // resolves to the content folder itself and is refused all the same, so a link has to lead
        // to something below the folder.
        for (const auto& c : { Case { "a.wav", true }, Case { "new/folder/a.wav", true }, Case { "inner/a.wav", true },
                               Case { "in/a.wav", true }, Case { "in", true }, Case { "out/a.wav", false },
                               Case { "out", false }, Case { "self/a.wav", false }, Case { "dangling/a.wav", false },
                               Case { "dangling", false }, Case { "../outside/a.wav", false } })
        {
            const auto file = fileInsideFolder (content, c.path);
            EXPECT_EQ (file.has_value(), c.inside) << c.path;
            if (file)
            {
                // The result keeps the path as it was asked for: "in/a.wav" comes back under "in",
                // not under the folder "inner" that the link resolves to.
                EXPECT_EQ (*file, content.getChildFile (c.path)) << c.path;
            }
        }
    }

    TEST_F (FileInsideFolder, AFolderNotMadeYetHoldsPlainPaths)
    {
        EXPECT_EQ (fileInsideFolder (temp / "later", "a/b.wav"), temp / "later/a/b.wav");
        // The empty file stands for no folder at all and gives no result, unlike a folder that is
        // only missing on disk.
        EXPECT_EQ (fileInsideFolder (juce::File(), "a.wav"), std::nullopt);
    }
} // namespace
} // namespace tolvin
