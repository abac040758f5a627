#pragma once

#include <juce_core/juce_core.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace tolvin
{
/** The failure text of a path that cannot name a file or folder. */
inline constexpr const char* invalidFileMessage = "Invalid file";

/** The name as one plain component of a path, for names that come from
    outside (products, companies, bundle identifiers): every separator ('/' and
    '\\'), NUL and ASCII control character becomes '_', and a name that would
    leave its folder or name none ("", ".", "..") becomes as many '_' as it has
    characters, at least one. Other names come back unchanged. */
juce::String safePathComponent (std::string_view name);
juce::String safePathComponent (const juce::String& name);

/** Makes the folder with any missing parents. Succeeds when the path already
    exists, whatever it is; fails with "Invalid file" for an empty path or a root. */
juce::Result createDirectoryRecursively (const juce::File& folder);

/** Makes the file's parent folders, then the file itself, empty. Succeeds at
    once when the path already exists. */
juce::Result createParentDirectory (const juce::File& file);

/** Opens the file for writing at its end, creating it when missing. Returns
    null when the parent folder does not exist (callers make it first) or the
    file cannot be opened. */
std::unique_ptr<juce::FileOutputStream> createFileOutputStream (const juce::File& file);

/** True when the path is empty, does not exist, or is a folder whose tree holds
    no visible file; hidden entries (and what lies in hidden folders) do not count. */
bool isFolderEmpty (const juce::File& path);

/** The path with every link resolved, or nothing when it does not exist. */
std::optional<std::filesystem::path> canonicalPath (const juce::File& file);

/** The path with every link of its existing part resolved and the rest
    normalised, whether or not it all exists; nothing when the system cannot say. */
std::optional<std::filesystem::path> weaklyCanonicalPath (const juce::File& file);

/** Whether path lies below folder (both canonical); the folder itself is not below itself. */
bool isInside (const std::filesystem::path& path, const std::filesystem::path& folder);

/** Where folder links may lead a walk. */
enum class LinkedFolders
{
    anywhere,
    /** Only folders whose real path lies inside the walked folder's, so a link to "/" does not walk the disk. */
    insideTheFolder
};

/** Calls visit with every visible entry of the folder's tree that is not a
    folder (hidden entries and what lies in hidden folders are left out), until
    visit returns false. Symbolic links are followed, but each real folder is
    walked once, so link cycles end and a folder with several names is walked
    under the one found first: folders reached without a link come before
    those reached through one, each breadth first in name order. */
void forEachVisibleFile (const juce::File& folder, const std::function<bool (const juce::File&)>& visit,
                         LinkedFolders linkedFolders = LinkedFolders::anywhere);

/** An entry that a walk found, with what the folder's listing told of it. */
struct VisibleEntry
{
    juce::File file;
    /** What it is, links followed, is a folder. */
    bool isFolder;
    /** It is itself a symbolic link, whatever it leads to. */
    bool isSymbolicLink;
    /** What it is, links followed, is a regular file. */
    bool isRegularFile;
};

/** forEachVisibleFile with what the listing told of each entry, so that a caller
    need not ask the file system again; entries that are folders are never given. */
void forEachVisibleEntry (const juce::File& folder, const std::function<bool (const VisibleEntry&)>& visit,
                          LinkedFolders linkedFolders = LinkedFolders::anywhere);
} // namespace tolvin
