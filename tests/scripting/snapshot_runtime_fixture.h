#pragma once

#include "foundation/directory_resource_container.h"
#include "foundation/resource_finder.h"
#include "scripting/lua_addon.h"
#include "scripting/lua_runtime.h"
#include "scripting/snapshot_addon.h"
#include "tests/support/log_capture.h"
#include "tests/support/scripting/lua_test_state.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tolvin::test
{
/** A runtime whose user directory is a fresh folder that the resource finder also
    reads (as the "user" container does in the program), with the "lua" log
    captured and the add-on messages recorded. */
class SnapshotRuntimeFixture : public ::testing::Test
{
protected:
    /** What a Lua call that returns ok and a message gave. */
    struct Outcome
    {
        bool ok;
        std::string message;
    };

    /** Records the codes that the other add-ons send. */
    struct MessageRecorder : LuaAddon
    {
        explicit MessageRecorder (std::vector<std::uint32_t>& codes)
        {
            onAddonMessage = [&codes] (std::uint32_t code) { codes.push_back (code); };
        }
    };

    SnapshotRuntimeFixture() { makeRuntime(); }

    void makeRuntime (std::optional<juce::File> directory = std::nullopt)
    {
        runtime.reset();
        LuaRuntime::Addons addons;
        addons.push_back (std::make_unique<MessageRecorder> (messages));
        runtime = std::make_unique<LuaRuntime> (finder, projectInfo, std::move (addons), directory.value_or (user()));
        const auto script = juce::String ("app.view = require ('tolvin.ui').Frame {}");
        ASSERT_TRUE (
            runtime->loadScript (juce::MemoryBlock (script.toRawUTF8(), script.getNumBytesAsUTF8()), "main").isValid());
        log.clear();
    }

    SnapshotAddon& addon() const
    {
        for (const auto& candidate : runtime->getAddons())
            if (auto* snapshot = dynamic_cast<SnapshotAddon*> (candidate.get()))
                return *snapshot;
        throw std::logic_error ("no snapshot add-on");
    }

    juce::File user() const { return temp / "user"; }

    /** Runs Lua code whose first two results are ok and a message. */
    Outcome outcome (const std::string& call) const
    {
        const lua::Table both (evalLua (runtime->getState(), "return table.pack (" + call + ")"));
        return { both.rawGet (1).as<bool>(), both.rawGet (2).as<std::string>() };
    }

    /** The first result of Lua code. */
    lua::Object eval (const std::string& code) const { return evalLua (runtime->getState(), code); }

    static ResourceContainerList userContainer (const juce::File& folder)
    {
        folder.createDirectory();
        ResourceContainerList list;
        list.push_back (std::make_unique<DirectoryResourceContainer> (folder, "user"));
        return list;
    }

    TempFolder temp;
    ResourceFinder finder { userContainer (temp / "user"), true };
    ProjectInfo projectInfo { "main.lua", juce::CharPointer_UTF8 ("Caf\xc3\xa9 Vesk"), "Tolvin Makers",
                              "app.tolvin.Snapshot", "1.2.3" };
    LuaLogCapture log;
    std::vector<std::uint32_t> messages;
    std::unique_ptr<LuaRuntime> runtime;
};
} // namespace tolvin::test
