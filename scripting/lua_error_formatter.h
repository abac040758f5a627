#pragma once

#include <juce_core/juce_core.h>

#include <regex>
#include <string>
#include <vector>

namespace tolvin
{
/** Makes Lua error texts readable before they are logged: shortens the binding's
    prefixes, writes line numbers as " line:N", drops traceback lines of native
    frames, of the loader and of the object model's assertion functions, and appends
    hints for common mistakes. One shared instance; message thread only. */
class LuaErrorFormatter
{
public:
    /** The formatted text of a UTF-8 error text; a text of 5000 or more characters
        comes back unchanged. */
    static juce::String format (const char* text);

private:
    LuaErrorFormatter();
    static const LuaErrorFormatter& shared();
    juce::String apply (const char* text) const;

    struct Rewrite
    {
        std::regex pattern;
        std::string replacement;
    };
    struct Hint
    {
        std::regex pattern;
        std::string hint;
    };
    std::vector<Rewrite> rewrites;
    std::vector<Hint> hints;
};
} // namespace tolvin
