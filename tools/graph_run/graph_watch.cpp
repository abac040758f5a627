/*
 * Resolves watch paths to objects once, then formats the current value of a watched property as
 * CSV text at each call. The object must exist when the watches are found, but the property need
 * not: its cell is empty until the object has it.
 */
#include "tools/graph_run/graph_watch.h"

#include "tools/graph_run/graph_events.h"

#include <array>
#include <charconv>

namespace tolvin::graph_run
{
namespace
{
    // As many digits as the samples beside them have.
    constexpr int significantDigits = 9;
} // namespace

std::variant<std::vector<GraphWatch>, juce::String> findGraphWatches (const DataTree& audioTree,
                                                                      const std::vector<juce::String>& paths)
{
    std::vector<GraphWatch> watches;
    for (const auto& path : paths)
    {
        // Splits at the last dot, so "eq.frequency.value" is the property "value" of the object
        // "eq.frequency". Both parts must hold text, as a juce::Identifier may not be empty.
        const auto objectPath = path.upToLastOccurrenceOf (".", false, false);
        const auto property = path.fromLastOccurrenceOf (".", false, false);
        const auto object = findObjectBelow (audioTree, objectPath);
        if (objectPath.isEmpty() || property.isEmpty() || ! object.isValid())
            return "--watch " + path + " names no object below app.audio";
        watches.push_back ({ path, object, property });
    }
    return watches;
}

juce::String readWatchedCell (const GraphWatch& watch)
{
    if (! watch.object.hasProperty (watch.property))
        return {};

    const auto& value = watch.object.getProperty (watch.property);
    if (value.isDouble() || value.isInt() || value.isInt64() || value.isBool())
    {
        // std::to_chars ignores the locale, so the decimal sign is a point and cannot split the
        // cell. Nine significant digits with sign, point and exponent fit well within 32
        // characters. Booleans become 1 or 0.
        std::array<char, 32> number {};
        const auto end = std::to_chars (number.data(), number.data() + number.size(), static_cast<double> (value),
                                        std::chars_format::general, significantDigits)
                             .ptr;
        return juce::String (number.data(), static_cast<std::size_t> (end - number.data()));
    }

    const auto text = value.toString();
    if (! text.containsAnyOf (",\"\n\r"))
        return text;
    // Quotes inside are doubled, so a "b" is written as "a ""b""".
    return "\"" + text.replace ("\"", "\"\"") + "\"";
}
} // namespace tolvin::graph_run
