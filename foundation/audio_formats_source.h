#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <memory>

namespace tolvin
{
/** Hands out a share of the program's list of audio formats, which lives above
    the foundation (audio_files/); the project installs it with its processing
    object builders. The list's formats are only read once it is made, so a
    share may be used on any thread. Null or empty: no audio file is read. */
using AudioFormatsSource = std::function<std::shared_ptr<juce::AudioFormatManager>()>;
} // namespace tolvin
