/*
 * Converts modifier keys between script names and JUCE flags. The table parser passes its string
 * elements one by one to the single-name parser and joins the results, so both forms accept the
 * same names. Writing walks the same list of names and returns the simplest form that holds the
 * result.
 */
#include "gui/modifier_keys_values.h"

#include "foundation/array_map.h"
#include "foundation/value_helpers.h"
#include "gui/format_error.h"

#include <array>

namespace tolvin
{
namespace
{
    using MK = juce::ModifierKeys;

    struct NamedModifier
    {
        const char* name;
        int flag;
    };

    constexpr auto noneName = "none";

    // Parsing and writing order; "command" shares the ctrl flag off macOS.
    constexpr std::array<NamedModifier, 4> namedModifiers { {
        { "shift", MK::shiftModifier },
        { "ctrl", MK::ctrlModifier },
        { "alt", MK::altModifier },
        { "command", MK::commandModifier },
    } };
} // namespace

juce::ModifierKeys parseModifierKey (const juce::String& text, const PathProvider& path)
{
    if (text == noneName)
        return {};

    for (const auto& entry : namedModifiers)
        if (text == entry.name)
            return entry.flag;

    reportFormatError ("'none', 'shift', 'ctrl', 'alt' or 'command'", text, path());
    return {};
}

juce::ModifierKeys parseModifierKeys (const juce::var& value, const PathProvider& path)
{
    if (value.isString())
        return parseModifierKey (value.toString(), path);

    if (const auto* table = var::ArrayMap::fromVar (value))
    {
        // Flags are joined with OR, so repeated names do no harm and "none" adds nothing: {"none",
        // "shift"} equals "shift". A wrong element is reported and adds no flag, while the others
        // still count.
        int flags = 0;

        for (const auto& element : table->array)
        {
            if (element.isString())
                flags |= parseModifierKey (element.toString(), path).getRawFlags();
            else
                reportFormatError ("a Table of Strings", valueToText (element), path());
        }

        return flags;
    }

    reportFormatError ("a String or a Table", value, path());
    return {};
}

juce::var modifierKeysToVar (juce::ModifierKeys keys)
{
    var::ArrayMap names;

    // Off macOS a held ctrl key matches both the "ctrl" and "command" entries and is written as a
    // table of two names, which parses back to the same flag. Flags without an entry, such as
    // mouse buttons, are left out.
    for (const auto& entry : namedModifiers)
        if (keys.testFlags (entry.flag))
            names.array.add (entry.name);

    if (names.array.isEmpty())
        return noneName;

    if (names.array.size() == 1)
        return names.array.getFirst();

    return var::ArrayMap::clone (names);
}
} // namespace tolvin
