#include "scripting/content_type.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <optional>
#include <stdexcept>
#include <string>

namespace
{
using tolvin::ContentType;

std::string nameOf (std::optional<ContentType> type)
{
    return type ? tolvin::getContentTypeName (*type) : "none";
}

TEST (ContentScannerTypesTest, TheFileNameGivesAudioMidiNeuralModelsAndFonts)
{
    const auto formats = tolvin::AudioFileData::Formats::get();
    const struct
    {
        const char* path;
        const char* type;
    } cases[] = {
        { "loops/beat.wav", "Audio" },  { "loops/BEAT.FLAC", "Audio" },
        { "take.aif", "Audio" },        { "song.mid", "MIDI" },
        { "takes/Kick.ZLOQ", "Audio" }, // the program's own lossless format
        { "SONG.MID", "MIDI" },         { "song.midi", "MIDI" },
        { "song.midx", "none" },      // the word match fails on the following letter
        { "song.xmid", "none" },      // and on the one before
        { "song.mid2", "none" },      // a digit counts as part of the word
        { "song.mid-take", "MIDI" },  // a hyphen does not
        { "amp.nam", "NeuralModel" }, //
        { "amp.NAM", "NeuralModel" },   { "amp.name", "none" },
        { "fonts/Face.otf", "Font" },   { "fonts/Face.ttf", "Font" },
        { "fonts/Face.ttc", "none" },   { "mid", "MIDI" },       // no full stop: the name is the extension
        { "songs.mid/readme", "none" },                          // a folder's name is not the file's extension
        { "notes.txt", "none" },        { "photo.png", "none" }, // images are known by their content only
    };
    for (const auto& c : cases)
        EXPECT_EQ (nameOf (tolvin::getContentTypeByName (*formats, c.path)), c.type) << c.path;
}

juce::MemoryBlock pngBytes()
{
    juce::Image image (juce::Image::ARGB, 2, 2, true);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

TEST (ContentScannerTypesTest, TheContentGivesImagesSnapshotsAndSampleSets)
{
    const struct
    {
        const char* name;
        juce::MemoryBlock content;
        const char* type;
    } cases[] = {
        { "png", pngBytes(), "Image" },
        { "snapshot header", juce::MemoryBlock ("--** Tolvin snapshot 0.7.6 **--\n", 32), "Snapshot" },
        { "exactly the header", juce::MemoryBlock ("--** Tolvin snapshot ", 21), "Snapshot" },
        { "20 bytes of it", juce::MemoryBlock ("--** Tolvin snapshot", 20), "none" },
        { "sample set header", juce::MemoryBlock ("--** Tolvin samples 1 **--\n", 27), "SampleSet" },
        { "a word that only begins like one", juce::MemoryBlock ("--** Tolvin samplesX **--\n", 26), "SampleSet" },
        { "header of another kind", juce::MemoryBlock ("--** Tolvin preset 1.0 **--\n", 28), "none" },
        { "tag in other case", juce::MemoryBlock ("--** TOLVIN snapshot 1 **--\n", 28), "none" },
        { "text", juce::MemoryBlock ("just some text that is long enough", 34), "none" },
        { "empty", juce::MemoryBlock(), "none" },
    };
    for (const auto& c : cases)
    {
        juce::MemoryInputStream stream (c.content, false);
        EXPECT_EQ (nameOf (tolvin::getContentTypeByContent (stream)), c.type) << c.name;
        EXPECT_EQ (stream.getPosition(), 0) << c.name;
    }
}

/** Gives its bytes a few at a time, as a slow or chunked source does. */
class TrickleInputStream : public juce::MemoryInputStream
{
public:
    using juce::MemoryInputStream::MemoryInputStream;
    int read (void* destination, int size) override
    {
        return juce::MemoryInputStream::read (destination, std::min (size, 4));
    }
};

TEST (ContentScannerTypesTest, ShortReadsAreRepeatedUntilTheWholeHeaderCame)
{
    TrickleInputStream stream ("--** Tolvin snapshot 1 **--\n", 28, false);
    EXPECT_EQ (nameOf (tolvin::sniffContentFileType (stream)), "Snapshot");
    EXPECT_EQ (stream.getPosition(), 0);
}

/** Fails its first read after some bytes went, as a file that vanishes does. */
class FailingInputStream : public juce::MemoryInputStream
{
public:
    FailingInputStream() : juce::MemoryInputStream ("--** Tolvin snapshot 1 **--\n", 28, false) {}
    int read (void* destination, int size) override
    {
        if (getPosition() > 0)
            throw std::runtime_error ("gone");
        return juce::MemoryInputStream::read (destination, std::min (size, 5));
    }
};

TEST (ContentScannerTypesTest, ASniffThatThrowsStillLeavesTheStreamAtItsStart)
{
    FailingInputStream stream;
    EXPECT_THROW (tolvin::sniffContentFileType (stream), std::runtime_error);
    EXPECT_EQ (stream.getPosition(), 0);
}
} // namespace
