#pragma once

#include "scripting/lua_runtime.h"

namespace tolvin
{
/** What the built-in add-ons are made with: the runtime's project identity,
    its resource finder and background worker, and the user directory (empty
    for none). Each must outlive the add-ons. */
struct BuiltInAddonContext
{
    const ProjectInfo& projectInfo;
    const ResourceFinder& finder;
    Worker& worker;
    const juce::File& userDirectory;
};

/** Appends the runtime's built-in add-ons to the list, in this order: the
    application's info and control, the content scanner, logging, the system
    functions, UI behaviour, user files, snapshots, MIDI files and the
    open-source licences. Message thread. */
void appendBuiltInAddons (LuaRuntime::Addons& addons, const BuiltInAddonContext& context);
} // namespace tolvin
