#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace tolvin
{
/** The process-wide list of audio file formats the program reads: the framework's
    basic formats, then the program's own lossless format (".zloq"). One list exists while anyone holds a share of it;
   get() makes it again once every share is gone. Its formats are only read after construction, so any thread may use a
   share. */
class AudioFileFormats : public juce::AudioFormatManager
{
public:
    /** The live list, or a new one when nobody holds a share; any thread. */
    static std::shared_ptr<AudioFileFormats> get();

    /** Whether some format reads files with the extension, with or without its
        leading full stop, ignoring case. */
    bool knowsExtension (const juce::String& extension) const;

    AudioFileFormats();

private:
    JUCE_DECLARE_NON_COPYABLE (AudioFileFormats)
};
} // namespace tolvin
