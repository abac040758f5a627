#pragma once

#include <juce_core/juce_core.h>

#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

namespace tolvin
{
/** A four-part version number, compared part by part as numbers (1.10 is newer than 1.9). */
struct Version
{
    /** Makes the version major.minor.patch.build. */
    constexpr Version (std::uint32_t majorNumber, std::uint32_t minorNumber, std::uint32_t patchNumber,
                       std::uint32_t buildNumber) noexcept
        : major { majorNumber }, minor { minorNumber }, patch { patchNumber }, build { buildNumber }
    {
    }

    /** Finds the first "a.b.c?d" anywhere in the UTF-8 text (any one character
        before the build number); each part above 2147483647 reads as 2147483647.
        Empty when the text holds no such four numbers. */
    static std::optional<Version> fromString (std::string_view text);

    /** Orders by major, then minor, patch and build. */
    friend constexpr auto operator<=> (const Version&, const Version&) noexcept = default;

    std::uint32_t major;
    std::uint32_t minor;
    std::uint32_t patch;
    std::uint32_t build;
};

/** Whether a newer version was offered, or the text saying why the texts could not be compared. */
using NewerOrError = std::variant<bool, juce::String>;

/** True when the new version text names a later version than the old one;
    also true when only the old text is malformed. A malformed new text is an error. */
NewerOrError isNewerVersion (const juce::String& newVersion, const juce::String& oldVersion);
} // namespace tolvin
