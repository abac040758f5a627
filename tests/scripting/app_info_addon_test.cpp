/*
 * Reads app.info through the runtime fixture and compares it with the identity the project was
 * configured with, then checks that a reload starts from a fresh table.
 */
#include "tests/support/scripting/lua_runtime_fixture.h"

#include <gtest/gtest.h>

namespace
{
using namespace tolvin;
using AppInfoAddonTest = test::LuaRuntimeFixture;

TEST_F (AppInfoAddonTest, AppInfoHoldsTheProjectsIdentityAndTheBuild)
{
    ASSERT_TRUE (load ("").isValid());
    const std::pair<const char*, const char*> fields[] = {
        { "name", "Tolvin Test" }, { "companyName", "Tolvin Makers" }, { "bundleIdentifier", "app.tolvin.Test" },
        { "version", "2.3.4" },    { "engineVersion", "0.7.6" },
    };
    for (const auto& [key, expected] : fields)
        EXPECT_EQ (value<std::string> (std::string ("app.info.") + key), expected) << key;

    // The build time has to be eight digits, a T and six digits; the source id below is exactly
    // eight hexadecimal digits.
    EXPECT_TRUE (value<bool> ("app.info.buildTime:match ('^%d%d%d%d%d%d%d%dT%d%d%d%d%d%d$') ~= nil"));
    EXPECT_TRUE (value<bool> ("app.info.buildSourceId:match ('^%x%x%x%x%x%x%x%x$') ~= nil"));
    // The project's root is not shown.
    EXPECT_EQ (value<std::string> ("type (app.info.root)"), "nil");
}

TEST_F (AppInfoAddonTest, EveryLoadGetsItsOwnInfoTable)
{
    // The script overwrites its own table. A table shared between loads would still hold the
    // changed name after resetState.
    ASSERT_TRUE (load ("app.info.name = 'changed by the script'").isValid());
    runtime->resetState();
    ASSERT_TRUE (load ("").isValid());
    EXPECT_EQ (value<std::string> ("app.info.name"), "Tolvin Test");
}
} // namespace
