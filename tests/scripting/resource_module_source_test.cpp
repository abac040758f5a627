#include "foundation/directory_resource_container.h"
#include "scripting/resource_module_source.h"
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

    test::TempFolder folder;
    ResourceFinder finder{ containersOver (folder.get()), true };
    ResourceModuleSource source{ finder };
};

TEST_F (ResourceModuleSourceTest, ReadsTheWholeResource)
{
    std::error_code error;
    EXPECT_EQ (source.read ("mods/full.lua", error), "return 1");
    EXPECT_FALSE (error);
}

TEST_F (ResourceModuleSourceTest, AnEmptyResourceIsAnEmptyText)
{
    std::error_code error = std::make_error_code (std::errc::io_error);
    EXPECT_EQ (source.read ("mods/empty.lua", error), "");
    EXPECT_FALSE (error) << error.message();
}

TEST_F (ResourceModuleSourceTest, AMissingOrForbiddenResourceGivesTheFindersReason)
{
    std::error_code error;
    EXPECT_EQ (source.read ("mods/missing.lua", error), "");
    EXPECT_EQ (error, std::errc::no_such_file_or_directory);

    EXPECT_EQ (source.read ("../outside.lua", error), "");
    EXPECT_TRUE (error);
}

TEST_F (ResourceModuleSourceTest, TheProgramsOwnModulesComeFromTheEmbeddedTable)
{
    std::error_code error;
    EXPECT_NE (source.read ("tolvin/engine/connect.lua", error).find ("addChildSilent"), std::string::npos);
    EXPECT_FALSE (error);
}
} // namespace
