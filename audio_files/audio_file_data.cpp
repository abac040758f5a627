/*
 * Gives each new AudioFileData its share of the format list.
 */
#include "audio_files/audio_file_data.h"

#include "audio_files/audio_file_formats.h"

namespace tolvin
{
AudioFileData::AudioFileData() : formats (Formats::get()) {}

AudioFileData::~AudioFileData() = default;
} // namespace tolvin
