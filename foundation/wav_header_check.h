#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace tolvin
{
/** The most channels an audio file that the programs read may have. */
inline constexpr int maxAudioFileChannels = 64;

/** Why the file may not be given to an audio reader, judged from its bytes
    before any reader sees them: no regular file (a FIFO would block the reader
    for ever); for a WAV file (RIFF or RF64 "WAVE") a chunk that claims more
    bytes than the file holds, or a format of no channels or more than
    maxAudioFileChannels. Nothing for a sound WAV header and for files of other
    kinds, which their reader judges. */
std::optional<juce::String> audioFileRefusal (const juce::File& file);
} // namespace tolvin
