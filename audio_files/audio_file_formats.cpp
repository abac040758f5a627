#include "audio_files/audio_file_formats.h"

#include "audio_files/lossless_audio_format.h"

#include <mutex>

namespace tolvin
{
AudioFileFormats::AudioFileFormats()
{
    registerBasicFormats();
    // Appended, so WAV stays the default format.
    registerFormat (new experimental::Lossless::AudioFormat(), false);
}

std::shared_ptr<AudioFileFormats> AudioFileFormats::get()
{
    static std::mutex lock;
    static std::weak_ptr<AudioFileFormats> live;

    // Held only to look the list up or make it, never while it is used.
    const std::scoped_lock guard (lock);
    if (auto formats = live.lock())
        return formats;
    auto formats = std::make_shared<AudioFileFormats>();
    live = formats;
    return formats;
}

bool AudioFileFormats::knowsExtension (const juce::String& extension) const
{
    return findFormatForFileExtension (extension) != nullptr;
}
} // namespace tolvin
