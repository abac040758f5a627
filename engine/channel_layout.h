#pragma once

#include <cstddef>
#include <cstdint>

namespace tolvin
{
/** The channel layout of an audio port. Any value other than the two named
    ones stands for a layout without channels. */
enum class ChannelLayout : std::int32_t
{
    mono = 0,
    stereo = 1
};

/** 1 for mono, 2 for stereo, 0 for any other value. */
constexpr std::size_t getNumChannels (ChannelLayout layout) noexcept
{
    switch (layout)
    {
        case ChannelLayout::mono: return 1;
        case ChannelLayout::stereo: return 2;
    }
    return 0;
}
} // namespace tolvin
