/*
 * Rewrites an error text through a list of regular expressions, each working on the result of the
 * one before, then appends the hints whose patterns occur in the rewritten text. The patterns are
 * compiled once, when the shared instance is first used, and only read after that.
 */
#include "scripting/lua_error_formatter.h"

namespace tolvin
{
namespace
{
    // Longer texts are returned as they are: the patterns' backtracking grows with the text.
    constexpr std::size_t maxFormattedCharacters = 5000;
    constexpr const char* hintSeparator = "\nhint:  ";

    std::size_t countCodePoints (const char* text)
    {
        std::size_t count = 0;
        // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so a two-byte letter
        // counts once.
        for (auto* c = reinterpret_cast<const unsigned char*> (text); *c != 0; ++c)
            if ((*c & 0xC0) != 0x80)
                ++count;
        return count;
    }
} // namespace

LuaErrorFormatter::LuaErrorFormatter()
{
    // For example, sol: runtime error: [string "main"]:12: oops becomes [runtime] main line:12
    // oops. In the patterns that delete traceback lines, the dot stops at a line end, so a match
    // does not swallow the lines after it.
    const char* rewriteTable[][2] = {
        { R"re(sol: )re", "" },
        { R"re(runtime error: )re", "[runtime] " },
        { R"re(syntax error: )re", "[syntax] " },
        { R"re(:(\d+):)re", " line:$1" },
        { R"re(([\r\n]+\s+\[C.*))re", "" },
        { R"re(([\r\n]+.*in function 'require'.*))re", "" },
        { R"re([\r\n]+(.*'concatAssert.*))re", "" },
        { R"re([\r\n]+(.*'assertFn.*))re", "" },
        { R"re([\r\n]+(.*'assertArg.*))re", "" },
        { R"re(([\r\n]+\s+\(tail call.*))re", "" },
        { R"re(\[string "([^"]+)"\])re", "$1" },
    };
    // A table such as { a = 1 b = 2 } fails with "'}' expected near 'b'", which the first pattern
    // finds.
    const char* hintTable[][2] = {
        { R"re(\'\}\' expected)re", "did you forget a comma between table elements?" },
        { R"re(global \')re", "did you misspell a local variable or argument name?" },
    };

    for (const auto& [pattern, replacement] : rewriteTable)
        rewrites.push_back ({ std::regex (pattern, std::regex::ECMAScript), replacement });
    for (const auto& [pattern, hint] : hintTable)
        hints.push_back ({ std::regex (pattern, std::regex::ECMAScript), hint });
}

const LuaErrorFormatter& LuaErrorFormatter::shared()
{
    static const LuaErrorFormatter formatter;
    return formatter;
}

juce::String LuaErrorFormatter::format (const char* text)
{
    return shared().apply (text);
}

juce::String LuaErrorFormatter::apply (const char* text) const
{
    if (countCodePoints (text) >= maxFormattedCharacters)
        return juce::String::fromUTF8 (text);

    std::string result (text);
    for (const auto& rule : rewrites)
        result = std::regex_replace (result, rule.pattern, rule.replacement);
    for (const auto& rule : hints)
        if (std::regex_search (result, rule.pattern))
            result.append (hintSeparator).append (rule.hint);
    return juce::String::fromUTF8 (result.data(), static_cast<int> (result.size()));
}
} // namespace tolvin
