#pragma once

#include <juce_core/juce_core.h>

#include <tuple>

namespace tolvin
{
/** The outcome of a file operation that a script asked for: ok, and on failure
    the text that tells the script why (empty on success). */
struct MediaFileResult
{
    juce::String message;
    bool ok = false;

    /** A success, with no message. */
    static MediaFileResult success() { return { {}, true }; }
    /** A failure with its message. */
    static MediaFileResult failure (juce::String text) { return { std::move (text), false }; }
    /** A failure with its message, which is logged at error level on "lua" first. */
    static MediaFileResult loggedFailure (juce::String text);
};

/** The result as a native Lua function returns it: two values, ok first, then the message. */
inline std::tuple<bool, juce::String> toLuaResults (const MediaFileResult& result)
{
    return { result.ok, result.message };
}
} // namespace tolvin
