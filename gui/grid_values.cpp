/*
 * Converts script values into JUCE grid tracks, lines, spans and cell alignments, and writes track
 * lists back as script values. The parsers share one pattern: a value of the wrong kind is
 * reported and replaced by a fallback, and a number outside its range is limited with a warning,
 * so a layout still gets something to work with. Track lists are parsed element by element, and a
 * pair of grid lines is built from the single-line and span readers. The functions keep no state
 * between calls.
 */
#include "gui/grid_values.h"

#include "foundation/array_map.h"
#include "gui/format_error.h"
#include "gui/justification_values.h"
#include "gui/var_numbers.h"

#include <algorithm>
#include <array>

namespace tolvin
{
namespace
{
    using Track = juce::Grid::TrackInfo;

    constexpr auto autoTrackName = "auto";
    constexpr auto ratioSuffix = "ratio";
    // Must equal the length of ratioSuffix, because makeRatioTrack cuts this many characters off
    // the end.
    constexpr int ratioSuffixLength = 5;
    constexpr auto expectedTrack = "Numbers or Strings ('auto' or ending in 'ratio')";
    constexpr auto expectedNumber = "a Number";
    constexpr int maxGridLine = maxGridTracks + 1;

    // The value limited to [minimum, maximum], with the clamp warning when it
    // was outside; valueText gives the value's text only for that warning.
    template <typename Number, typename ValueText>
    int limitWithWarning (Number number, const ValueText& valueText, int minimum, int maximum, const PathProvider& path)
    {
        // The value is limited in its own type before the cast, so a juce::int64 from a ratio text
        // cannot wrap when it is narrowed to int. A size of 20000000 with a maximum of 16777216
        // becomes 16777216 and is warned about.
        const auto limited = static_cast<int> (std::clamp<Number> (number, minimum, maximum));
        if (limited != number)
            warnValueClamped (path(), minimum, maximum, juce::String (valueText()), limited);

        return limited;
    }

    // The lazy text of a number value for limitWithWarning.
    auto textOf (const juce::var& value)
    {
        // The capture is by reference, so the result must not outlive value; the callers here pass
        // it straight into limitWithWarning.
        return [&value] { return numberText (value); };
    }

    // The leading digits of a text as a whole number; 0 when it starts otherwise.
    juce::int64 readLeadingDigits (const juce::String& text) noexcept
    {
        // An empty text starts with the terminating null, which is no digit, so it gives 0, as
        // does a text with a leading minus sign.
        return juce::CharacterFunctions::isDigit (text[0]) ? readLeadingInteger (text) : 0;
    }

    Track makeRatioTrack (const juce::String& text, const PathProvider& path)
    {
        // The caller has already checked the suffix. "3ratio" leaves "3" and gives three
        // fractions; "ratio" alone leaves an empty text and gives 0.
        const auto digits = text.dropLastCharacters (ratioSuffixLength);
        const auto fractions = limitWithWarning (
            readLeadingDigits (digits), [&digits] { return digits; }, 0, maxGridTrackSize, path);
        return juce::Grid::Fr (fractions);
    }

    juce::GridItem::Span makeSpan (const juce::var& value, const PathProvider& path)
    {
        if (! isFiniteNumber (value))
        {
            reportFormatError (expectedNumber, value, path());
            return juce::GridItem::Span (1);
        }

        // The minimum is 1 because a JUCE span must be positive; a span of 0 becomes 1 with a
        // warning.
        return juce::GridItem::Span (limitWithWarning (toInt (value), textOf (value), 1, maxGridTracks, path));
    }

    struct CellAlignmentEntry
    {
        int justificationFlags;
        GridCellAlignment alignment;
    };

    using JS = juce::GridItem::JustifySelf;
    using AS = juce::GridItem::AlignSelf;
    using J = juce::Justification;

    // Rows are matched by equality with the whole flag set, so a combination needs its own row to
    // be recognised. Plain left and right carry no vertical flag and are placed at the top of the
    // cell.
    constexpr std::array<CellAlignmentEntry, 11> cellAlignments { {
        { J::left, { JS::start, AS::start } },
        { J::right, { JS::end, AS::start } },
        { J::topLeft, { JS::start, AS::start } },
        { J::topRight, { JS::end, AS::start } },
        { J::centredTop, { JS::center, AS::start } },
        { J::bottomLeft, { JS::start, AS::end } },
        { J::bottomRight, { JS::end, AS::end } },
        { J::centredBottom, { JS::center, AS::end } },
        { J::centredLeft, { JS::start, AS::center } },
        { J::centredRight, { JS::end, AS::center } },
        { J::centred, { JS::center, AS::center } },
    } };
} // namespace

GridTracks parseGridTracks (const juce::var& value, const PathProvider& path)
{
    GridTracks tracks;

    if (isFiniteNumber (value))
    {
        // A count of 0 or less gives no tracks without a message.
        const auto count = limitWithWarning (std::max (toInt (value), 0), textOf (value), 0, maxGridTracks, path);
        tracks.insertMultiple (0, juce::Grid::Fr (1), count);
    }
    else if (const auto* table = var::ArrayMap::fromVar (value))
    {
        tracks.ensureStorageAllocated (table->array.size());
        // A rejected element is skipped and the later tracks move up: 50, "wide", "auto" gives two
        // tracks, 50 pixels and automatic.
        for (const auto& element : table->array)
            if (auto track = parseGridTrack (element, path))
                tracks.add (std::move (*track));
    }
    else
    {
        reportFormatError ("a Number or an Array", value, path());
    }

    return tracks;
}

std::optional<juce::Grid::TrackInfo> parseGridTrack (const juce::var& value, const PathProvider& path)
{
    if (isFiniteNumber (value))
    {
        // The range is symmetric, so a negative size is kept down to -maxGridTrackSize.
        const auto pixels = limitWithWarning (toInt (value), textOf (value), -maxGridTrackSize, maxGridTrackSize, path);
        return Track (juce::Grid::Px (pixels));
    }

    if (value.isString())
    {
        const auto text = value.toString();

        // This match is case-sensitive, unlike the suffix test below: "Auto" is reported as a
        // wrong value. A default-constructed track is the automatic one.
        if (text == autoTrackName)
            return Track();

        if (text.endsWithIgnoreCase (ratioSuffix))
            return makeRatioTrack (text, path);

        reportFormatError (expectedTrack, text, path());
        return std::nullopt;
    }

    reportFormatError (expectedTrack, value, path());
    return std::nullopt;
}

juce::var gridTracksToVar (const GridTracks& tracks)
{
    const auto isSingleFraction = [] (const Track& track)
    { return ! track.isAuto() && track.isFractional() && track.getSize() == 1.0f; };

    // all_of is true for an empty list, which therefore gives 0. Three one-fraction tracks give 3,
    // which parseGridTracks expands into the same three.
    if (std::all_of (tracks.begin(), tracks.end(), isSingleFraction))
        return tracks.size();

    var::ArrayMap table;

    for (const auto& track : tracks)
    {
        // Sizes from parseGridTrack are whole numbers within maxGridTrackSize, which a float holds
        // exactly, so nothing is lost here.
        const auto size = truncateToInt (track.getSize());

        // The automatic case comes first, since such a track has no size of its own and would
        // otherwise be written as a pixel number.
        if (track.isAuto())
            table.array.add (autoTrackName);
        else if (track.isFractional())
            table.array.add (juce::String (size) + ratioSuffix);
        else
            table.array.add (size);
    }

    return var::ArrayMap::clone (table);
}

bool sameGridTracks (const GridTracks& a, const GridTracks& b) noexcept
{
    // Passing both end iterators makes lists of different lengths unequal. Line names are not
    // compared; the parsers here set none.
    return std::equal (a.begin(), a.end(), b.begin(), b.end(),
                       [] (const Track& x, const Track& y) {
                           return x.isAuto() == y.isAuto() && x.isFractional() == y.isFractional()
                                  && x.getSize() == y.getSize();
                       });
}

juce::GridItem::Property toGridLine (const juce::var& value, const PathProvider& path)
{
    if (! isFiniteNumber (value))
    {
        reportFormatError (expectedNumber, value, path());
        return 1;
    }

    return limitWithWarning (toInt (value), textOf (value), -maxGridLine, maxGridLine, path);
}

juce::GridItem::StartAndEndProperty parseGridLines (const juce::var& value, const PathProvider& path)
{
    const auto* table = var::ArrayMap::fromVar (value);
    if (table == nullptr)
        return { toGridLine (value, path), juce::GridItem::Span (1) };

    const auto size = table->array.size();
    // A wrong size is reported but still used as far as it goes: one element is a start line with
    // span 1, and from three or more the first two count.
    if (size != 2)
        reportFormatError ("a Number or Array of two Numbers", "Array of size " + juce::String (size), path());

    if (size == 0)
        return {};

    const auto start = toGridLine (table->array.getReference (0), path);
    if (size == 1)
        return { start, juce::GridItem::Span (1) };

    const auto& second = table->array.getReference (1);
    if (isFiniteNumber (second) && toInt (second) < 0)
        return { start, toGridLine (second, path) };

    return { start, makeSpan (second, path) };
}

GridCellAlignment parseGridCellJustification (const juce::var& value, const PathProvider& path)
{
    if (value.isVoid())
        return {};

    const auto flags = parseJustification (value, path).getFlags();
    for (const auto& entry : cellAlignments)
        if (entry.justificationFlags == flags)
            return entry.alignment;

    // A justification without a row in cellAlignments falls back to automatic on both axes, with
    // no message from here.
    return {};
}
} // namespace tolvin
