#include "foundation/file_helpers.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <set>

namespace tolvin
{
namespace
{
    constexpr int outputStreamBufferBytes = 32'768;

    /** The visible entries of the folder in name order. The types come from the
        directory listing itself, so that only symbolic links cost a look-up. */
    std::vector<VisibleEntry> visibleChildren (const juce::File& folder)
    {
        struct Listed
        {
            std::filesystem::path path;
            bool isFolder, isSymbolicLink, isRegularFile;
        };
        std::vector<Listed> listed;
        std::error_code error;
        for (std::filesystem::directory_iterator entry (folder.getFullPathName().toStdString(), error), end;
             ! error && entry != end; entry.increment (error))
        {
            if (entry->path().filename().native().starts_with ('.'))
                continue;
            // A failed look-up reads as false: a dangling link is neither a folder nor a regular file.
            std::error_code ignored;
            listed.push_back ({ entry->path(), entry->is_directory (ignored), entry->is_symlink (ignored),
                                entry->is_regular_file (ignored) });
        }
        // Byte order of UTF-8 is the order of its code points, which juce::File's comparison uses.
        std::sort (listed.begin(), listed.end(),
                   [] (const Listed& a, const Listed& b) { return a.path.native() < b.path.native(); });

        std::vector<VisibleEntry> children;
        children.reserve (listed.size());
        for (const auto& entry : listed)
            children.push_back ({ juce::File (juce::String::fromUTF8 (entry.path.c_str())), entry.isFolder,
                                  entry.isSymbolicLink, entry.isRegularFile });
        return children;
    }

    /** The file's path as resolve gives it, or nothing when the system cannot say. */
    template <typename Resolve>
    std::optional<std::filesystem::path> resolvedPath (const juce::File& file, Resolve resolve)
    {
        std::error_code error;
        auto path = resolve (std::filesystem::path (file.getFullPathName().toStdString()), error);
        if (error)
            return std::nullopt;
        return path;
    }
} // namespace

juce::String safePathComponent (std::string_view name)
{
    constexpr char replacement = '_';
    if (name.empty() || name == "." || name == "..")
        return juce::String::repeatedString (juce::String::charToString (replacement),
                                             std::max (1, static_cast<int> (name.size())));

    // Every byte replaced is ASCII, which never occurs inside a UTF-8 sequence.
    std::string component (name);
    for (auto& byte : component)
        if (byte == '/' || byte == '\\' || static_cast<unsigned char> (byte) < 0x20 || byte == 0x7f)
            byte = replacement;
    return juce::String::fromUTF8 (component.data(), static_cast<int> (component.size()));
}

juce::String safePathComponent (const juce::String& name)
{
    return safePathComponent (std::string_view (name.toRawUTF8()));
}

juce::Result createDirectoryRecursively (const juce::File& folder)
{
    if (folder.exists())
        return juce::Result::ok();

    if (folder.getFullPathName().isEmpty() || folder.isRoot())
        return juce::Result::fail (invalidFileMessage);

    const auto parent = folder.getParentDirectory();
    if (! parent.exists())
        if (const auto result = createDirectoryRecursively (parent); result.failed())
            return result;

    // Another program may make the same folder between the check above and
    // this mkdir; the folder being there is what was asked for.
    if (const auto made = folder.createDirectory(); made.failed() && ! folder.exists())
        return made;
    return juce::Result::ok();
}

juce::Result createParentDirectory (const juce::File& file)
{
    if (file.exists())
        return juce::Result::ok();

    if (const auto result = createDirectoryRecursively (file.getParentDirectory()); result.failed())
        return result;

    return file.create();
}

std::unique_ptr<juce::FileOutputStream> createFileOutputStream (const juce::File& file)
{
    if (! file.getParentDirectory().isDirectory())
        return nullptr;

    if (createParentDirectory (file).failed())
        return nullptr;

    auto stream = std::make_unique<juce::FileOutputStream> (file, outputStreamBufferBytes);
    if (! stream->openedOk())
        return nullptr;

    return stream;
}

bool isFolderEmpty (const juce::File& path)
{
    if (path.getFullPathName().isEmpty() || ! path.exists())
        return true;

    if (! path.isDirectory())
        return false;

    bool empty = true;
    forEachVisibleFile (path,
                        [&] (const juce::File&)
                        {
                            empty = false;
                            return false;
                        });
    return empty;
}

std::optional<std::filesystem::path> canonicalPath (const juce::File& file)
{
    return resolvedPath (file, [] (const auto& path, auto& error) { return std::filesystem::canonical (path, error); });
}

std::optional<std::filesystem::path> weaklyCanonicalPath (const juce::File& file)
{
    return resolvedPath (file, [] (const auto& path, auto& error)
                         { return std::filesystem::weakly_canonical (path, error); });
}

bool isInside (const std::filesystem::path& path, const std::filesystem::path& folder)
{
    const auto [folderEnd, pathPos] = std::mismatch (folder.begin(), folder.end(), path.begin(), path.end());
    return folderEnd == folder.end() && pathPos != path.end();
}

void forEachVisibleFile (const juce::File& folder, const std::function<bool (const juce::File&)>& visit,
                         LinkedFolders linkedFolders)
{
    forEachVisibleEntry (
        folder, [&visit] (const VisibleEntry& entry) { return visit (entry.file); }, linkedFolders);
}

void forEachVisibleEntry (const juce::File& folder, const std::function<bool (const VisibleEntry&)>& visit,
                          LinkedFolders linkedFolders)
{
    const auto root = canonicalPath (folder);
    if (! root)
        return;

    // Real paths of the folders walked so far. Comparing link texts is not
    // enough: relative links give a new path at every turn of a cycle.
    std::set<std::filesystem::path> walked;
    std::deque<juce::File> folders { folder }, linked;

    while (! folders.empty() || ! linked.empty())
    {
        auto& queue = folders.empty() ? linked : folders;
        const auto current = queue.front();
        queue.pop_front();

        auto real = canonicalPath (current);
        if (! real)
            continue;
        if (linkedFolders == LinkedFolders::insideTheFolder && *real != *root && ! isInside (*real, *root))
            continue;
        if (! walked.insert (std::move (*real)).second)
            continue;

        for (const auto& child : visibleChildren (current))
        {
            if (! child.isFolder)
            {
                if (! visit (child))
                    return;
            }
            else
            {
                (child.isSymbolicLink ? linked : folders).push_back (child.file);
            }
        }
    }
}
} // namespace tolvin
