/*
 * Cuts a view-box text into fields in one pass, then makes a rectangle from the first four.
 * Splitting does not judge the fields; readField converts each one and reports a number that a
 * float cannot hold, asking for the path only then.
 */
#include "gui/view_box.h"

#include "gui/format_error.h"
#include "gui/var_numbers.h"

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

juce::StringArray splitViewBoxFields (const juce::String& text)
{
    juce::StringArray fields;
    auto p = text.getCharPointer().findEndOfWhitespace();

    while (! p.isEmpty())
    {
        const auto fieldStart = p;
        while (! p.isEmpty() && ! isBlank (*p) && ! isMark (*p))
            ++p;

        // Empty when p stands on a mark: in "10,,20" the first comma ends "10" and the second
        // yields the empty field. That mark is consumed below, so the loop still advances.
        fields.add (juce::String (fieldStart, p));

        // One separator: blanks with at most one comma or semicolon among them.
        while (isBlank (*p))
            ++p;
        if (isMark (*p))
            ++p;
        while (isBlank (*p))
            ++p;
    }

    return fields;
}

juce::Rectangle<float> parseViewBox (const juce::String& text, const PathProvider& path)
{
    const auto fields = splitViewBoxFields (text);
    // Zeroed, so fields missing from a short text read as 0.
    float values[viewBoxFields] {};
    for (int i = 0; i < juce::jmin (viewBoxFields, fields.size()); ++i)
        values[i] = readField (fields[i], path);

    return { values[0], values[1], values[2], values[3] };
}
} // namespace tolvin
