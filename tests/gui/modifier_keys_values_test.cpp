/*
 * Checks that key names, alone or in a table, become JUCE modifier flags and that flags become
 * names again. Wrong entries add no flag and are reported, while the valid ones beside them still
 * count.
 */
#include "foundation/value_helpers.h"
#include "gui/modifier_keys_values.h"
#include "tests/gui/lua_warnings.h"
#include "tests/support/lua_table.h"

#include <gtest/gtest.h>

namespace
{
using namespace tolvin;
using test::luaTable;

const auto path = [] { return juce::String ("view.fader.fineAdjustmentModifier"); };

std::string formatError (const std::string& got, const std::string& expected)
{
    return test::formatErrorText ("view.fader.fineAdjustmentModifier", got, expected);
}

constexpr auto keyNames = "'none', 'shift', 'ctrl', 'alt' or 'command'";

TEST (ModifierKeysValues, NamesAndTablesOfNames)
{
    // Keys in a table are joined bit by bit, so ctrl 2 and shift 1 give 3. Ctrl and command share
    // the flag 2. A wrong element is quoted by its value, '5', but a wrong value outside a table
    // by its type, 'Number'.
    const struct
    {
        const char* name;
        juce::var input;
        int flags;
        std::vector<std::string> log;
    } cases[] = {
        { "none", "none", 0, {} },
        { "shift", "shift", 1, {} },
        { "ctrl", "ctrl", 2, {} },
        { "alt", "alt", 4, {} },
        { "command is the ctrl key", "command", 2, {} },
        { "table joins its keys", luaTable ({ "ctrl", "shift" }), 3, {} },
        { "empty table", luaTable ({}), 0, {} },
        { "unknown name", "Shift", 0, { formatError ("Shift", keyNames) } },
        { "unknown name in a table adds nothing", luaTable ({ "alt", "meta" }), 4, { formatError ("meta", keyNames) } },
        { "element that is no text", luaTable ({ "alt", 5 }), 4, { formatError ("5", "a Table of Strings") } },
        { "number", 1, 0, { formatError ("Number", "a String or a Table") } },
    };

    for (const auto& c : cases)
    {
        test::LogCapture log (getLuaLogger());
        EXPECT_EQ (parseModifierKeys (c.input, path).getRawFlags(), c.flags) << c.name;
        EXPECT_EQ (test::warningTexts (log), c.log) << c.name;
    }
}

TEST (ModifierKeysValues, WrittenBackAsOneNameOrATable)
{
    // Flag 2 is written as both ctrl and command, so it needs a table even when it is the only
    // flag set; 1 and 4 stand for one key each and give a plain name. The names come in a fixed
    // order, shift, ctrl, alt, command. Reading both names of flag 2 back gives 2 again, as
    // joining the same bit twice changes nothing.
    const struct
    {
        int flags;
        juce::var written;
    } cases[] = {
        { 0, "none" },
        { 1, "shift" },
        { 4, "alt" },
        { 2, luaTable ({ "ctrl", "command" }) },
        { 3, luaTable ({ "shift", "ctrl", "command" }) },
        { 7, luaTable ({ "shift", "ctrl", "alt", "command" }) },
    };

    for (const auto& c : cases)
        EXPECT_TRUE (valuesEqual (modifierKeysToVar (c.flags), c.written))
            << c.flags << ": " << valueToText (modifierKeysToVar (c.flags));
}
} // namespace
