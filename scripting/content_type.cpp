/*
 * Classifies a content file by its name or by its first bytes. The name check needs only the path
 * and compares whole words in the extension; the content check asks the image formats first and
 * then looks for a text header. Nothing is kept between calls, and a content check leaves the
 * stream at position 0, so another reader can start from there.
 */
#include "scripting/content_type.h"

#include "scripting/snapshot_text.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstring>
#include <string_view>

namespace tolvin
{
namespace
{
    // Must cover the header tag plus the longer word below, since the comparisons do not check
    // bounds: after the 12 characters of "--** Tolvin ", 9 bytes remain, and "snapsho" needs 7.
    constexpr int sniffedBytes = 21;
    // What the header's next word must begin with; a word need not be whole.
    constexpr const char* sampleSetWord = "sample";
    constexpr const char* snapshotWord = "snapsho";

    bool isWordCharacter (juce::juce_wchar c)
    {
        return juce::CharacterFunctions::isLetterOrDigit (c);
    }

    /** Whether word occurs in text, ignoring case, with no letter or digit just before or after it. */
    bool holdsWholeWord (const juce::String& text, const char* word)
    {
        const auto length = static_cast<int> (std::strlen (word));
        // The search resumes one character after a rejected hit. In ".midi-mid", "mid" at 1 fails
        // because an "i" follows, and the hit at 6 succeeds because the text ends there.
        for (int at = text.indexOfIgnoreCase (word); at >= 0; at = text.indexOfIgnoreCase (at + 1, word))
        {
            const bool startsWord = at == 0 || ! isWordCharacter (text[at - 1]);
            const bool endsWord = at + length >= text.length() || ! isWordCharacter (text[at + length]);
            if (startsWord && endsWord)
                return true;
        }
        return false;
    }

    // The result keeps its dot, so "kits/a.b/loop.mid" gives ".mid". A name without a dot is
    // returned whole, so a file called just "midi" counts as MIDI.
    juce::String extensionOf (const juce::String& path)
    {
        const auto name = path.substring (path.lastIndexOfChar ('/') + 1);
        const auto dot = name.lastIndexOfChar ('.');
        return dot < 0 ? name : name.substring (dot);
    }

    /** Reads until count bytes have come or a read gives nothing; returns how many came. */
    int readFully (juce::InputStream& stream, char* buffer, int count)
    {
        int done = 0;
        while (done < count)
        {
            // A stream may deliver fewer bytes than asked before its end, so one short read does
            // not mean that the file is short.
            const auto got = stream.read (buffer + done, count - done);
            if (got <= 0)
                break;
            done += got;
        }
        return done;
    }

    /** Puts the stream back to its start when it goes, however the scope is left. */
    struct ScopedRewind
    {
        juce::InputStream& stream;
        ~ScopedRewind() { stream.setPosition (0); }
    };
} // namespace

const char* getContentTypeName (ContentType type) noexcept
{
    switch (type)
    {
        case ContentType::audio: return "Audio";
        case ContentType::midi: return "MIDI";
        case ContentType::neuralModel: return "NeuralModel";
        case ContentType::image: return "Image";
        case ContentType::font: return "Font";
        case ContentType::snapshot: return "Snapshot";
        case ContentType::sampleSet: return "SampleSet";
    }
    // Reached only by a value outside the enumerators.
    return "";
}

std::optional<ContentType> getContentTypeByName (const AudioFileData::Formats& formats, const juce::String& path)
{
    const auto extension = extensionOf (path);
    // The format list is asked first, so an extension it knows is audio even if a later test would
    // match too.
    if (formats.knowsExtension (extension))
        return ContentType::audio;
    if (holdsWholeWord (extension, "mid") || holdsWholeWord (extension, "midi"))
        return ContentType::midi;
    if (holdsWholeWord (extension, "nam"))
        return ContentType::neuralModel;
    if (holdsWholeWord (extension, "otf") || holdsWholeWord (extension, "ttf"))
        return ContentType::font;
    return std::nullopt;
}

std::optional<ContentType> getContentTypeByContent (juce::InputStream& stream)
{
    {
        // The inner scope ends before the sniff, which therefore starts at position 0 wherever the
        // image test left the stream.
        const ScopedRewind rewind { stream };
        if (juce::ImageFileFormat::findImageFormatForStream (stream) != nullptr)
            return ContentType::image;
    }
    return sniffContentFileType (stream);
}

std::optional<ContentType> sniffContentFileType (juce::InputStream& stream)
{
    const ScopedRewind rewind { stream };
    std::array<char, sniffedBytes> head {};
    // A file under 21 bytes is refused even if its tag and word would match.
    if (readFully (stream, head.data(), sniffedBytes) < sniffedBytes)
        return std::nullopt;
    if (std::string_view (head.data(), snapshotHeaderTag.size()) != snapshotHeaderTag)
        return std::nullopt;
    const auto* word = head.data() + snapshotHeaderTag.size();
    if (std::memcmp (word, sampleSetWord, std::strlen (sampleSetWord)) == 0)
        return ContentType::sampleSet;
    if (std::memcmp (word, snapshotWord, std::strlen (snapshotWord)) == 0)
        return ContentType::snapshot;
    return std::nullopt;
}
} // namespace tolvin
