#pragma once

#include "foundation/identifiers.h"

#include <vector>

namespace tolvin
{
/** The units a time span is set in ("unit" of Duration and the LFO): the
    choices' order is their index. */
enum PeriodUnit
{
    unitSeconds,
    unitHertz,
    unitBeats
};

/** The choices of "unit", in index order. */
inline std::vector<juce::Identifier> periodUnitChoices()
{
    return { ids::seconds, ids::hertz, ids::beats };
}

/** The lowest "hertz", 0.01 in single precision: processing reads it so, and
    a safe minimum above its own single-precision value would be reported as
    broken at every creation. */
inline constexpr double lowestHertz = static_cast<double> (0.01f);
} // namespace tolvin
