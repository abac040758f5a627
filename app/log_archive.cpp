#include "app/log_archive.h"

#include "foundation/logging.h"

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
            juce::FileInputStream input (file);
            juce::MemoryBlock content;

            // One byte past the limit tells a file that reaches it from one that passes it.
            if (input.openedOk())
                input.readIntoMemoryBlock (content, static_cast<::ssize_t> (maximumBytes - total + 1));

            if (! input.openedOk() || input.getStatus().failed())
            {
                log (LoggerId::cloud, logWarn, "LogSubmitter: Left out a log file that cannot be read: {}",
                     name.toStdString());
                continue;
            }

            total += static_cast<std::int64_t> (content.getSize());
            if (total > maximumBytes)
                return std::nullopt;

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
