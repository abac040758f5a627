#pragma once

#include "audio_files/audio_file_data.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace tolvin
{
/** The process-wide list of audio file formats the program reads and writes:
    the framework's basic formats, then the program's own lossless format
    (".zloq"), WAV staying the default. One list exists while anyone holds a
    share of it; get() makes it again once every share is gone. Its formats are
    only read after construction, so any thread may use a share. */
class AudioFileData::Formats : public juce::AudioFormatManager
{
public:
    /** The live list, or a new one when nobody holds a share; any thread. */
    static std::shared_ptr<Formats> get();

    /** Whether some format reads files with the extension, with or without its
        leading full stop, ignoring case. */
    bool knowsExtension (const juce::String& extension) const;

    /** The extension of a path or file-name hint: the text from its last '.'
        when that stands after the last folder separator ('\\' or '/'), else empty. */
    static juce::String getExtension (const juce::String& path);

    Formats();

private:
    JUCE_DECLARE_NON_COPYABLE (Formats)
};
} // namespace tolvin
