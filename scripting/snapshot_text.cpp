/*
 * Builds and splits the text form of a snapshot: a header line, then metadata, project info and
 * script state, each behind a marker that Lua would read as a comment. formatSnapshotText writes
 * the parts in that order, and parseSnapshotText finds the markers in the same order and cuts out
 * what lies between them. The values are not interpreted here. The sections point into the parsed
 * text, which must outlive them.
 */
#include "scripting/snapshot_text.h"

#include "foundation/build_info.h"
#include "foundation/logging.h"

namespace tolvin
{
namespace
{
    constexpr std::string_view metadataMarker = "--** Metadata: **--";
    // The comma belongs to the marker: it ends the value before it as a Lua
    // table constructor would.
    constexpr std::string_view scriptStateMarker = ",--** Script state: **--";
    constexpr std::string_view headerEnd = " **--\n";

    bool isWhiteSpace (char c)
    {
        // 9 to 13 are tab, line feed, vertical tab, form feed and carriage return. Bytes of
        // multi-byte UTF-8 characters never match, so trimming can't split one.
        return c == ' ' || (c >= 9 && c <= 13);
    }

    std::size_t skipWhiteSpace (std::string_view text, std::size_t position)
    {
        while (position < text.size() && isWhiteSpace (text[position]))
            ++position;
        return position;
    }

    /** The text from after the marker at markerAt (white space skipped) up to end,
        white space trimmed there, or up to the text's end when end is npos. */
    std::string_view sectionBetween (std::string_view text, std::size_t markerAt, std::size_t markerSize,
                                     std::size_t end)
    {
        // The start is capped at the text's size because substr throws beyond it.
        const auto start = skipWhiteSpace (text, std::min (markerAt + markerSize, text.size()));
        if (end == std::string_view::npos)
            return text.substr (start);
        // The next marker begins with a comma, which stops the skip above, so start can't pass
        // end. From "\n{a=1}\n\n" before that comma, "{a=1}" is left; from blanks alone, an empty
        // view.
        while (end > start && isWhiteSpace (text[end - 1]))
            --end;
        return text.substr (start, end - start);
    }

    std::size_t findFrom (std::string_view text, std::string_view marker, std::size_t from)
    {
        // When the marker before was not found, from is npos and the search begins at the start of
        // the text, so one missing marker doesn't hide the later ones.
        return text.find (marker, from == std::string_view::npos ? 0 : from);
    }
} // namespace

juce::String formatSnapshotText (const juce::String& metadata, const juce::String& projectInfo,
                                 const juce::String& scriptState)
{
    juce::MemoryOutputStream out (2048);
    const auto write = [&out] (std::string_view bytes) { out.write (bytes.data(), bytes.size()); };
    // The byte count leaves out the terminating null, which must not end up inside the text.
    const auto writeText = [&out] (const juce::String& text)
    { out.write (text.toRawUTF8(), text.getNumBytesAsUTF8()); };

    write (snapshotHeaderStart);
    write (build::engineVersion);
    write (headerEnd);
    write (metadataMarker);
    write ("\n");
    writeText (metadata);
    write ("\n\n");
    write (snapshotProjectInfoMarker);
    write ("\n");
    writeText (projectInfo);
    write ("\n\n");
    write (scriptStateMarker);
    write ("\n");
    writeText (scriptState);
    write ("\n");
    return out.toUTF8();
}

SnapshotSections parseSnapshotText (std::string_view text)
{
    SnapshotSections sections;
    if (! text.starts_with (snapshotHeaderTag))
    {
        luaError ("Tolvin state format not recognised: missing header tag.");
        return sections;
    }

    constexpr auto none = std::string_view::npos;
    const auto metadataAt = text.find (metadataMarker);
    const auto projectInfoAt = findFrom (text, snapshotProjectInfoMarker, metadataAt);
    const auto scriptStateAt = findFrom (text, scriptStateMarker, projectInfoAt);

    if (metadataAt != none)
        sections.metadata = sectionBetween (text, metadataAt, metadataMarker.size(), projectInfoAt);
    if (projectInfoAt != none)
        sections.projectInfo = sectionBetween (text, projectInfoAt, snapshotProjectInfoMarker.size(), scriptStateAt);
    // White space alone after the marker gives an empty view, which is left out here; metadata and
    // project info may be present but empty.
    if (scriptStateAt != none)
        if (const auto state = sectionBetween (text, scriptStateAt, scriptStateMarker.size(), none); ! state.empty())
            sections.scriptState = state;
    return sections;
}
} // namespace tolvin
