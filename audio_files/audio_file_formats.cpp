#include "audio_files/audio_file_formats.h"

#include "audio_files/lossless_audio_format.h"

#include <mutex>

namespace tolvin
{
AudioFileData::Formats::Formats()
{
    registerBasicFormats();
    // Appended, so WAV stays the default format.
    registerFormat (new experimental::Lossless::AudioFormat(), false);
}

std::shared_ptr<AudioFileData::Formats> AudioFileData::Formats::get()
{
    static std::mutex lock;
    static std::weak_ptr<Formats> live;

    // Held only to look the list up or make it, never while it is used.
    const std::scoped_lock guard (lock);
    if (auto formats = live.lock())
        return formats;
    auto formats = std::make_shared<Formats>();
    live = formats;
    return formats;
}

bool AudioFileData::Formats::knowsExtension (const juce::String& extension) const
{
    return findFormatForFileExtension (extension) != nullptr;
}

juce::String AudioFileData::Formats::getExtension (const juce::String& path)
{
    const auto dot = path.lastIndexOfChar ('.');
    const auto separator = std::max (path.lastIndexOfChar ('\\'), path.lastIndexOfChar ('/'));
    return dot > separator ? path.substring (dot) : juce::String();
}
} // namespace tolvin
