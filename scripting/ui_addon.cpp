/*
 * Lets a script drag files out of the program and hear when the drag is over. beginFileDragAndDrop
 * checks the whole list, files the callback under a new number and starts the performer with a
 * closure that knows just that number. When the drag ends, dragEnded moves the callback from
 * underWay to waiting and starts the timer, whose tick calls what is waiting. A state reset
 * empties both containers, so a late end finds nothing to call.
 */
#include "scripting/ui_addon.h"

#include "foundation/logging.h"
#include "scripting/call_lua_safely.h"
#include "scripting/lua_function.h"
#include "scripting/lua_require.h"
#include "scripting/user_directory_path.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace tolvin
{
namespace
{
    /** The full paths of the values of files, or nothing when one is refused (logged). */
    std::optional<juce::StringArray> filesToDrag (const lua::Table& files, const juce::File& userDirectory)
    {
        juce::StringArray paths;
        // All or nothing: one refused value ends the check, and no drag starts with the rest.
        for (const auto& [key, value] : files.pairs())
        {
            // Tested before the conversion below, so a number is refused rather than turned into a
            // file name.
            if (value.type() != lua::Type::string)
            {
                luaError ("'beginFileDragAndDrop' supplied with a non-string file: {}",
                          lua::bindingTypeName (value.type()));
                return std::nullopt;
            }
            const auto text = value.as<juce::String>();
            const auto file = resolveUserPath (userDirectory, text);
            if (text.isEmpty())
            {
                luaError ("'beginFileDragAndDrop' supplied with an empty string");
                return std::nullopt;
            }
            // Checked before existence, so a path outside gets the same message whether or not a
            // file is there.
            if (! liesInsideUserDirectory (file, userDirectory))
            {
                luaError ("'beginFileDragAndDrop' supplied with a file outside user documents directory: {}",
                          file.getFullPathName());
                return std::nullopt;
            }
            // A folder fails this test too.
            if (! file.existsAsFile())
            {
                luaError ("'beginFileDragAndDrop' supplied with a non-existent file: {}", file.getFullPathName());
                return std::nullopt;
            }
            paths.add (file.getFullPathName());
        }
        return paths;
    }
} // namespace

UiAddon::UiAddon (juce::File directory, DragPerformer dragPerformer)
    : userDirectory (std::move (directory)), performer (std::move (dragPerformer))
{
}

UiAddon::~UiAddon()
{
    // Stopped while the members still exist; the Timer base is destroyed only after them.
    stopTimer();
}

bool UiAddon::performExternalFileDrag (const juce::StringArray& files, DragEnded onEnded)
{
    return juce::DragAndDropContainer::performExternalDragDropOfFiles (files, false, nullptr, std::move (onEnded));
}

void UiAddon::beforeUserScriptRuns (const lua::StateView& state, const juce::MemoryBlock&)
{
    const lua::Table internal (requireLuaModule (state, "tolvin.ui.behavior").get ("__internal"));
    internal.set ("beginFileDragAndDrop", lua::Function { [this] (const lua::Table& files, const lua::Object& callback)
                                                          { return beginFileDragAndDrop (files, callback); } });
}

void UiAddon::luaStateWillReset (const lua::StateView&)
{
    stopTimer();
    underWay.clear();
    waiting.clear();
}

bool UiAddon::beginFileDragAndDrop (const lua::Table& files, const lua::Object& callback)
{
    if (userDirectory == juce::File())
        return false;

    const auto paths = filesToDrag (files, userDirectory);
    if (! paths)
        return false;
    if (paths->isEmpty())
    {
        luaError ("'beginFileDragAndDrop' supplied with no valid files.");
        return false;
    }

    // The count runs on across a state reset. If drag 0 was under way at the reset, the next drag
    // is number 1, and the late end of 0 can't take its callback.
    const auto drag = nextDrag++;
    // Stored before the performer runs, because the drag may end before that call returns and
    // dragEnded must find the callback. The erase further down then simply has nothing to remove.
    underWay.emplace (drag, callback);
    const bool started = performer (*paths,
                                    [addon = juce::WeakReference<UiAddon> (this), drag]
                                    {
                                        if (addon != nullptr)
                                            addon->dragEnded (drag);
                                    });
    // A drag that did not start never ends: its callback would wait for ever.
    if (! started)
        underWay.erase (drag);
    return started;
}

void UiAddon::dragEnded (std::uint64_t drag)
{
    const auto found = underWay.find (drag);
    if (found == underWay.end())
        return;
    waiting.push_back (std::move (found->second));
    underWay.erase (found);
    // Starting a running timer restarts its wait. With drags ending at 0 ms and 100 ms, both
    // callbacks run at about 350 ms, in that order.
    startTimer (callbackDelayMs);
}

void UiAddon::timerCallback()
{
    // The timer would repeat until stopped; the next drag to end starts it again.
    stopTimer();
    // Taken first: a callback may start another drag, whose end waits for its own tick.
    const auto due = std::exchange (waiting, {});
    for (const auto& callback : due)
        callLuaSafely (callback);
}
} // namespace tolvin
