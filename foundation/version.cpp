/*
 * Extracts four-part version numbers from free text and decides whether one text names a later
 * version than another. fromString searches with a shared pattern and converts each captured group
 * through toPart; isNewerVersion parses both texts and turns the four possible outcomes into a
 * bool or a message.
 */
#include "foundation/version.h"

#include <charconv>
#include <limits>
#include <regex>

namespace tolvin
{
namespace
{
    constexpr std::uint64_t largestPart = std::numeric_limits<std::int32_t>::max();

    const std::regex& versionPattern()
    {
        // Compiled once, on the first call, since building a regex is costly; initialisation of a
        // local static is thread-safe.
        static const std::regex pattern (R"((\d+)\.(\d+)\.(\d+).(\d+))", std::regex::ECMAScript);
        return pattern;
    }

    std::uint32_t toPart (const std::csub_match& digits)
    {
        // Parsed in 64 bits so that 4294967296 is capped instead of wrapping to 0. Digits too long
        // even for 64 bits make from_chars report an error, which gives the same cap.
        std::uint64_t value = 0;
        const auto [end, error] = std::from_chars (digits.first, digits.second, value);
        if (error != std::errc() || end != digits.second || value > largestPart)
            return static_cast<std::uint32_t> (largestPart);
        return static_cast<std::uint32_t> (value);
    }
} // namespace

std::optional<Version> Version::fromString (std::string_view text)
{
    std::cmatch match;
    if (! std::regex_search (text.data(), text.data() + text.size(), match, versionPattern()))
        return std::nullopt;

    // The groups point into the caller's text, so they are converted before returning.
    return Version (toPart (match[1]), toPart (match[2]), toPart (match[3]), toPart (match[4]));
}

NewerOrError isNewerVersion (const juce::String& newVersion, const juce::String& oldVersion)
{
    const auto newParsed = Version::fromString (newVersion.toRawUTF8());
    const auto oldParsed = Version::fromString (oldVersion.toRawUTF8());
    const auto detail = "New: " + newVersion + " old: " + oldVersion;

    // Equal versions give false.
    if (newParsed && oldParsed)
        return *newParsed > *oldParsed;
    if (newParsed)
        return true;
    if (oldParsed)
        return "The new version string doesn't conform to the expected format." + detail;
    return "Neither version string conforms. " + detail;
}
} // namespace tolvin
