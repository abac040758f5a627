#include "foundation/file_helpers.h"

namespace tolvin
{
namespace
{
    constexpr int outputStreamBufferBytes = 32'768;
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

    // Symbolic links are followed, but a link back into the tree is walked only once.
    for ([[maybe_unused]] const auto& entry :
         juce::RangedDirectoryIterator (path, true, "*", juce::File::findFiles | juce::File::ignoreHiddenFiles,
                                        juce::File::FollowSymlinks::noCycles))
        return false;

    return true;
}
} // namespace tolvin
