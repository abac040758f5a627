/*
 * Translates a widget's hit-test setting between its script value and HitTestMode. Parsing takes a
 * plain name or the table form; input that fits neither is reported with the caller's path, and a
 * fallback mode is returned. Writing goes the other way and prefers the plain name, so {"natural",
 * 0, 0} comes back as "natural".
 */
#include "gui/hit_test_mode.h"

#include "foundation/array_map.h"
#include "gui/format_error.h"
#include "gui/var_numbers.h"

#include <algorithm>
#include <array>

namespace tolvin
{
namespace
{
    constexpr int maxExpansion = 255;
    constexpr auto naturalName = "natural";
    constexpr auto expectedTable = R"({"natural", Number, Number})";

    // The position of each name equals its HitTestMode::Mode value: parsing casts the index to the
    // mode and writing indexes by the mode, so this order and the enum must change together.
    constexpr std::array<const char*, 4> modeNames { naturalName, "custom", "all", "none" };

    // One margin of the table form; elements may be absent (0).
    std::uint8_t readExpansion (const var::ArrayMap& table, int index, const char* rangeMessage,
                                const PathProvider& path)
    {
        const auto& element = table.array[index];

        if (! element.isVoid() && ! isFiniteNumber (element))
            reportFormatError (expectedTable, table.toString(), path());

        const auto number = toInt (element);
        if (number < 0 || number > maxExpansion)
            reportFormatError (juce::String (rangeMessage) + juce::String (maxExpansion), juce::String (number),
                               path());

        // Clamps after the report so that the narrowing cast cannot wrap: 300 is stored as 255
        // rather than 44, and -4 as 0.
        return static_cast<std::uint8_t> (std::clamp (number, 0, maxExpansion));
    }
} // namespace

HitTestMode parseHitTestMode (const juce::var& value, const PathProvider& path)
{
    if (value.isString())
    {
        const auto text = value.toString();
        for (size_t mode = 0; mode < modeNames.size(); ++mode)
            if (text == modeNames[mode])
                return { 0, 0, static_cast<std::int32_t> (mode) };

        reportFormatError ("'all', 'none', 'custom' or 'natural'", text, path());
        return {};
    }

    if (const auto* table = var::ArrayMap::fromVar (value))
    {
        // The first element decides the form before a margin is read; a wrong one drops both
        // margins and gives natural, unlike a wrong plain text, which gives custom.
        const auto& first = table->array[0];
        if (! first.isString() || first.toString() != naturalName)
        {
            reportFormatError (expectedTable, table->toString(), path());
            return { 0, 0, HitTestMode::natural };
        }

        const auto expandX = readExpansion (*table, 1, "expandX must be between 0 and ", path);
        const auto expandY = readExpansion (*table, 2, "expandY must be between 0 and ", path);
        return { expandX, expandY, HitTestMode::natural };
    }

    reportFormatError ("a String or a Table", value, path());
    return {};
}

juce::var hitTestModeToVar (const HitTestMode& mode)
{
    if (mode.expandX == 0 && mode.expandY == 0)
    {
        // An unknown mode is turned into custom before indexing, which keeps the index inside
        // modeNames: mode 7 would otherwise read past its four entries.
        const bool known =
            mode.mode == HitTestMode::natural || mode.mode == HitTestMode::all || mode.mode == HitTestMode::none;
        return modeNames[static_cast<size_t> (known ? mode.mode : HitTestMode::custom)];
    }

    // Margins exist only in the table form, whose name is natural, so the mode is not consulted
    // once either margin is non-zero.
    var::ArrayMap table;
    table.array.add (naturalName, static_cast<int> (mode.expandX), static_cast<int> (mode.expandY));
    return var::ArrayMap::clone (table);
}
} // namespace tolvin
