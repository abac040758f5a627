#pragma once

#include "scripting/lua_addon.h"
#include "scripting/lua_runtime.h"
#include "tests/support/log_capture.h"
#include "tests/support/scripting/lua_test_state.h"
#include "tests/support/scripting/project_modules.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tolvin::test
{
/** A runtime over the project's embedded Lua modules, with the "lua" log captured. */
class LuaRuntimeFixture : public ::testing::Test
{
protected:
    /** Builds the runtime with the caller's add-ons. */
    void makeRuntime (LuaRuntime::Addons addons = {})
    {
        runtime.reset();
        runtime = std::make_unique<LuaRuntime> (modules.finder, projectInfo, std::move (addons));
    }

    /** Loads a script under the chunk name "main", building the runtime first when there is none. */
    DataTree load (const std::string& script)
    {
        if (runtime == nullptr)
            makeRuntime();
        return runtime->loadScript (juce::MemoryBlock (script.data(), script.size()), "main");
    }

    /** The first result of Lua code run in the runtime's state; an error throws lua::Error. */
    lua::Object eval (const std::string& code) const { return evalLua (runtime->getState(), code); }

    /** The result of a Lua expression as T. */
    template <typename T>
    T value (const std::string& expression) const
    {
        const auto result = eval ("return " + expression);
        EXPECT_TRUE (result.is<T>()) << expression << " is a " << lua::typeName (result.type());
        return result.is<T>() ? result.as<T>() : T {};
    }

    /** The strings of the sequence that a Lua expression gives, up to its first nil. */
    std::vector<std::string> strings (const std::string& expression) const
    {
        std::vector<std::string> result;
        const lua::Table table (eval ("return " + expression));
        for (int i = 1; table.rawGet (i).type() != lua::Type::nil; ++i)
            result.push_back (table.rawGet (i).as<std::string>());
        return result;
    }

    /** The "__objectId" of a node. */
    static juce::int64 idOf (const DataTree& node)
    {
        return static_cast<juce::int64> (node.getProperty ("__objectId"));
    }

    /** The child of node whose "__objectName" is name, or a null tree. */
    static DataTree childNamed (const DataTree& node, const juce::String& name)
    {
        return node.getChildWithProperty ("__objectName", name);
    }

    ProjectInfo projectInfo { "main.lua", "Tolvin Test", "Tolvin Makers", "app.tolvin.Test", "2.3.4" };
    ProjectModules modules;
    LuaLogCapture log;
    std::unique_ptr<LuaRuntime> runtime;
};
} // namespace tolvin::test
