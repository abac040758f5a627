#pragma once

#include "foundation/logging.h"

#include <algorithm>
#include <string>
#include <vector>

namespace tolvin
{
/** Logs, as one warning on "lua", that the requested value of the property
    named propertyName is none of the expected ones: the first maxListed
    expected values (each written by toText), how many more there are, and
    the value used instead. */
template <typename Element, typename ToText>
void warnUnexpectedValue (const juce::String& propertyName, const std::string& requested,
                          const std::vector<Element>& expected, std::size_t maxListed, const std::string& used,
                          ToText&& toText)
{
    auto text = fmt::format ("{}: value '{}' is not an expected value.\n  Expected values:\n", propertyName, requested);

    const auto listed = std::min (expected.size(), maxListed);
    for (std::size_t i = 0; i < listed; ++i)
        text += fmt::format ("    '{}'\n", toText (expected[i]));

    if (expected.size() > listed)
        text += fmt::format ("    ... and {} more\n", expected.size() - listed);

    text += fmt::format ("  using value '{}' instead\n", used);
    logLua (logWarn, text);
}
} // namespace tolvin
