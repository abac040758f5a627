#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string_view>

namespace tolvin
{
/** Whether the text is a path of plain components joined by "/": not empty,
    not starting with "/", and no component empty, "." or "..", starting with
    "~" (a home folder to many path functions), nor holding a backslash or NUL.
    Only such a path, from a release or read back from a manifest, may name a
    file the product manager writes or deletes. */
bool isPlainRelativePath (std::string_view path);
bool isPlainRelativePath (const juce::String& path);

/** The file that a plain relative path names below the folder, when it stays
    inside the folder with every link on the way resolved: a link to anywhere
    outside, to the folder itself or to nothing gives nothing, as does a path
    that is not plain. The part of the path that does not exist yet is taken as
    it is written. */
std::optional<juce::File> fileInsideFolder (const juce::File& folder, const juce::String& relativePath);
} // namespace tolvin
