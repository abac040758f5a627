#include "app/log_archive.h"

#include "foundation/logging.h"
#include "foundation/regular_file_mapping.h"

namespace tolvin
{
namespace
{
    constexpr int deflateLevel = 8;
} // namespace

std::optional<juce::MemoryBlock> packLogArchive (const juce::File& folder, std::int64_t maximumBytes)
{
    juce::ZipFile::Builder builder;
    std::int64_t total = 0;

    if (folder.isDirectory())
    {
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles,
                                                                juce::File::FollowSymlinks::noCycles))
        {
            const auto file = entry.getFile();
            const auto name = file.getRelativePathFrom (folder);
            // Mapped, so that a FIFO or a device among the logs is left out rather than waited for.
            const auto mapping = RegularFileMapping::open (file);
            if (mapping == nullptr)
            {
                log (LoggerId::cloud, logWarn, "LogSubmitter: Left out a log file that cannot be read: {}",
                     name.toStdString());
                continue;
            }

            total += static_cast<std::int64_t> (mapping->getSize());
            if (total > maximumBytes)
                return std::nullopt;
            juce::MemoryBlock content (mapping->getData(), mapping->getSize());

            // The content is read already, so the archive holds what a link points at, never the link.
            builder.addEntry (new juce::MemoryInputStream (std::move (content)), deflateLevel, name,
                              file.getLastModificationTime());
        }
    }

    juce::MemoryBlock archive;
    juce::MemoryOutputStream stream (archive, false);
    builder.writeToStream (stream, nullptr);
    stream.flush();
    return archive;
}
} // namespace tolvin
