#pragma once

#include "scripting/lua_addon.h"

#include <juce_events/juce_events.h>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace tolvin
{
/** Gives scripts beginFileDragAndDrop in the table __internal of "tolvin.ui.behavior":
    dragging files of the user directory out of the program. A script's callback
    runs one timer tick after its drag ended, from the message loop, never from
    inside the platform's drag; a callback whose state was reset, or whose add-on
    is gone, never runs. Message thread only. */
class UiAddon : public LuaAddon, private juce::Timer
{
public:
    /** Called once when a drag has ended. */
    using DragEnded = std::function<void()>;
    /** Starts dragging the files (full paths) and returns whether it started;
        calls onEnded once the drag ended. */
    using DragPerformer = std::function<bool (const juce::StringArray& files, DragEnded onEnded)>;

    /** Milliseconds from the end of the last drag to the tick that runs the callbacks. */
    static constexpr int callbackDelayMs = 250;

    /** Files must lie inside userDirectory; an empty path refuses every drag. */
    explicit UiAddon (juce::File userDirectory, DragPerformer performer = performExternalFileDrag);
    /** Drops the waiting callbacks uncalled; a drag that ends later finds nothing. */
    ~UiAddon() override;

    /** The framework's external drag of files, offered for copying only and with no
        source component (the component under the dragging mouse). */
    static bool performExternalFileDrag (const juce::StringArray& files, DragEnded onEnded);

    /** Sets beginFileDragAndDrop afresh; "__internal" must be a table of the module. */
    void beforeUserScriptRuns (const lua::StateView& state, const juce::MemoryBlock& script) override;
    /** Forgets every callback of the closing state, called or not. */
    void luaStateWillReset (const lua::StateView& state) override;

    /** Starts a drag of the values of files, each a path relative to the user
        directory or an absolute one, which must name an existing file inside it
        once every link is resolved. The first refused value, or a list with no
        file, is logged on "lua" and gives false; an empty user directory gives
        false silently. Else returns what the drag performer returns, and once
        the drag ended callback runs on the next tick (a value that is not a
        function is not called). */
    bool beginFileDragAndDrop (const lua::Table& files, const lua::Object& callback);

    /** Callbacks whose drags ended and that wait for the tick. */
    std::size_t getNumWaitingCallbacks() const noexcept { return waiting.size(); }

private:
    void dragEnded (std::uint64_t drag);
    void timerCallback() override;

    juce::File userDirectory;
    DragPerformer performer;
    // The callbacks of drags under way, by drag number: a drag's end refers to
    // its number, not to a Lua value, so that it can outlive the state.
    std::map<std::uint64_t, lua::Object> underWay;
    std::uint64_t nextDrag = 0;
    // In the order their drags ended.
    std::vector<lua::Object> waiting;

    JUCE_DECLARE_WEAK_REFERENCEABLE (UiAddon)
    JUCE_DECLARE_NON_COPYABLE (UiAddon)
};
} // namespace tolvin
