/*
 * Maps justification names to JUCE flags and back through a single table, so a name added there
 * works in both directions. Parsing compares the text exactly and falls back to left after
 * reporting. Writing has no fallback name and returns a void var for flags outside the table.
 */
#include "gui/justification_values.h"

#include "gui/format_error.h"

#include <array>

namespace tolvin
{
namespace
{
    struct NamedJustification
    {
        const char* name;
        int flags;
    };

    using J = juce::Justification;

    // "left" and "centerLeft" are separate entries because J::left carries no vertical flag,
    // whereas J::centredLeft also centres vertically.
    constexpr std::array<NamedJustification, 11> namedJustifications { {
        { "left", J::left },
        { "right", J::right },
        { "center", J::centred },
        { "centerLeft", J::centredLeft },
        { "centerRight", J::centredRight },
        { "centerTop", J::centredTop },
        { "centerBottom", J::centredBottom },
        { "bottomLeft", J::bottomLeft },
        { "bottomRight", J::bottomRight },
        { "topLeft", J::topLeft },
        { "topRight", J::topRight },
    } };

    constexpr auto expectedNames = "'left', 'right', 'center'\n"
                                   "  or ('top' / 'bottom') .. ('Left' / 'Right')\n"
                                   "  or 'center' .. ('Left' / 'Right' / 'Top' / 'Bottom')";
} // namespace

juce::Justification parseJustification (const juce::var& value, const PathProvider& path)
{
    if (! value.isString())
    {
        reportFormatError ("a String", value, path());
        return J::left;
    }

    const auto text = value.toString();
    for (const auto& entry : namedJustifications)
        if (text == entry.name)
            return entry.flags;

    reportFormatError (expectedNames, text, path());
    return J::left;
}

juce::var justificationToVar (juce::Justification justification)
{
    // The complete flag sets are compared; testing for single flags would let "left" match
    // topLeft, which contains the left flag too.
    for (const auto& entry : namedJustifications)
        if (justification.getFlags() == entry.flags)
            return entry.name;

    return {};
}
} // namespace tolvin
