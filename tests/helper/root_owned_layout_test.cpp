/*
 * Builds a small installed tree in a temporary folder, changes one thing in it per case and
 * compares what the layout check reports with the expected text. The unchanged tree must give no
 * finding, and each change must give one that holds the expected piece. The test needs root, since
 * the tree has to belong to root at the start.
 */
#include "helper/root_owned_layout.h"

#include "tests/helper/helper_layout.h"
#include "tests/support/temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

namespace tolvin
{
namespace
{
    /** <temp>/main/bin and <temp>/main/trust with its two files, modes as an install makes them. */
    struct Layout
    {
        // Makes the folders before the files in them, and the modes last.
        Layout()
        {
            bin.createDirectory();
            trust.createDirectory();
            trust.getChildFile ("anchor.pem").replaceWithText ("anchor");
            trust.getChildFile ("signers.txt").replaceWithText ("Tolvin Release Signing");
            // Set explicitly because the modes of new folders depend on the umask: with 002 they
            // would come out as 0775, which already counts as writable by others.
            for (const auto& [file, mode] : { std::pair { main, 0755 }, { bin, 0755 }, { trust, 0755 } })
                ::chmod (file.getFullPathName().toRawUTF8(), static_cast<mode_t> (mode));
        }

        std::optional<std::string> check() const
        {
            // The trust is built anew for the call, so changes made to the files before it are
            // what gets judged.
            return findUntrustedLayoutPart (bin, CodeSignatureTrust (trust), 0);
        }

        // Must stay ahead of the three paths: main is built from it, and bin and trust from main,
        // in the order of declaration.
        test::TempFolder temp;
        juce::File main = temp / "main";
        juce::File bin = main.getChildFile ("bin");
        juce::File trust = main.getChildFile ("trust");
    };

    void setMode (const juce::File& file, mode_t mode)
    {
        // A failure here leaves only this helper; the case goes on, but the test is marked as
        // failed.
        ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), mode), 0);
    }

    void giveToNobody (const juce::File& file)
    {
        ASSERT_EQ (::lchown (file.getFullPathName().toRawUTF8(), test::nobodyUser, test::nobodyUser), 0);
    }
} // namespace

TEST (RootOwnedLayout, EverythingTheHelperReadsMustBeRootsAndWritableByNobodyElse)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "files of root are made only by root";

    // Name of the case, the change to make, and a piece of the expected finding; a null piece
    // means there must be none.
    const std::vector<std::tuple<const char*, std::function<void (Layout&)>, const char*>> cases {
        { "as installed", [] (Layout&) {}, nullptr },
        { "its folder writable by the group", [] (Layout& l) { setMode (l.bin, 0775); },
          "/main/bin is writable by others" },
        { "the main folder writable by all", [] (Layout& l) { setMode (l.main, 0777); },
          "/main is writable by others" },
        { "a folder above of another user", [] (Layout& l) { giveToNobody (l.temp.get()); }, "belongs to user 65534" },
        { "the anchor of another user", [] (Layout& l) { giveToNobody (l.trust.getChildFile ("anchor.pem")); },
          "/main/trust/anchor.pem belongs to user 65534" },
        { "the signer names writable by all", [] (Layout& l) { setMode (l.trust.getChildFile ("signers.txt"), 0666); },
          "/main/trust/signers.txt is writable by others" },
        { "the anchor missing", [] (Layout& l) { l.trust.getChildFile ("anchor.pem").deleteFile(); },
          "anchor.pem: No such file or directory" },
        { "the trust folder a link",
          [] (Layout& l)
          {
              // The folder stays complete behind the link, so the link itself is the only thing
              // left to find.
              const auto elsewhere = l.temp / "elsewhere";
              l.trust.moveFileTo (elsewhere);
              elsewhere.createSymbolicLink (l.trust, false);
          },
          "/main/trust is a symbolic link" },
        { "the anchor a folder",
          [] (Layout& l)
          {
              // The file has to go first, as no folder can be made under a name that is taken.
              l.trust.getChildFile ("anchor.pem").deleteFile();
              l.trust.getChildFile ("anchor.pem").createDirectory();
          },
          "anchor.pem is not a regular file" },
    };

    for (const auto& [name, change, problem] : cases)
    {
        // A new tree for each case, so no earlier change carries over.
        Layout layout;
        change (layout);
        const auto found = layout.check();
        if (problem == nullptr)
            EXPECT_EQ (found, std::nullopt) << name;
        else
            EXPECT_THAT (found.value_or ("(none)"), ::testing::HasSubstr (problem)) << name;
    }
}
} // namespace tolvin
