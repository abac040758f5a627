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

    std::vector<juce::File> visibleChildren (const juce::File& folder)
    {
        std::vector<juce::File> children;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*",
                                                                juce::File::findFilesAndDirectories
                                                                    | juce::File::ignoreHiddenFiles))
            children.push_back (entry.getFile());

        std::sort (children.begin(), children.end());
        return children;
    }
} // namespace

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

    return folder.createDirectory();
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
    forEachVisibleFile (path, [&] (const juce::File&)
                        {
                            empty = false;
                            return false;
                        });
    return empty;
}

void forEachVisibleFile (const juce::File& folder, const std::function<bool (const juce::File&)>& visit)
{
    // Real paths of the folders walked so far. Comparing link texts is not
    // enough: relative links give a new path at every turn of a cycle.
    std::set<std::filesystem::path> walked;
    std::deque<juce::File> folders { folder }, linkedFolders;

    while (! folders.empty() || ! linkedFolders.empty())
    {
        auto& queue = folders.empty() ? linkedFolders : folders;
        const auto current = queue.front();
        queue.pop_front();

        std::error_code error;
        auto real = std::filesystem::canonical (current.getFullPathName().toStdString(), error);
        if (error || ! walked.insert (std::move (real)).second)
            continue;

        for (const auto& child : visibleChildren (current))
        {
            if (! child.isDirectory())
            {
                if (! visit (child))
                    return;
            }
            else
            {
                (child.isSymbolicLink() ? linkedFolders : folders).push_back (child);
            }
        }
    }
}
} // namespace tolvin
