/*
 * Checks which user directory a runtime uses when its owner names none, names a folder or passes
 * an empty path. Each case builds a runtime and compares its directory, then has a script function
 * resolve a relative file name, so the logged path shows what reached the add-ons. An environment
 * variable moves the music folder into a temporary one, which keeps the results independent of the
 * machine. The last test checks the default path on its own.
 */
#include "scripting/lua_runtime.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/scripting/lua_runtime_fixture.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace
{
using namespace tolvin;

// none and empty differ: with none the optional holds no value and the default is computed,
// whereas empty passes a File without a path, which is kept as it is.
enum class OwnersDirectory
{
    none,
    chosen,
    empty
};

struct UserDirectoryCase
{
    OwnersDirectory given;
    const char* expected; // below the test's folder; nullptr for the empty path
};

// GoogleTest finds this through the type's namespace and uses it to show the case. Null stands for
// the empty path and must not be streamed as a string.
void PrintTo (const UserDirectoryCase& directory, std::ostream* out)
{
    *out << (directory.expected != nullptr ? directory.expected : "(empty)");
}

class LuaRuntimeUserDirectory : public test::LuaRuntimeFixture, public ::testing::WithParamInterface<UserDirectoryCase>
{
protected:
    std::optional<juce::File> ownersDirectory() const
    {
        switch (GetParam().given)
        {
            case OwnersDirectory::none: return std::nullopt;
            case OwnersDirectory::chosen: return temp / "chosen";
            case OwnersDirectory::empty: return juce::File();
        }
        // An enum can hold a value outside its list, so the function needs a result after the
        // switch too.
        return std::nullopt;
    }

    juce::File expected() const { return GetParam().expected != nullptr ? temp / GetParam().expected : juce::File(); }

    // Must be declared before the variable below, whose value is a path inside this folder.
    test::TempFolder temp;
    test::ScopedEnvironmentVariable music { "TOLVIN_MUSIC_DIR", (temp / "music").getFullPathName().toStdString() };
};

TEST_P (LuaRuntimeUserDirectory, TheOwnersDirectoryOrTheComputedDefaultReachesTheAddonsUncreated)
{
    (temp / "music").createDirectory();
    // Built here and not by the fixture, because the owner's directory is a constructor argument.
    runtime = std::make_unique<LuaRuntime> (modules.finder, projectInfo, LuaRuntime::Addons {}, ownersDirectory());
    EXPECT_EQ (runtime->getUserDirectory(), expected());
    // Working out or accepting a directory must not create it on disk.
    EXPECT_FALSE ((temp / "music/Tolvin Makers").exists());
    EXPECT_FALSE ((temp / "chosen").exists());

    ASSERT_TRUE (load ("").isValid());
    log.clear();
    // The relative name is resolved against the user directory. No such file exists, so the call
    // returns false and logs the full path, which reveals the directory used.
    EXPECT_FALSE (value<bool> ("require ('tolvin.ui.behavior').beginFileDragAndDrop ({ 'missing.wav' }, print)"));
    const auto refusal = "'beginFileDragAndDrop' supplied with a non-existent file: "
                         + expected().getChildFile ("missing.wav").getFullPathName().toStdString();
    // With an empty path the call still returns false but logs nothing.
    EXPECT_EQ (log.texts(),
               GetParam().expected != nullptr ? std::vector<std::string> { refusal } : std::vector<std::string> {});
}

INSTANTIATE_TEST_SUITE_P (Owners, LuaRuntimeUserDirectory,
                          ::testing::Values (UserDirectoryCase { OwnersDirectory::none,
                                                                 "music/Tolvin Makers/Tolvin Test" },
                                             UserDirectoryCase { OwnersDirectory::chosen, "chosen" },
                                             UserDirectoryCase { OwnersDirectory::empty, nullptr }));

TEST (LuaRuntimeDefaultUserDirectory, IsTheProductsFolderInTheCompanysInTheMusicFolder)
{
    const test::TempFolder temp;
    const test::ScopedEnvironmentVariable music { "TOLVIN_MUSIC_DIR",
                                                  (temp / "Audio").getFullPathName().toStdString() };
    // The third field becomes the outer folder and the second the inner one, so they stand in the
    // path in reverse order.
    EXPECT_EQ (LuaRuntime::getDefaultUserDirectory ({ "", "Vesk Player", "Quiet Works", "", "" }),
               temp / "Audio/Quiet Works/Vesk Player");
}
} // namespace
