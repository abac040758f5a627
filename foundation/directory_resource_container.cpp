#include "foundation/directory_resource_container.h"

#include "foundation/file_helpers.h"
#include "foundation/meta_file_format.h"
#include "foundation/regular_file_mapping.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace tolvin
{
namespace
{
    juce::String lastPathComponent (const juce::File& folder)
    {
        return folder.getFullPathName().fromLastOccurrenceOf (juce::File::getSeparatorString(), false, false);
    }

    struct MappingHolder
    {
        std::unique_ptr<RegularFileMapping> mapping;
    };
} // namespace

class DirectoryResourceContainer::MemoryMappedInputStream final : private MappingHolder, public juce::MemoryInputStream
{
public:
    explicit MemoryMappedInputStream (std::unique_ptr<RegularFileMapping> mapped)
        : MappingHolder { std::move (mapped) }, juce::MemoryInputStream (mapping->getData(), mapping->getSize(), false)
    {
    }

    /** The decoded stream of a regular file, or null (also for an empty file). */
    static std::unique_ptr<juce::InputStream> open (const juce::File& file)
    {
        auto mapping = RegularFileMapping::open (file);
        if (mapping == nullptr || mapping->getData() == nullptr)
            return nullptr;
        return TolvinMetaFileFormat::wrapIfMetaFile (std::make_unique<MemoryMappedInputStream> (std::move (mapping)));
    }
};

class DirectoryResourceContainer::FileIt final : public ResourceContainer::IteratorBase
{
public:
    explicit FileIt (const juce::File& folder)
    {
        const auto canonicalRoot = canonicalPath (folder);
        if (! canonicalRoot)
            return;
        // Only the file system's root ends in its separator.
        const auto rootPath = folder.getFullPathName();
        const auto rootPathLength = rootPath.length() + (rootPath.endsWithChar ('/') ? 0 : 1);

        forEachVisibleEntry (
            folder,
            [&] (const VisibleEntry& entry)
            {
                // Links that lead out of the folder are not part of it, nor is
                // anything but a regular file. An entry that is no link lies
                // inside, as the walk only enters folders whose real path does.
                if (! entry.isRegularFile)
                    return true;
                if (entry.isSymbolicLink)
                    if (const auto resolved = canonicalPath (entry.file);
                        ! resolved || ! isInside (*resolved, *canonicalRoot))
                        return true;
                // The walk builds every path on the folder's own, so the name is what follows it.
                files.push_back ({ entry.file.getFullPathName().substring (rootPathLength), entry.file });
                return true;
            },
            LinkedFolders::insideTheFolder);

        // Byte order of UTF-8 is the order of its code points, which juce::String::compare uses.
        std::sort (files.begin(), files.end(),
                   [] (const Entry& a, const Entry& b)
                   { return std::strcmp (a.name.toRawUTF8(), b.name.toRawUTF8()) < 0; });
    }

    bool isAtEnd() const override { return position >= files.size(); }
    void next() override { ++position; }
    juce::String getName() const override { return isAtEnd() ? juce::String() : files[position].name; }

    std::unique_ptr<juce::InputStream> createInputStream() const override
    {
        return isAtEnd() ? nullptr : MemoryMappedInputStream::open (files[position].file);
    }

private:
    struct Entry
    {
        juce::String name;
        juce::File file;
    };

    std::vector<Entry> files;
    size_t position = 0;
};

DirectoryResourceContainer::DirectoryResourceContainer (const juce::File& folder, const juce::String& containerName)
    : ResourceContainer (containerName.isNotEmpty() ? containerName : lastPathComponent (folder)),
      root (folder.getFullPathName())
{
}

bool DirectoryResourceContainer::hasResources() const
{
    return root.isDirectory();
}

std::error_code DirectoryResourceContainer::resolve (const juce::String& resourceName, juce::File& file) const
{
    if (resourceName.isEmpty() || resourceName.containsChar ('\\'))
        return std::make_error_code (std::errc::no_such_file_or_directory);

    const auto candidate = root.getChildFile (resourceName);

    if (! candidate.isAChildOf (root))
        return std::make_error_code (std::errc::operation_not_permitted);

    // A FIFO or a device is no resource: opening one could block for ever.
    if (! isRegularFile (candidate))
        return std::make_error_code (std::errc::no_such_file_or_directory);

    // Compare real paths: a symbolic link inside the folder may lead out of it.
    const auto resolvedRoot = canonicalPath (root);
    const auto resolvedFile = canonicalPath (candidate);
    if (! resolvedRoot || ! resolvedFile || ! isInside (*resolvedFile, *resolvedRoot))
        return std::make_error_code (std::errc::operation_not_permitted);

    file = juce::File (juce::String (resolvedFile->string()));

    if (! file.hasReadAccess())
        return std::make_error_code (std::errc::permission_denied);

    return {};
}

std::error_code DirectoryResourceContainer::check (const juce::String& resourceName) const
{
    juce::File file;
    return resolve (resourceName, file);
}

std::unique_ptr<juce::InputStream>
DirectoryResourceContainer::createInputStream (const juce::String& resourceName) const
{
    juce::File file;
    if (resolve (resourceName, file))
        return nullptr;

    return MemoryMappedInputStream::open (file);
}

std::unique_ptr<ResourceContainer::IteratorBase> DirectoryResourceContainer::createIterator() const
{
    return std::make_unique<FileIt> (root);
}
} // namespace tolvin
