/*
 * Stores a snapshot text as a file and reads it back. writeSnapshotFile settles whether the target
 * may be written, lets writeSnapshotContent build the content in memory, and then hands the
 * finished bytes to the atomic writer. The target's extension chooses plain or packed on writing,
 * while readSnapshotContent leaves that choice to wrapIfMetaFile, which is given the open stream
 * and no name.
 */
#include "scripting/snapshot_file.h"

#include "foundation/atomic_file_write.h"
#include "foundation/file_helpers.h"
#include "foundation/meta_file_format.h"

#include <memory>

namespace tolvin
{
MediaFileResult writeSnapshotFile (const juce::String& text, const juce::File& target, bool overwrite)
{
    const auto fullPath = target.getFullPathName();
    // A folder of that name counts as existing too, so without overwrite it is refused like a
    // file.
    const bool exists = fullPath.isNotEmpty() && target.exists();
    if (! exists)
        if (const auto made = createDirectoryRecursively (target.getParentDirectory()); made.failed())
            return MediaFileResult::loggedFailure ("Can't create file: " + fullPath + "\n" + made.getErrorMessage());
    if (exists && ! overwrite)
        return MediaFileResult::loggedFailure ("Can't save state, file already exists: " + fullPath);

    juce::MemoryOutputStream content;
    if (! writeSnapshotContent (target, text, content))
        return MediaFileResult::loggedFailure ("Can't save state");

    const auto written = writeFileAtomically (target, [&content] (juce::OutputStream& stream)
                                              { return stream.write (content.getData(), content.getDataSize()); });
    if (written.failed())
        return MediaFileResult::loggedFailure ("Can't save state, file cannot be overwritten: " + fullPath);
    return MediaFileResult::success();
}

bool writeSnapshotContent (const juce::File& target, const juce::String& text, juce::OutputStream& stream)
{
    const auto bytes = text.toRawUTF8();
    const auto size = text.getNumBytesAsUTF8();
    // The extension includes its dot and case counts: "take.zsf" is packed, "take.ZSF" stays
    // plain.
    if (target.getFileExtension() != packedSnapshotExtension)
        return stream.write (bytes, size);

    // Reads the text's own bytes without a copy (the false), so text must stay unchanged until
    // writeFile returns.
    juce::MemoryInputStream content (bytes, size, false);
    return TolvinMetaFileFormat::writeFile (
        stream, content, { target.getFileName(), {}, TolvinMetaFileFormat::compressedKind, std::nullopt });
}

juce::String readSnapshotContent (const juce::File& file)
{
    auto opened = std::make_unique<juce::FileInputStream> (file);
    if (! opened->openedOk())
        return {};
    const auto stream = TolvinMetaFileFormat::wrapIfMetaFile (std::move (opened));
    return stream != nullptr ? stream->readEntireStreamAsString() : juce::String();
}
} // namespace tolvin
