#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string_view>

namespace tolvin
{
/** The start of every snapshot text; the content scanner knows snapshot files by it. */
inline constexpr std::string_view snapshotHeaderTag = "--** Tolvin ";
/** The header tag with the word that names the file kind: the first bytes of a snapshot. */
inline constexpr std::string_view snapshotHeaderStart = "--** Tolvin snapshot ";
/** The marker that ends the metadata section and starts the project info; its comma
    ends the value before it as a Lua table constructor would. A reader that only
    wants the metadata can stop here. */
inline constexpr std::string_view snapshotProjectInfoMarker = ",--** Project info: **--";

/** The three serialized values of a snapshot text, as views into that text
    (no copies): each is absent when its marker is missing, and the script state
    also when nothing follows its marker. */
struct SnapshotSections
{
    std::optional<std::string_view> metadata;
    std::optional<std::string_view> projectInfo;
    /** Runs to the end of the text, its trailing line break kept. */
    std::optional<std::string_view> scriptState;
};

/** The whole snapshot text around the three serialized values (UTF-8, LF line
    breaks): the header with this build's engine version, then each value after
    its marker. */
juce::String formatSnapshotText (const juce::String& metadata, const juce::String& projectInfo,
                                 const juce::String& scriptState);

/** Finds the sections of a snapshot text. A text that does not start with the
    header tag has none (logged at error level on "lua"); the rest of the header is
    not read, and white space around the metadata and project info is left out.
    Reads data only, on any thread but the logging of a refused text. */
SnapshotSections parseSnapshotText (std::string_view text);
} // namespace tolvin
