#pragma once

#include "gui/path_provider.h"

#include <cstdint>

namespace tolvin
{
/** How a widget answers hit tests: by its own shape (natural, widened by
    expandX and expandY pixels), by asking its Lua object (custom), always
    (all) or never (none). */
struct HitTestMode
{
    enum Mode : std::int32_t
    {
        natural = 0,
        custom = 1,
        all = 2,
        none = 3
    };

    std::uint8_t expandX = 0;
    std::uint8_t expandY = 0;
    std::int32_t mode = custom;

    bool operator== (const HitTestMode&) const = default;
};

/** "natural", "custom", "all", "none", or the table {"natural", expandX,
    expandY} with margins from 0 to 255; wrong values are reported, and a
    wrong text or any other kind gives custom. */
HitTestMode parseHitTestMode (const juce::var& value, const PathProvider& path);

/** The mode's name when both margins are 0 (any unknown mode writes
    "custom"), else the table {"natural", expandX, expandY}. */
juce::var hitTestModeToVar (const HitTestMode& mode);
} // namespace tolvin
