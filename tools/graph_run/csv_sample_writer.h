#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace tolvin::graph_run
{
/** Writes samples as CSV: a header "sample", the channels' column names and the
    cells' column names, then a row per sample: its index from 0, each channel's
    value to 9 significant digits and the cells of the sample's block. */
class CsvSampleWriter
{
public:
    /** Writes the header; the stream must outlive the writer. */
    CsvSampleWriter (juce::OutputStream& stream, const juce::StringArray& columnNames,
                     const juce::StringArray& cellNames = {});

    /** Writes a row for each of the first numSamples samples, channel c in
        column c, then the cells (one per cell name, already CSV text); false
        when the stream fails. */
    bool write (const juce::AudioBuffer<float>& channels, int numSamples, const juce::StringArray& cells = {});

private:
    juce::OutputStream& stream;
    int numColumns;
    juce::int64 nextSample = 0;
    bool writeFailed = false;
};
} // namespace tolvin::graph_run
