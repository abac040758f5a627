#include "foundation/atomic_file_write.h"

#include "foundation/file_helpers.h"
#include "foundation/platform_file_replace.h"

#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

namespace tolvin
{
namespace
{
    constexpr size_t temporaryStreamBufferBytes = 16'384;
    // Names tried beside one target before giving up: ".x_temp.json", ".x_temp2.json" … ".x_temp100.json".
    constexpr int temporaryNameAttempts = 100;
    constexpr int replaceAttempts = 5;
    constexpr int replaceRetryDelayMs = 100;

    // When this program was loaded: a temporary file older than that was left
    // by a writer that is gone, since a write holds its file for moments only.
    const std::time_t programStart = std::time (nullptr);

    // Removes a temporary of a killed writer, which would otherwise hold its
    // name for ever; a link there is removed, never followed.
    bool removeLeftOver (const juce::File& file)
    {
        const auto path = file.getFullPathName();
        struct stat status
        {
        };
        if (::lstat (path.toRawUTF8(), &status) != 0 || ! (S_ISREG (status.st_mode) || S_ISLNK (status.st_mode))
            || status.st_mtime >= programStart)
            return false;
        return ::unlink (path.toRawUTF8()) == 0;
    }

    struct TemporarySibling
    {
        juce::File file;
        std::unique_ptr<NewFileOutputStream> stream; ///< null on failure
    };

    // Each name is taken exclusively, so two writers of one target (in this
    // process or another) never share a temporary file.
    TemporarySibling openTemporarySibling (const juce::File& target, bool ownerOnly = false)
    {
        const auto folder = target.getParentDirectory();
        if (! folder.exists() && createDirectoryRecursively (folder).failed())
            return {};

        // The extension runs from the name's last dot, so ".profile" is all extension.
        const auto name = target.getFileName();
        const int lastDot = name.lastIndexOfChar ('.');
        const auto base = lastDot < 0 ? name : name.substring (0, lastDot);
        const auto extension = lastDot < 0 ? juce::String() : name.substring (lastDot);

        for (int number = 1; number <= temporaryNameAttempts; ++number)
        {
            const auto file =
                folder.getChildFile ("." + base + "_temp" + (number > 1 ? juce::String (number) : "") + extension);
            std::error_code error;
            if (auto stream = createNewFile (file, temporaryStreamBufferBytes, error, ownerOnly))
                return { file, std::move (stream) };
            if (error != std::errc::file_exists)
                break;
            if (removeLeftOver (file))
                if (auto stream = createNewFile (file, temporaryStreamBufferBytes, error, ownerOnly))
                    return { file, std::move (stream) };
        }
        return {};
    }

    // A reader or another program may hold the target for a moment; the swap is retried before giving up.
    bool replaceWithRetries (const juce::File& temporary, const juce::File& target, bool keepTargetMode)
    {
        for (int attempt = 1; attempt <= replaceAttempts; ++attempt)
        {
            if (replaceFileWithTemporary (temporary, target, keepTargetMode))
                return true;

            juce::Thread::sleep (replaceRetryDelayMs);
        }
        return false;
    }
} // namespace

juce::File createTemporarySibling (const juce::File& target)
{
    auto sibling = openTemporarySibling (target);
    if (sibling.stream == nullptr || ! sibling.stream->close())
        return {};
    return sibling.file;
}

juce::Result writeFileAtomically (const juce::File& target,
                                  const std::function<bool (juce::OutputStream&)>& writeContent, FileAccess access)
{
    const bool ownerOnly = access == FileAccess::ownerOnly;
    if (target.getFullPathName().isEmpty())
        return juce::Result::fail (invalidFileMessage);

    auto [temporary, stream] = openTemporarySibling (target, ownerOnly);
    if (stream == nullptr)
        return juce::Result::fail (temporaryFileFailedMessage);

    // close() also syncs the file, so the rename below never exposes unwritten data.
    const bool written = writeContent (*stream) && stream->close();
    stream.reset();

    if (! written)
    {
        temporary.deleteFile();
        return juce::Result::fail (temporaryFileFailedMessage);
    }

    if (! replaceWithRetries (temporary, target, ! ownerOnly))
    {
        temporary.deleteFile();
        return juce::Result::fail (replaceFileFailedMessage);
    }

    return juce::Result::ok();
}

juce::Result writeTextFileAtomically (const juce::File& target, const juce::String& text, FileAccess access)
{
    return writeFileAtomically (
        target, [&text] (juce::OutputStream& stream) { return stream.writeText (text, false, false, nullptr); },
        access);
}

juce::Result writeStreamToFileAtomically (const juce::File& target, juce::InputStream& source)
{
    return writeFileAtomically (target, [&source] (juce::OutputStream& stream)
                                { return stream.writeFromInputStream (source, -1) > 0; });
}
} // namespace tolvin
