/*
 * Walks a node tree depth first and multiplies what it finds below each node by that node's voice
 * count, so nested polyphony multiplies. The voice count comes from a named child and is forced
 * into 1 or more, which keeps a bad setting from wiping out the scripts beneath it. Sums and
 * products stick at the 64-bit maximum, since a wrapped count would look small.
 */
#include "engine/event_script_count.h"

#include "foundation/identifiers.h"

#include <limits>

namespace tolvin
{
namespace
{
    constexpr auto eventScriptType = "EventScript";
    constexpr auto polyphonyType = "Polyphony";
    constexpr auto keyboardPolyphonyType = "KeyboardPolyphony";

    constexpr auto countLimit = std::numeric_limits<std::uint64_t>::max();

    /** The value as a whole number of voices, 1 up to the largest int, without
        the undefined conversion of huge or non-finite doubles. */
    int toVoiceCount (const juce::var& value)
    {
        constexpr auto largest = std::numeric_limits<int>::max();

        if (value.isDouble())
        {
            const auto number = static_cast<double> (value);
            // Written as a negation so that NaN, which fails every comparison, also gives 1.
            if (! (number >= 1.0))
                return 1;
            // The bound is tested before the cast, which drops the fraction: 3.7 gives 3.
            return number >= static_cast<double> (largest) ? largest : static_cast<int> (number);
        }

        // Text without a leading number parses as 0, which the clamp below lifts to 1.
        const auto number = value.isString() ? value.toString().getLargeIntValue() : static_cast<juce::int64> (value);
        return static_cast<int> (juce::jlimit<juce::int64> (1, largest, number));
    }

    std::uint64_t saturatingMultiply (std::uint64_t a, std::uint64_t b) noexcept
    {
        std::uint64_t product = 0;
        return __builtin_mul_overflow (a, b, &product) ? countLimit : product;
    }

    std::uint64_t saturatingAdd (std::uint64_t a, std::uint64_t b) noexcept
    {
        std::uint64_t sum = 0;
        return __builtin_add_overflow (a, b, &sum) ? countLimit : sum;
    }
} // namespace

int getVoiceCount (const DataTree& tree, const juce::String& nodeType)
{
    if (nodeType != polyphonyType && nodeType != keyboardPolyphonyType)
        return 1;

    const auto numVoices = tree.getChildWithProperty (ids::objectName, ids::numVoices.toString());
    if (! numVoices.isValid())
        return 1;

    return numVoices.hasProperty (ids::value) ? toVoiceCount (numVoices.getProperty (ids::value)) : 1;
}

std::uint64_t countEventScripts (const DataTree& tree)
{
    const auto nodeType = tree.getProperty (ids::nodeType).toString();
    if (nodeType == eventScriptType)
        return 1;

    const auto voices = static_cast<std::uint64_t> (getVoiceCount (tree, nodeType));
    std::uint64_t count = 0;

    // Four voices over children that count 1 and 2 give 4 + 8 = 12.
    for (int i = 0; i < tree.getNumChildren(); ++i)
        count = saturatingAdd (count, saturatingMultiply (countEventScripts (tree.getChild (i)), voices));

    return count;
}
} // namespace tolvin
