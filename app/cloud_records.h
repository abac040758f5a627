#pragma once

#include <cstdint>

#include <juce_core/juce_core.h>

namespace tolvin::cloud
{
/** The platforms a release or file is built for, as bit unions: Linux 1,
    Windows 2, macOS on x64 4, macOS on arm64 8. */
enum class Platform : std::int32_t
{
    unknown = 0,
    linux_x64 = 1,
    windows_x64 = 2,
    macos_x64 = 4,
    macos_arm64 = 8,
    macos_universal = 12,
    any = 15
};

/** The platform this program runs on; with `any` the two values it takes as its own. */
inline constexpr Platform ownPlatform = Platform::linux_x64;

/** A release channel. */
enum class Tier : std::int32_t
{
    unknown = 0,
    internal = 1,
    beta = 2,
    stable = 3
};

/** "internal", "beta" or "stable"; the empty text for any other value. This
    is how the preference files store a tier. */
juce::String toString (Tier tier);
} // namespace tolvin::cloud
