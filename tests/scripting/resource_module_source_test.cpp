/*
 * Checks reading Lua modules through a ResourceFinder: the text that comes back, the error code
 * set or cleared beside it, and the size limit. The fixture lays out a temporary folder and puts a
 * finder and a module source over it. The size test also goes through the Lua loader function, to
 * see that script code gets the same refusal with a readable reason.
 */
#include "foundation/directory_resource_container.h"
#include "foundation/meta_file_format.h"
#include "scripting/lua_code.h"
#include "scripting/resource_module_source.h"
#include "tests/support/scripting/lua_test_state.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

namespace
{
using namespace tolvin;

class ResourceModuleSourceTest : public ::testing::Test
{
protected:
    ResourceModuleSourceTest()
    {
        (folder / "mods").createDirectory();
        (folder / "mods/full.lua").replaceWithText ("return 1");
        (folder / "mods/empty.lua").create();
    }

    static ResourceContainerList containersOver (const juce::File& root)
    {
        ResourceContainerList containers;
        containers.push_back (std::make_unique<DirectoryResourceContainer> (root, "scripts"));
        return containers;
    }

    // The order of these members matters: finder is built from folder, and source from finder. The
    // constructor's body runs after them, so the module files appear when the finder already
    // exists.
    test::TempFolder folder;
    ResourceFinder finder { containersOver (folder.get()), true };
    ResourceModuleSource source { finder };
};

TEST_F (ResourceModuleSourceTest, ReadsTheWholeResource)
{
    std::error_code error;
    EXPECT_EQ (source.read ("mods/full.lua", error), "return 1");
    EXPECT_FALSE (error);
}

TEST_F (ResourceModuleSourceTest, AnEmptyResourceIsAnEmptyText)
{
    // The code starts out as a failure, so the check below passes only if read clears it. An empty
    // text alone could not be told from a failed read.
    std::error_code error = std::make_error_code (std::errc::io_error);
    EXPECT_EQ (source.read ("mods/empty.lua", error), "");
    EXPECT_FALSE (error) << error.message();
}

TEST_F (ResourceModuleSourceTest, AMissingOrForbiddenResourceGivesTheFindersReason)
{
    std::error_code error;
    EXPECT_EQ (source.read ("mods/missing.lua", error), "");
    EXPECT_EQ (error, std::errc::no_such_file_or_directory);

    // One step up from the root leaves it. The test asks for some error here, not for a particular
    // code.
    EXPECT_EQ (source.read ("../outside.lua", error), "");
    EXPECT_TRUE (error);
}

TEST_F (ResourceModuleSourceTest, AModuleLargerThanTheLimitIsRefused)
{
    // The two sizes lie on both sides of the limit: 16777216 bytes, which is 16 * 1024 * 1024,
    // still load, and one byte more is refused. The number is written out in the expected texts,
    // so a changed maxLuaModuleSize fails here.
    const struct
    {
        const char* path;
        std::size_t decodedSize;
        bool refused;
        const char* loaded; // what __tolvinLoadFile gives: the text's length, or nil and the reason
    } cases[] = {
        { "mods/at-limit.lua", maxLuaModuleSize, false, "16777216" },
        { "mods/over-limit.lua", maxLuaModuleSize + 1, true,
          "nil File too large: a Lua module holds at most 16777216 bytes" },
    };
    test::LuaTestState lua;
    // This must come before the loop, whose Lua code calls __tolvinLoadFile.
    LuaCode::registerCustomRequire (lua.state, source);
    for (const auto& c : cases)
    {
        // A compressed meta file of a few kilobytes that decodes to decodedSize bytes.
        const auto file = folder / c.path;
        {
            // The inner block closes the output stream before the file is measured and read, so
            // nothing is left in its buffer.
            const std::string text (c.decodedSize, '-');
            juce::MemoryInputStream content (text.data(), text.size(), false);
            juce::FileOutputStream output (file);
            ASSERT_TRUE (TolvinMetaFileFormat::writeFile (
                output, content, { file.getFileName(), {}, TolvinMetaFileFormat::compressedKind, {} }));
        }
        // The small file shows that the limit counts decoded bytes, not the size on disk.
        ASSERT_LT (file.getSize(), 100'000) << c.path;

        std::error_code error;
        EXPECT_EQ (source.read (c.path, error).size(), c.refused ? 0 : c.decodedSize) << c.path;
        EXPECT_EQ (error, c.refused ? std::make_error_code (std::errc::file_too_large) : std::error_code {}) << c.path;
        EXPECT_EQ (lua.eval (std::string ("local t, e = __tolvinLoadFile ('") + c.path
                             + "') if t then return tostring (#t) end return tostring (t) .. ' ' .. e")
                       .as<std::string>(),
                   c.loaded)
            << c.path;
    }
}

TEST_F (ResourceModuleSourceTest, TheProgramsOwnModulesComeFromTheEmbeddedTable)
{
    std::error_code error;
    // The fixture never writes this module into its folder, so the text found cannot come from
    // there.
    EXPECT_NE (source.read ("tolvin/engine/connect.lua", error).find ("addChildSilent"), std::string::npos);
    EXPECT_FALSE (error);
}
} // namespace
