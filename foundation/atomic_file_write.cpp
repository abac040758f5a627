#include "foundation/atomic_file_write.h"

#include "foundation/file_helpers.h"
#include "foundation/platform_file_replace.h"

#include <functional>

namespace tolvin
{
namespace
{
    constexpr int temporaryStreamBufferBytes = 16'384;
    constexpr int replaceAttempts = 5;
    constexpr int replaceRetryDelayMs = 100;

    // A reader or another program may hold the target for a moment; the swap is retried before giving up.
    bool replaceWithRetries (const juce::File& temporary, const juce::File& target)
    {
        for (int attempt = 1; attempt <= replaceAttempts; ++attempt)
        {
            if (replaceFileWithTemporary (temporary, target))
                return true;

            juce::Thread::sleep (replaceRetryDelayMs);
        }
        return false;
    }

    // Fills a temporary sibling through writeContent, flushes it to the disk and swaps it in.
    juce::Result writeAtomically (const juce::File& target,
                                  const std::function<bool (juce::FileOutputStream&)>& writeContent)
    {
        if (target.getFullPathName().isEmpty())
            return juce::Result::fail (invalidFileMessage);

        const auto temporary = createTemporarySibling (target);
        if (temporary == juce::File())
            return juce::Result::fail (temporaryFileFailedMessage);

        bool written = false;
        {
            juce::FileOutputStream stream (temporary, temporaryStreamBufferBytes);
            // flush() also syncs the file, so the rename below never exposes unwritten data.
            written = stream.openedOk() && writeContent (stream);
            if (written)
            {
                stream.flush();
                written = stream.getStatus().wasOk();
            }
        }

        if (! written)
        {
            temporary.deleteFile();
            return juce::Result::fail (temporaryFileFailedMessage);
        }

        if (! replaceWithRetries (temporary, target))
        {
            temporary.deleteFile();
            return juce::Result::fail (replaceFileFailedMessage);
        }

        return juce::Result::ok();
    }
} // namespace

juce::File createTemporarySibling (const juce::File& target)
{
    const auto folder = target.getParentDirectory();
    if (! folder.exists() && createDirectoryRecursively (folder).failed())
        return {};

    // The extension runs from the name's last dot, so ".profile" is all extension.
    const auto name = target.getFileName();
    const int lastDot = name.lastIndexOfChar ('.');
    const auto base = lastDot < 0 ? name : name.substring (0, lastDot);
    const auto extension = lastDot < 0 ? juce::String() : name.substring (lastDot);

    const auto temporary = folder.getNonexistentChildFile ("." + base + "_temp", extension, false);
    if (createParentDirectory (temporary).failed())
        return {};

    return temporary;
}

juce::Result writeTextFileAtomically (const juce::File& target, const juce::String& text)
{
    return writeAtomically (target, [&text] (juce::FileOutputStream& stream)
                            { return stream.writeText (text, false, false, nullptr); });
}

juce::Result writeStreamToFileAtomically (const juce::File& target, juce::InputStream& source)
{
    return writeAtomically (target,
                            [&source] (juce::FileOutputStream& stream)
                            {
                                if (! stream.setPosition (0) || stream.writeFromInputStream (source, -1) <= 0)
                                    return false;
                                return stream.truncate().wasOk();
                            });
}
} // namespace tolvin
