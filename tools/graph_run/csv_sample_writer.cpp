/*
 * Turns blocks of samples into CSV text, building the rows of a block in memory and handing them
 * to the stream in one write. The row index and the failure flag carry over from call to call, so
 * blocks must come in order, and after a failure nothing more is sent to the stream.
 */
#include "tools/graph_run/csv_sample_writer.h"

#include <array>
#include <charconv>
#include <string>

namespace tolvin::graph_run
{
namespace
{
    // Nine significant digits bring every float back exactly.
    constexpr int significantDigits = 9;
} // namespace

CsvSampleWriter::CsvSampleWriter (juce::OutputStream& target, const juce::StringArray& columnNames,
                                  const juce::StringArray& cellNames)
    : stream (target), numColumns (columnNames.size())
{
    auto names = columnNames;
    names.addArray (cellNames);
    const auto header = "sample," + names.joinIntoString (",") + "\n";
    writeFailed = ! stream.writeText (header, false, false, nullptr);
}

bool CsvSampleWriter::write (const juce::AudioBuffer<float>& channels, int numSamples, const juce::StringArray& cells)
{
    jassert (channels.getNumChannels() >= numColumns);
    // Cells hold for the whole block, so their text is joined once and appended to each row.
    std::string blockCells;
    for (const auto& cell : cells)
    {
        blockCells += ',';
        blockCells += cell.toRawUTF8();
    }
    std::string rows;
    // Nine digits need at most 15 characters, as in -1.17549435e-38, so the conversion fits.
    std::array<char, 32> number {};
    for (int i = 0; i < numSamples; ++i, ++nextSample)
    {
        rows += std::to_string (nextSample);
        for (int c = 0; c < numColumns; ++c)
        {
            const auto end = std::to_chars (number.data(), number.data() + number.size(), channels.getSample (c, i),
                                            std::chars_format::general, significantDigits)
                                 .ptr;
            rows += ',';
            rows.append (number.data(), end);
        }
        rows += blockCells;
        rows += '\n';
    }
    writeFailed = writeFailed || ! stream.write (rows.data(), rows.size());
    return ! writeFailed;
}
} // namespace tolvin::graph_run
