#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdlib>
#include <optional>

namespace tolvin::graph_run
{
/** The whole text as a finite number from lowest to highest (both included), or nothing. */
inline std::optional<double> parseNumberWithin (const juce::String& text, double lowest, double highest)
{
    const auto utf8 = text.toStdString();
    char* end = nullptr;
    const auto value = std::strtod (utf8.c_str(), &end);
    if (utf8.empty() || end != utf8.c_str() + utf8.size() || ! std::isfinite (value) || value < lowest
        || value > highest)
        return std::nullopt;
    return value;
}
} // namespace tolvin::graph_run
