/*
 * Feeds script values to the grid parsers and checks the parsed tracks, lines or alignment
 * together with the warnings that bad input leaves in the Lua log. Track lists also make the trip
 * back to a script value. The describe overloads turn JUCE's grid types into short text that a
 * table of cases can spell out, while formatError and clamped build the expected warnings for the
 * property that path names to the parsers.
 */
#include "foundation/value_helpers.h"
#include "gui/grid_values.h"
#include "tests/gui/lua_warnings.h"
#include "tests/support/lua_table.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using namespace tolvin;
using test::luaTable;
using Track = juce::Grid::TrackInfo;

// The parsers take the property path as a callable, not as text. What it returns appears in the
// warnings, so it must match the name spelled out in the two helpers below.
const auto path = [] { return juce::String ("view.gridColumns"); };
const auto nan = std::numeric_limits<double>::quiet_NaN();

std::string formatError (const std::string& got, const std::string& expected)
{
    return test::formatErrorText ("view.gridColumns", got, expected);
}

std::string clamped (const std::string& range, const std::string& value, const std::string& result)
{
    return "'view.gridColumns': Value must be between " + range + ", but is " + value + "; clamping to " + result + ".";
}

constexpr auto trackKinds = "Numbers or Strings ('auto' or ending in 'ratio')";

// "auto", "2fr" or "100px" for each track, joined by blanks.
std::string describe (const GridTracks& tracks)
{
    // The cast to a whole number drops a fraction, so a track of 100.7 pixels would read as 100px
    // here too. The value written back is compared besides.
    juce::StringArray pieces;
    for (const auto& track : tracks)
        pieces.add (track.isAuto() ? juce::String ("auto")
                                   : juce::String (static_cast<juce::int64> (track.getSize()))
                                         + (track.isFractional() ? "fr" : "px"));
    return pieces.joinIntoString (" ").toStdString();
}

std::string describe (const juce::GridItem::Property& line)
{
    // Auto has to be asked first, since an auto property still carries a number and would
    // otherwise read as a line.
    if (line.hasAuto())
        return "auto";
    return (line.hasSpan() ? "span " : "line ") + std::to_string (line.getNumber());
}

TEST (GridValues, TrackListsReadAndWriteBack)
{
    // Here tracks is what the parser makes of the input, and written is what comes back from it: a
    // plain count when all tracks are one fraction, so { "1ratio", "1Ratio" } returns as 2, and a
    // table otherwise. Bad entries of a table are dropped one by one with a warning and the good
    // ones stay, while an input that is unusable as a whole, such as the text "3", gives no
    // tracks.
    const struct
    {
        const char* name;
        juce::var input;
        std::string tracks;
        juce::var written;
        std::vector<std::string> log;
    } cases[] = {
        { "count", 3, "1fr 1fr 1fr", 3, {} },
        { "fractional count truncated", 2.9, "1fr 1fr", 2, {} },
        { "zero", 0, "", 0, {} },
        { "negative count", -2, "", 0, {} },
        { "mixed table",
          luaTable ({ "auto", 100, "2ratio" }),
          "auto 100px 2fr",
          luaTable ({ "auto", 100, "2ratio" }),
          {} },
        { "ratio in capitals", luaTable ({ "2RATIO" }), "2fr", luaTable ({ "2ratio" }), {} },
        { "ratio alone is zero fractions", luaTable ({ "ratio" }), "0fr", luaTable ({ "0ratio" }), {} },
        { "one-fraction tables write their count", luaTable ({ "1ratio", "1Ratio" }), "1fr 1fr", 2, {} },
        { "pixels truncated", luaTable ({ 100.7 }), "100px", luaTable ({ 100 }), {} },
        { "wrong tracks dropped",
          luaTable ({ "x", "", true, "2ratio" }),
          "2fr",
          luaTable ({ "2ratio" }),
          { formatError ("x", trackKinds), formatError ("", trackKinds), formatError ("Bool", trackKinds) } },
        { "NaN track dropped", luaTable ({ nan, 5 }), "5px", luaTable ({ 5 }), { formatError ("nan", trackKinds) } },
        { "huge ratio does not overflow",
          luaTable ({ "99999999999999999999ratio" }),
          "16777216fr",
          luaTable ({ "16777216ratio" }),
          { clamped ("0 and 16777216", "99999999999999999999", "16777216") } },
        { "huge pixels",
          luaTable ({ 1e12 }),
          "16777216px",
          luaTable ({ 16777216 }),
          { clamped ("-16777216 and 16777216", "1000000000000", "16777216") } },
        { "text", "3", "", 0, { formatError ("String", "a Number or an Array") } },
        { "NaN", nan, "", 0, { formatError ("nan", "a Number or an Array") } },
    };

    for (const auto& c : cases)
    {
        // A new capture for each case keeps the warnings of one input out of the next comparison.
        // It must exist before the parser runs.
        test::LogCapture log (getLuaLogger());
        const auto tracks = parseGridTracks (c.input, path);
        EXPECT_EQ (test::warningTexts (log), c.log) << c.name;

        EXPECT_EQ (describe (tracks), c.tracks) << c.name;
        EXPECT_TRUE (valuesEqual (gridTracksToVar (tracks), c.written))
            << c.name << ": " << valueToText (gridTracksToVar (tracks));
    }
}

TEST (GridValues, TrackCountsAreLimited)
{
    test::LogCapture log (getLuaLogger());
    // A count of 1e9 is cut to the limit, and the cut list still writes back as a plain count. The
    // warning below spells out 10000, so it has to follow maxGridTracks if that changes.
    const auto tracks = parseGridTracks (1e9, path);
    EXPECT_EQ (tracks.size(), maxGridTracks);
    EXPECT_TRUE (valuesEqual (gridTracksToVar (tracks), maxGridTracks));
    EXPECT_EQ (test::warningTexts (log), std::vector { clamped ("0 and 10000", "1000000000", "10000") });
}

TEST (GridValues, TrackListsCompareTrackByTrack)
{
    // Each unequal list below differs from this one in a single respect: the size of a fraction (2
    // against 3), the unit of an equal size (100 pixels against 100 fractions), or the number of
    // tracks.
    const GridTracks tracks { Track(), Track (juce::Grid::Px (100)), Track (juce::Grid::Fr (2)) };
    EXPECT_TRUE (sameGridTracks (tracks, tracks));
    EXPECT_FALSE (sameGridTracks (tracks, { Track(), Track (juce::Grid::Px (100)), Track (juce::Grid::Fr (3)) }));
    EXPECT_FALSE (sameGridTracks (tracks, { Track(), Track (juce::Grid::Fr (100)), Track (juce::Grid::Fr (2)) }));
    EXPECT_FALSE (sameGridTracks (tracks, { Track(), Track (juce::Grid::Px (100)) }));
}

TEST (GridValues, LinePairs)
{
    const struct
    {
        const char* name;
        juce::var input;
        std::string start, end;
        std::vector<std::string> log;
    } cases[] = {
        { "line number", 2, "line 2", "span 1", {} },
        { "start and span", luaTable ({ 2, 3 }), "line 2", "span 3", {} },
        { "negative end is a line", luaTable ({ 1, -1 }), "line 1", "line -1", {} },
        { "three numbers",
          luaTable ({ 1, 2, 3 }),
          "line 1",
          "span 2",
          { formatError ("Array of size 3", "a Number or Array of two Numbers") } },
        { "one number",
          luaTable ({ 4 }),
          "line 4",
          "span 1",
          { formatError ("Array of size 1", "a Number or Array of two Numbers") } },
        { "empty table",
          luaTable ({}),
          "auto",
          "auto",
          { formatError ("Array of size 0", "a Number or Array of two Numbers") } },
        { "line as text", "2", "line 1", "span 1", { formatError ("String", "a Number") } },
        { "span as text", luaTable ({ 2, "x" }), "line 2", "span 1", { formatError ("String", "a Number") } },
        { "NaN span", luaTable ({ 2, nan }), "line 2", "span 1", { formatError ("nan", "a Number") } },
        { "zero span", luaTable ({ 2, 0 }), "line 2", "span 1", { clamped ("1 and 10000", "0", "1") } },
        { "huge span",
          luaTable ({ 2, 1e10 }),
          "line 2",
          "span 10000",
          { clamped ("1 and 10000", "10000000000", "10000") } },
        { "huge line", 1e9, "line 10001", "span 1", { clamped ("-10001 and 10001", "1000000000", "10001") } },
    };

    for (const auto& c : cases)
    {
        test::LogCapture log (getLuaLogger());
        const auto lines = parseGridLines (c.input, path);
        EXPECT_EQ (describe (lines.start), c.start) << c.name;
        EXPECT_EQ (describe (lines.end), c.end) << c.name;
        EXPECT_EQ (test::warningTexts (log), c.log) << c.name;
    }
}

TEST (GridValues, CellAlignmentFromJustificationNames)
{
    using JS = juce::GridItem::JustifySelf;
    using AS = juce::GridItem::AlignSelf;
    // The bare names left and right align to the top, unlike centerLeft and centerRight, and a
    // void value leaves both directions on auto.
    const struct
    {
        juce::var input;
        GridCellAlignment alignment;
    } cases[] = {
        { {}, { JS::autoValue, AS::autoValue } },    { "left", { JS::start, AS::start } },
        { "right", { JS::end, AS::start } },         { "topLeft", { JS::start, AS::start } },
        { "topRight", { JS::end, AS::start } },      { "centerTop", { JS::center, AS::start } },
        { "bottomLeft", { JS::start, AS::end } },    { "bottomRight", { JS::end, AS::end } },
        { "centerBottom", { JS::center, AS::end } }, { "centerLeft", { JS::start, AS::center } },
        { "centerRight", { JS::end, AS::center } },  { "center", { JS::center, AS::center } },
    };

    // One capture serves all the valid names, since none may warn. It has to be found empty before
    // the unknown name below adds its warning.
    test::LogCapture log (getLuaLogger());
    for (const auto& c : cases)
        EXPECT_TRUE (parseGridCellJustification (c.input, path) == c.alignment) << c.input.toString();
    EXPECT_TRUE (log.texts().empty());

    // An unknown name gives start and start, not the auto values of a void one.
    EXPECT_TRUE (parseGridCellJustification ("middle", path) == GridCellAlignment ({ JS::start, AS::start }));
    EXPECT_EQ (log.count ("Got: 'middle'"), 1);
}
} // namespace
