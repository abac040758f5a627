/*
 * Checks that an environment builds its Lua state on the first request, with the finder given
 * then, and hands out that same state afterwards, whether asked directly or through a view. Two
 * environments keep separate states, and a state's memory is limited by the size of its
 * environment's arena.
 */
#include "engine/engine_environment.h"
#include "engine/engine_environment_view.h"

#include "foundation/directory_resource_container.h"
#include "tests/support/scripting/lua_test_state.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tolvin
{
namespace
{
    // A finder whose module "probe" answers with the given text.
    struct ProbeFinder
    {
        explicit ProbeFinder (const char* answer)
        {
            (folder / "probe.lua").replaceWithText (juce::String ("return '") + answer + "'");
            ResourceContainerList containers;
            containers.push_back (std::make_unique<DirectoryResourceContainer> (folder.get(), "script"));
            finder = std::make_unique<ResourceFinder> (std::move (containers), true);
        }

        // Declared before the finder so that it is destroyed after it, as the finder reads from
        // this folder.
        test::TempFolder folder;
        std::unique_ptr<ResourceFinder> finder;
    };

    std::string evalText (LuaRealtime& realtime, const std::string& code)
    {
        return test::evalLua (realtime.getState(), code).as<std::string>();
    }
} // namespace

TEST (EngineEnvironmentTest, TheFirstCallBuildsTheStateAndLaterFindersAreIgnored)
{
    const ProbeFinder first ("first"), second ("second");
    EngineEnvironment environment;
    const EngineEnvironmentView view { &environment, nullptr };

    auto& state = view.getLuaRealtime (*first.finder);
    test::evalLua (state.getState(), "shared = 'set by one node'");
    auto& again = view.getLuaRealtime (*second.finder);
    EXPECT_EQ (&again, &state);
    EXPECT_EQ (evalText (again, "return shared"), "set by one node");
    // The module is first required here, after the second finder was passed, so the answer "first"
    // cannot come from an already loaded module.
    EXPECT_EQ (evalText (again, "return require ('probe')"), "first");
    EXPECT_EQ (&environment.getLuaRealtime (*second.finder), &state);
}

TEST (EngineEnvironmentTest, EveryEnvironmentHasAStateOfItsOwn)
{
    const ProbeFinder finder ("probe");
    EngineEnvironment one, other;
    auto& a = one.getLuaRealtime (*finder.finder);
    auto& b = other.getLuaRealtime (*finder.finder);
    EXPECT_NE (&a, &b);
    test::evalLua (a.getState(), "mark = 1");
    EXPECT_TRUE (test::evalLua (b.getState(), "return mark == nil").isTruthy());
}

TEST (EngineEnvironmentTest, TheStateLivesInTheEnvironmentsArena)
{
    const ProbeFinder finder ("probe");
    EngineEnvironment environment (512 * 1024);
    auto& state = environment.getLuaRealtime (*finder.finder);
    // The table outgrows 512 KiB long before 1e9 entries. Lua raises its own memory error, pcall
    // catches it, and the state can still return the message.
    EXPECT_EQ (evalText (state, R"lua(
        local ok, message = pcall (function ()
            local t = {}
            for i = 1, 1e9 do t[i] = i end
        end)
        return ok and "the loop ended" or message
    )lua"),
               "not enough memory");
}

TEST (EngineEnvironmentTest, AViewWithoutAnEnvironmentHasNoState)
{
    const ProbeFinder finder ("probe");
    const EngineEnvironmentView view;
    // The method returns a reference and so has no null to give back; without an environment it
    // throws.
    EXPECT_THROW (view.getLuaRealtime (*finder.finder), std::logic_error);
}
} // namespace tolvin
