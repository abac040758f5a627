// Parses arbitrary bytes as a snapshot text. Every section found must be a view
// into the input, in order, bounded by its marker and with no white space at
// its start (nor at the end of those bounded by the next marker); the script
// state runs to the end. Texts made by formatSnapshotText from three pieces
// that hold no marker and no surrounding white space give those pieces back.
#include "foundation/logging.h"
#include "scripting/snapshot_text.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace
{
using namespace tolvin;

constexpr std::string_view metadataMarker = "--** Metadata: **--";
constexpr std::string_view projectInfoMarker = ",--** Project info: **--";
constexpr std::string_view scriptStateMarker = ",--** Script state: **--";

[[noreturn]] void fail (const char* what)
{
    std::fprintf (stderr, "snapshot_text_fuzzer: %s\n", what);
    std::abort();
}

void require (bool condition, const char* what)
{
    if (! condition)
        fail (what);
}

bool isWhiteSpace (char c)
{
    return c == ' ' || (c >= 9 && c <= 13);
}

/** The section's start in text; the section must lie inside it. */
std::size_t offsetIn (std::string_view text, std::string_view section)
{
    const auto* begin = text.data();
    require (section.data() >= begin && section.data() + section.size() <= begin + text.size(),
             "a section lies outside the text");
    return static_cast<std::size_t> (section.data() - begin);
}

/** Checks that only white space lies between the marker and the section at start. */
void requireMarkedAt (std::string_view text, std::size_t start, std::string_view marker, const char* what)
{
    auto end = start;
    while (end > 0 && isWhiteSpace (text[end - 1]))
        --end;
    require (end >= marker.size() && text.substr (end - marker.size(), marker.size()) == marker, what);
}

void requireTrimmedStart (std::string_view section, const char* what)
{
    require (section.empty() || ! isWhiteSpace (section.front()), what);
}

/** A section that the next marker bounds ends without white space. */
void requireTrimmedEnd (const std::optional<std::string_view>& section, const char* what)
{
    require (! section || section->empty() || ! isWhiteSpace (section->back()), what);
}

void checkParse (std::string_view text)
{
    const auto sections = parseSnapshotText (text);
    if (! text.starts_with (snapshotHeaderTag))
    {
        require (! sections.metadata && ! sections.projectInfo && ! sections.scriptState,
                 "a text without the header tag has sections");
        return;
    }
    require (sections.metadata.has_value() == (text.find (metadataMarker) != std::string_view::npos),
             "the metadata is found exactly when its marker is there");

    std::optional<std::size_t> metadataEnd, projectInfoEnd;
    if (sections.metadata)
    {
        const auto start = offsetIn (text, *sections.metadata);
        requireMarkedAt (text, start, metadataMarker, "the metadata does not follow its marker");
        requireTrimmedStart (*sections.metadata, "the metadata starts with white space");
        metadataEnd = start + sections.metadata->size();
    }
    if (sections.projectInfo)
    {
        const auto start = offsetIn (text, *sections.projectInfo);
        requireMarkedAt (text, start, projectInfoMarker, "the project info does not follow its marker");
        requireTrimmedStart (*sections.projectInfo, "the project info starts with white space");
        if (metadataEnd)
            require (*metadataEnd + projectInfoMarker.size() <= start, "the metadata runs into the project info");
        requireTrimmedEnd (sections.metadata, "the metadata ends with white space");
        projectInfoEnd = start + sections.projectInfo->size();
    }
    if (sections.scriptState)
    {
        const auto start = offsetIn (text, *sections.scriptState);
        requireMarkedAt (text, start, scriptStateMarker, "the script state does not follow its marker");
        requireTrimmedStart (*sections.scriptState, "the script state starts with white space");
        require (! sections.scriptState->empty(), "an empty script state is present");
        require (start + sections.scriptState->size() == text.size(), "the script state stops before the end");
        if (projectInfoEnd)
            require (*projectInfoEnd + scriptStateMarker.size() <= start, "the project info runs into the state");
        requireTrimmedEnd (sections.projectInfo, "the project info ends with white space");
    }
}

/** Shortest-form UTF-8 of code points up to U+10FFFF, no surrogates. */
bool isWellFormedUtf8 (std::string_view text)
{
    for (std::size_t i = 0; i < text.size();)
    {
        const auto lead = static_cast<unsigned char> (text[i]);
        const int length = lead < 0x80                    ? 1
                           : lead >= 0xc2 && lead <= 0xdf ? 2
                           : lead >= 0xe0 && lead <= 0xef ? 3
                           : lead >= 0xf0 && lead <= 0xf4 ? 4
                                                          : 0;
        if (length == 0 || i + static_cast<std::size_t> (length) > text.size())
            return false;
        std::uint32_t codePoint = length == 1 ? lead : lead & (0xffu >> (length + 1));
        for (int k = 1; k < length; ++k)
        {
            const auto next = static_cast<unsigned char> (text[i + static_cast<std::size_t> (k)]);
            if ((next & 0xc0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (next & 0x3fu);
        }
        constexpr std::uint32_t smallest[] = { 0, 0, 0x80, 0x800, 0x10000 };
        if (codePoint < smallest[length] || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;
        i += static_cast<std::size_t> (length);
    }
    return true;
}

juce::String fromUtf8 (std::string_view piece)
{
    return juce::String::fromUTF8 (piece.data(), static_cast<int> (piece.size()));
}

/** Whether a piece comes back unchanged from a formatted text: valid UTF-8 with
    no NUL, no marker, and no white space at either end. */
bool survivesFormatting (std::string_view piece)
{
    if (piece.empty() || isWhiteSpace (piece.front()) || isWhiteSpace (piece.back()))
        return false;
    if (piece.find ('\0') != std::string_view::npos)
        return false;
    for (const auto marker : { metadataMarker, projectInfoMarker, scriptStateMarker })
        if (piece.find (marker) != std::string_view::npos)
            return false;
    // The pieces come as juce::Strings, which keep well-formed UTF-8 only.
    return isWellFormedUtf8 (piece);
}

void checkFormatted (std::string_view data)
{
    // Three pieces, split at the first two 0xFF bytes (never part of UTF-8).
    const auto first = data.find ('\xff');
    if (first == std::string_view::npos)
        return;
    const auto second = data.find ('\xff', first + 1);
    if (second == std::string_view::npos)
        return;
    const auto metadata = data.substr (0, first);
    const auto info = data.substr (first + 1, second - first - 1);
    const auto state = data.substr (second + 1);
    if (! survivesFormatting (metadata) || ! survivesFormatting (info) || ! survivesFormatting (state))
        return;

    const auto text = formatSnapshotText (fromUtf8 (metadata), fromUtf8 (info), fromUtf8 (state)).toStdString();
    checkParse (text);
    const auto sections = parseSnapshotText (text);
    require (sections.metadata == metadata, "the metadata changed on its way through a text");
    require (sections.projectInfo == info, "the project info changed on its way through a text");
    require (sections.scriptState == std::string (state) + "\n", "the script state changed on its way through a text");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Refused texts are logged; the fuzzer wants the checks, not the lines.
    static const bool quiet = []
    {
        getLuaLogger().set_level (spdlog::level::off);
        return true;
    }();
    (void)quiet;

    const std::string_view text (reinterpret_cast<const char*> (data), size);
    checkParse (text);
    checkFormatted (text);
    return 0;
}
