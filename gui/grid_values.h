#pragma once

#include "gui/path_provider.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace tolvin
{
/** The tracks of a grid's rows or columns. */
using GridTracks = juce::Array<juce::Grid::TrackInfo>;

/** The most tracks, and the largest line number and span, a grid value may
    ask for: beyond it a layout would make implicit tracks without bound. */
inline constexpr int maxGridTracks = 10000;

/** The largest track size in pixels or fractions: the largest whole number a
    track's float size holds exactly, so that it is written back unchanged. */
inline constexpr int maxGridTrackSize = 1 << 24;

/** A track list: a number n gives n one-fraction tracks, a table one track
    per element; anything else is reported and gives no tracks. */
GridTracks parseGridTracks (const juce::var& value, const PathProvider& path);

/** One track: a number of pixels, "auto", or a text ending in "ratio" (any
    case) after a whole number of fractions; anything else is reported and
    gives no track. */
std::optional<juce::Grid::TrackInfo> parseGridTrack (const juce::var& value, const PathProvider& path);

/** The canonical form of a track list: 0 for none, the count when every
    track is one fraction, else a table of "auto", "Nratio" and pixel numbers. */
juce::var gridTracksToVar (const GridTracks& tracks);

/** Whether both lists hold the same tracks in the same order. */
bool sameGridTracks (const GridTracks& a, const GridTracks& b) noexcept;

/** A grid line number (negative numbers count from the last line); anything
    else is reported and gives line 1. */
juce::GridItem::Property toGridLine (const juce::var& value, const PathProvider& path);

/** Where an item starts and ends: a line number (spanning one track), or a
    table of a start line and either a span or a negative end line. */
juce::GridItem::StartAndEndProperty parseGridLines (const juce::var& value, const PathProvider& path);

/** How an item sits in its grid cell, horizontally and vertically. */
struct GridCellAlignment
{
    juce::GridItem::JustifySelf justifySelf = juce::GridItem::JustifySelf::autoValue;
    juce::GridItem::AlignSelf alignSelf = juce::GridItem::AlignSelf::autoValue;

    bool operator== (const GridCellAlignment&) const = default;
};

/** A justification name read as the cell alignment; void gives automatic for both. */
GridCellAlignment parseGridCellJustification (const juce::var& value, const PathProvider& path);
} // namespace tolvin
