#pragma once

#include <juce_core/juce_core.h>

namespace tolvin
{
/** Whether the metadata chunks of a WAV or AIFF stream fit it: every chunk but
    the sample data no longer than what is left of the stream, the labels and
    notes of a WAV list inside it, and the marker and comment counts of AIFF no
    more than their chunks hold. The framework's
    readers trust these numbers, so a file of a few hundred bytes could have
    them allocate gigabytes or add hundreds of thousands of keys. Other streams
    pass. The stream is left where it was. */
bool metadataChunksFitTheStream (juce::InputStream& stream);
} // namespace tolvin
