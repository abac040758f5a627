/*
 * Translates between the string keys of a reader's or writer's metadata set and the typed fields
 * of AudioFileData. Reading goes through small helpers that turn a key's text into a number or
 * nothing, and walks the numbered cue lists with one shared loop. Writing does the reverse,
 * numbering cue points, labels and notes with separate counters that end up as the stored counts.
 * WAV stores the loop as frame numbers, while AIFF refers to cue points by identifier, so each has
 * its own path in both directions.
 */
#include "audio_files/audio_file_data.h"

#include <algorithm>
#include <limits>

namespace tolvin
{
namespace
{
    /** The value of a key (looked up ignoring case), or nothing when the key is missing. */
    std::optional<juce::String> valueOf (const juce::StringPairArray& metadata, const juce::String& key)
    {
        // Asking for the key first keeps a missing key apart from one whose value is empty.
        if (! metadata.containsKey (key))
            return std::nullopt;
        return metadata.getValue (key, {});
    }

    /** An integer as the C library's atoi reads it (leading blanks, a sign,
        digits up to the first other character, 0 without any), saturating
        instead of overflowing; nothing for a missing or empty value. */
    std::optional<std::int64_t> integerOf (const juce::StringPairArray& metadata, const juce::String& key)
    {
        const auto value = valueOf (metadata, key);
        if (! value || value->isEmpty())
            return std::nullopt;
        auto text = value->getCharPointer();
        while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
            ++text;
        const bool negative = *text == '-';
        if (*text == '-' || *text == '+')
            ++text;
        // One step more from this limit gives at most 922337203685477579 * 10 + 9, which still
        // fits 64 bits. It also leaves room for negating the result or adding one to it.
        constexpr std::int64_t limit = std::numeric_limits<std::int64_t>::max() / 10 - 1;
        std::int64_t number = 0;
        for (; *text >= '0' && *text <= '9'; ++text)
            number = std::min (limit, number * 10 + (*text - '0'));
        return negative ? -number : number;
    }

    /** A frame offset: a value that no 32-bit offset holds leaves the field unset. */
    std::optional<std::uint32_t> offsetOf (std::optional<std::int64_t> value)
    {
        if (! value || *value < 0 || *value > std::numeric_limits<std::uint32_t>::max())
            return std::nullopt;
        return static_cast<std::uint32_t> (*value);
    }

    // A missing or empty key leaves the field as it was. Values outside 32 bits are clamped, so
    // "3000000000" becomes 2147483647.
    void readSigned (std::optional<std::int32_t>& field, const juce::StringPairArray& metadata, const char* key)
    {
        if (const auto value = integerOf (metadata, key))
            field = static_cast<std::int32_t> (std::clamp<std::int64_t> (
                *value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
    }

    // A missing value keeps the field, but one that is present and out of range clears it: -1
    // leaves the field unset rather than wrapping to 4294967295.
    void readOffset (std::optional<std::uint32_t>& field, std::optional<std::int64_t> value)
    {
        if (value)
            field = offsetOf (value);
    }

    // An empty kind names the cue point itself: index 0 gives "Cue0Offset", while the kind "Label"
    // gives "CueLabel0Text".
    juce::String cueKey (const juce::String& kind, std::int64_t index, const char* field)
    {
        return "Cue" + kind + juce::String (index) + field;
    }

    /** The indices 0 … n − 1 of a counted list whose identifier keys are all
        there: a count larger than the keys stops at the first missing one. */
    template <typename Visit>
    void forEachCue (const juce::StringPairArray& metadata, const juce::String& countKey, const juce::String& kind,
                     Visit&& visit)
    {
        const auto count = integerOf (metadata, countKey).value_or (0);
        for (std::int64_t i = 0; i < count; ++i)
        {
            const auto identifier = valueOf (metadata, cueKey (kind, i, "Identifier"));
            // The visitor returns whether to go on. Ending at the first missing identifier bounds
            // the loop by the keys really there, even when the count says billions.
            if (! identifier || ! visit (i, *identifier))
                return;
        }
    }

    void putInteger (juce::StringPairArray& metadata, const juce::String& key, std::int64_t value)
    {
        metadata.set (key, juce::String (value));
    }
} // namespace

std::error_code AudioFileData::readMetadata (juce::AudioFormatReader& reader)
{
    if (const auto error = readBasicProperties (reader))
        return error;
    const auto& metadata = reader.metadataValues;
    const auto source = valueOf (metadata, "MetaDataSource");
    if (source == "WAV")
    {
        readOffset (loopStart, integerOf (metadata, "Loop0Start"));
        // The key's end is inclusive, the field's exclusive.
        if (const auto end = integerOf (metadata, "Loop0End"))
            loopEnd = offsetOf (*end + 1);
        readCuePoints (metadata);
    }
    else if (source == "AIFF")
    {
        const auto loopType = valueOf (metadata, "Loop0Type").value_or (juce::String ("0"));
        const auto startId = valueOf (metadata, "Loop0StartIdentifier").value_or (juce::String());
        const auto endId = valueOf (metadata, "Loop0EndIdentifier").value_or (juce::String());
        // The loop is taken only with type "1" and both identifiers given. Each is then looked up
        // among the cue points; with cue 0 having identifier 1 and offset 100, a start identifier
        // of "1" sets loopStart to 100. An identifier without a usable offset leaves its end as it
        // was.
        if (loopType == "1" && startId.isNotEmpty() && endId.isNotEmpty())
        {
            if (const auto offset = findCueOffset (metadata, startId))
                loopStart = offset;
            if (const auto offset = findCueOffset (metadata, endId))
                loopEnd = offset;
        }
        // The loop has to be set before this call, because readCuePoints drops the markers that
        // lie on its ends.
        readCuePoints (metadata);
    }

    readSigned (rootNote, metadata, "MidiUnityNote");
    readSigned (lowNote, metadata, "LowNote");
    readSigned (highNote, metadata, "HighNote");
    readSigned (lowVelocity, metadata, "LowVelocity");
    readSigned (highVelocity, metadata, "HighVelocity");
    readSigned (detune, metadata, "Detune");
    readSigned (gain, metadata, "Gain");
    return {};
}

void AudioFileData::readCuePoints (const juce::StringPairArray& metadata)
{
    markers.clear();
    forEachCue (metadata, "NumCuePoints", {},
                [&] (std::int64_t, const juce::String& identifier)
                {
                    if (const auto offset = findCueOffset (metadata, identifier))
                        markers.push_back ({ *offset, findCueText (metadata, identifier, "Label"),
                                             findCueText (metadata, identifier, "Note") });
                    return true;
                });
    // A marker's offset never equals an unset optional, so without a loop nothing is removed here.
    std::erase_if (markers,
                   [this] (const Marker& marker) { return marker.offset == loopStart || marker.offset == loopEnd; });
    std::sort (markers.begin(), markers.end(), [] (const Marker& a, const Marker& b) { return a.offset < b.offset; });
}

std::optional<std::uint32_t> AudioFileData::findCueOffset (const juce::StringPairArray& metadata,
                                                           const juce::String& identifier)
{
    // The walk does not stop at a match: a later one replaces an earlier one, while a match whose
    // offset is missing or out of range leaves the earlier result standing.
    std::optional<std::uint32_t> found;
    forEachCue (metadata, "NumCuePoints", {},
                [&] (std::int64_t i, const juce::String& cueIdentifier)
                {
                    if (cueIdentifier == identifier)
                        if (const auto offset = offsetOf (integerOf (metadata, cueKey ({}, i, "Offset"))))
                            found = offset;
                    return true;
                });
    return found;
}

std::optional<juce::String> AudioFileData::findCueText (const juce::StringPairArray& metadata,
                                                        const juce::String& identifier, const juce::String& kind)
{
    std::optional<juce::String> text;
    // The kind builds both the count key and the entry keys: "Label" reads "NumCueLabels" and then
    // "CueLabel0Identifier" onwards. The first matching identifier ends the search, so if its text
    // key is missing the result is nothing, even when a later entry matches too.
    forEachCue (metadata, "NumCue" + kind + "s", kind,
                [&] (std::int64_t i, const juce::String& cueIdentifier)
                {
                    if (cueIdentifier != identifier)
                        return true;
                    text = valueOf (metadata, cueKey (kind, i, "Text"));
                    return false;
                });
    return text;
}

bool AudioFileData::fillWriterMetadata (juce::StringPairArray& metadata, FileFormat kind) const
{
    if (kind != FileFormat::wav && kind != FileFormat::aiff)
        return false;

    const std::pair<const std::optional<std::int32_t>&, const char*> values[] = {
        { rootNote, "MidiUnityNote" },
        { lowNote, "LowNote" },
        { highNote, "HighNote" },
        { lowVelocity, "LowVelocity" },
        { highVelocity, "HighVelocity" },
        { detune, "Detune" },
        { gain, "Gain" },
    };
    // Unset fields write no key, so they are not mistaken for a value of 0.
    for (const auto& [value, key] : values)
        if (value)
            putInteger (metadata, key, *value);

    const auto hasLoop = loopStart.has_value() && loopEnd.has_value();
    int cuePoints = 0, labels = 0, notes = 0;
    if (kind == FileFormat::wav)
    {
        metadata.set ("NumSampleLoops", hasLoop ? "1" : "0");
        if (hasLoop)
        {
            // A loop from 100 to 200 is stored as 100 and 199; readMetadata adds the one back.
            putInteger (metadata, "Loop0Start", *loopStart);
            // The key's end is inclusive.
            putInteger (metadata, "Loop0End", static_cast<std::int64_t> (*loopEnd) - 1);
        }
        for (const auto& marker : markers)
            addCuePoint (metadata, marker, cuePoints, labels, notes);
    }
    else
    {
        // The markers go in before the loop so that its ends can share their cue points. With
        // markers at 0 and 500 and a loop from 500 to 900, the start reuses index 1 (identifier 2)
        // and the end adds index 2 (identifier 3).
        for (const auto& marker : markers)
            addCuePoint (metadata, marker, cuePoints, labels, notes);
        metadata.set ("Loop0Type", hasLoop ? "1" : "0");
        if (hasLoop)
        {
            // Each end of the loop is a cue point: an existing one at its offset, else a new one.
            const auto cueAt = [&] (std::uint32_t offset)
            {
                for (int i = 0; i < cuePoints; ++i)
                    if (offsetOf (integerOf (metadata, cueKey ({}, i, "Offset"))) == offset)
                        return i;
                return addCuePoint (metadata, { offset, std::nullopt, std::nullopt }, cuePoints, labels, notes);
            };
            putInteger (metadata, "Loop0StartIdentifier", cueAt (*loopStart) + 1);
            putInteger (metadata, "Loop0EndIdentifier", cueAt (*loopEnd) + 1);
        }
    }
    // The counts come last because the loop's ends may have added cue points and labels after the
    // markers.
    putInteger (metadata, "NumCuePoints", cuePoints);
    putInteger (metadata, "NumCueLabels", labels);
    putInteger (metadata, "NumCueNotes", notes);
    return true;
}

int AudioFileData::addCuePoint (juce::StringPairArray& metadata, const Marker& marker, int& cuePoints, int& labels,
                                int& notes)
{
    // Identifiers are one above the index, while labels and notes count on their own. A third
    // marker that is the first with a note gets cue index 2, identifier 3, label 2 and note 0; the
    // shared identifier ties them together.
    const auto index = cuePoints++;
    const auto identifier = index + 1;
    putInteger (metadata, cueKey ({}, index, "Identifier"), identifier);
    putInteger (metadata, cueKey ({}, index, "Offset"), marker.offset);

    const auto label = labels++;
    putInteger (metadata, cueKey ("Label", label, "Identifier"), identifier);
    // A label is written even for a marker without text, so reading this set back gives an empty
    // text instead of none.
    metadata.set (cueKey ("Label", label, "Text"), marker.text.value_or (juce::String()));

    if (marker.note)
    {
        const auto note = notes++;
        putInteger (metadata, cueKey ("Note", note, "Identifier"), identifier);
        metadata.set (cueKey ("Note", note, "Text"), *marker.note);
    }
    return index;
}
} // namespace tolvin
