#include "gui/view_box.h"

#include "gui/format_error.h"
#include "gui/var_numbers.h"

#include <array>

namespace tolvin
{
namespace
{
    constexpr int viewBoxFields = 4;

    bool isBlank (juce::juce_wchar c) noexcept
    {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n';
    }
    bool isMark (juce::juce_wchar c) noexcept
    {
        return c == ',' || c == ';';
    }

    float readField (const juce::String& field, const PathProvider& path)
    {
        const auto number = field.getDoubleValue();
        if (fitsInFloat (number))
            return static_cast<float> (number);

        reportFormatError (expectedFiniteNumber, field, path());
        return 0.0f;
    }
} // namespace

juce::Rectangle<float> parseViewBox (const juce::String& text, const PathProvider& path)
{
    std::array<float, viewBoxFields> values {};
    auto p = text.getCharPointer().findEndOfWhitespace();

    for (auto& value : values)
    {
        if (p.isEmpty())
            break;

        const auto fieldStart = p;
        while (! p.isEmpty() && ! isBlank (*p) && ! isMark (*p))
            ++p;

        value = readField (juce::String (fieldStart, p), path);

        // One separator: blanks with at most one comma or semicolon among them.
        while (isBlank (*p))
            ++p;
        if (isMark (*p))
            ++p;
        while (isBlank (*p))
            ++p;
    }

    return { values[0], values[1], values[2], values[3] };
}
} // namespace tolvin
