/*
 * Converts an orientation to and from its script name. Parsing matches the two names exactly and
 * falls back to vertical after reporting anything else.
 */
#include "gui/orientation.h"

#include "gui/format_error.h"

namespace tolvin
{
namespace
{
    constexpr auto horizontalName = "horizontal";
    constexpr auto verticalName = "vertical";
} // namespace

Orientation parseOrientation (const juce::var& value, const PathProvider& path)
{
    if (! value.isString())
    {
        reportFormatError ("a String", value, path());
        return Orientation::vertical;
    }

    const auto text = value.toString();
    if (text == horizontalName)
        return Orientation::horizontal;
    if (text == verticalName)
        return Orientation::vertical;

    reportFormatError ("'horizontal' or 'vertical'", text, path());
    return Orientation::vertical;
}

juce::var orientationToVar (Orientation orientation)
{
    // Tests for horizontal only, so a value outside the enum would also be written as "vertical",
    // the same default that parsing uses.
    return orientation == Orientation::horizontal ? horizontalName : verticalName;
}
} // namespace tolvin
