/*
 * Feeds raw Lua error texts to LuaErrorFormatter::format and compares what comes back. A table of
 * raw and formatted pairs covers prefixes, positions, traceback lines and the hints appended at
 * the end. A second test pins the length from which a text is returned unchanged, with input made
 * of two-byte characters so that counting bytes would give another result.
 */
#include "scripting/lua_error_formatter.h"

#include <gtest/gtest.h>

namespace
{
using tolvin::LuaErrorFormatter;

TEST (LuaErrorFormatter, RewritesRawErrorTexts)
{
    const struct
    {
        const char* raw;
        const char* formatted;
    } cases[] = {
        // The binding's prefix goes, the chunk loses its [string "..."] form, the line number follows " line:".
        { "sol: runtime error: [string \"snippet\"]:3: boom\nstack traceback:\n\t[C]: in function 'error'\n\t"
          "[string \"snippet\"]:3: in main chunk",
          "[runtime] snippet line:3 boom\nstack traceback:\n\tsnippet line:3 in main chunk" },
        { "sol: syntax error: [string \"main.lua\"]:2: unexpected symbol near '+'",
          "[syntax] main.lua line:2 unexpected symbol near '+'" },
        // Traceback lines of the loader, of the assertion helpers and of tail calls are dropped.
        { "boom\nstack traceback:\n\t[string \"tolvin-require\"]:40: in function 'require'\n\tmain.lua:1: in main "
          "chunk",
          "boom\nstack traceback:\n\tmain.lua line:1 in main chunk" },
        { "bad\n\t[string \"tolvin/object.lua\"]:10: in function 'concatAssert'\n\tmain.lua:4: in main chunk",
          "bad\n\tmain.lua line:4 in main chunk" },
        { "bad\n\tx.lua:1: in upvalue 'assertFn'\n\tx.lua:2: in local 'assertArg'\n\tmain.lua:4: in main chunk",
          "bad\n\tmain.lua line:4 in main chunk" },
        { "bad\n\t(tail call): ?\n\tmain.lua:4: in main chunk", "bad\n\tmain.lua line:4 in main chunk" },
        // Only lines that start with blanks and [C] count as native frames.
        { "bad\n\t[C]: in ?\nx [C] y", "bad\nx [C] y" },
        { "plain text", "plain text" },
        { "", "" },
        // Hints, in rule order.
        { "sol: syntax error: [string \"t\"]:2: '}' expected (to close '{' at line 1) near 'b'",
          "[syntax] t line:2 '}' expected (to close '{' at line 1) near 'b'\nhint:  did you forget a comma between "
          "table elements?" },
        { "t:1: attempt to call a nil value (global 'prnt')",
          "t line:1 attempt to call a nil value (global 'prnt')\nhint:  did you misspell a local variable or argument "
          "name?" },
        { "global 'x' and '}' expected",
          "global 'x' and '}' expected\nhint:  did you forget a comma between table elements?\nhint:  did you "
          "misspell a local variable or argument name?" },
    };

    // The raw text goes into the failure message because the assertion alone would not tell which
    // row of the table failed.
    for (const auto& c : cases)
        EXPECT_EQ (LuaErrorFormatter::format (c.raw), juce::String::fromUTF8 (c.formatted)) << c.raw;
}

TEST (LuaErrorFormatter, LeavesTextsOf5000CharactersAlone)
{
    // Characters are code points: "é" is two bytes but counts once.
    const auto textOf = [] (int characters)
    {
        // The prefix is plain ASCII, so its 9 bytes are also 9 characters and size() can start the
        // count. For 4999 the loop adds 4990 two-byte letters, 9989 bytes in all, so a limit
        // counted in bytes would already be passed.
        std::string text = "sol: x:1:";
        for (int i = static_cast<int> (text.size()); i < characters; ++i)
            text += "\xc3\xa9";
        return text;
    };

    const auto below = textOf (4999);
    const auto formatted = LuaErrorFormatter::format (below.c_str());
    // One character below the limit the text is still rewritten: the prefix is gone and the line
    // number has its label.
    EXPECT_TRUE (formatted.startsWith ("x line:1"));

    // The added words would earn the misspelling hint in a shorter text, so an unchanged result
    // shows that hints are skipped too.
    const auto atLimit = textOf (5000) + "global 'x'";
    EXPECT_EQ (LuaErrorFormatter::format (textOf (5000).c_str()), juce::String::fromUTF8 (textOf (5000).c_str()));
    EXPECT_EQ (LuaErrorFormatter::format (atLimit.c_str()), juce::String::fromUTF8 (atLimit.c_str()));
}
} // namespace
