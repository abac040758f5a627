/*
 * Opens a pack by turning its index into three tables, then serves resources from them as decoded
 * streams. The index is loaded as JSON or CBOR, its chunk list and file entries are read, and the
 * pack is handed out only if each entry's chunk is known. Helpers report unusable values by
 * throwing, and open turns that into a log line and null. After open the tables stay unchanged, so
 * lookups need no lock; only the mapping of a chunk on first use is guarded. Lookup by name and
 * iteration both end in openEntry, which checks the entry's range before decoding.
 */
#include "foundation/content_pack.h"

#include "foundation/known_folders.h"
#include "foundation/logging.h"
#include "foundation/meta_file_format.h"
#include "foundation/nesting_limited_json.h"

#include <nlohmann/json.hpp>

#include <filesystem>

namespace tolvin
{
namespace
{
    using json = nlohmann::json;

    // Far more than any real pack's index, decoded; a file of zeros or a
    // compressed bomb stops here instead of filling the memory.
    constexpr size_t maxIndexBytes = 64 * 1024 * 1024;
    // A wrongly typed value or a missing key makes the whole index unusable.
    struct InvalidIndex : std::runtime_error
    {
        using std::runtime_error::runtime_error;
    };

    // Throws InvalidIndex when the stream holds more than maxIndexBytes.
    juce::MemoryBlock readIndexBytes (juce::InputStream& stream)
    {
        juce::MemoryBlock bytes;
        // One byte more than the limit is asked for, so that an index of exactly 64 MiB passes
        // while a longer one shows itself by filling the extra byte.
        stream.readIntoMemoryBlock (bytes, static_cast<ssize_t> (maxIndexBytes + 1));
        if (bytes.getSize() > maxIndexBytes)
            throw InvalidIndex (fmt::format ("larger than {} MiB", maxIndexBytes / (1024 * 1024)));
        return bytes;
    }

    // Malformed input leaves here as a json::exception, which loadIndex catches and logs.
    json parseIndex (const juce::MemoryBlock& bytes, bool isCbor)
    {
        const auto* begin = static_cast<const char*> (bytes.getData());
        return parseNestingLimited (begin, begin + bytes.getSize(),
                                    isCbor ? json::input_format_t::cbor : json::input_format_t::json);
    }

    // The entry must be a JSON object, which both callers check first. A negative number such as
    // -1 and a float such as 1.0 are refused here, where a plain get would convert them silently.
    juce::uint64 requireUnsigned (const json& entry, const char* key)
    {
        const auto it = entry.find (key);
        if (it == entry.end())
            throw InvalidIndex (std::string ("missing key '") + key + "'");
        if (! it->is_number_unsigned())
            throw InvalidIndex (std::string ("'") + key + "' is not an unsigned integer");
        return it->get<juce::uint64>();
    }

    // Two digits make one byte: "a0" gives 10 << 4 | 0 = 160. A shorter text fills only the
    // leading bytes and leaves the rest zero; digits after the 64th and an unpaired last digit are
    // not looked at.
    std::array<juce::uint8, 32> decodeDigest (const std::string& hex)
    {
        std::array<juce::uint8, 32> digest {};
        const auto digits = std::min<size_t> (hex.size() / 2, digest.size());

        for (size_t i = 0; i < digits; ++i)
        {
            const auto high = juce::CharacterFunctions::getHexDigitValue (static_cast<juce::juce_wchar> (hex[2 * i]));
            const auto low =
                juce::CharacterFunctions::getHexDigitValue (static_cast<juce::juce_wchar> (hex[2 * i + 1]));
            if (high < 0 || low < 0)
                throw InvalidIndex ("'sha256' is not hexadecimal");
            digest[i] = static_cast<juce::uint8> ((high << 4) | low);
        }

        return digest;
    }

    // Both paths are made canonical first, so ".." and symbolic links are judged by where they
    // really lead. A path that cannot be resolved, such as a missing file, counts as outside.
    bool isFileInside (const juce::File& file, const juce::File& folder)
    {
        std::error_code error;
        const auto resolvedFolder = std::filesystem::canonical (folder.getFullPathName().toStdString(), error);
        if (error)
            return false;
        const auto resolvedFile = std::filesystem::canonical (file.getFullPathName().toStdString(), error);
        if (error)
            return false;

        // Compared by path component, not by character: for the folder /packs/a, the file
        // /packs/ab/c differs at "a" against "ab" and is outside. The folder itself is not inside
        // either, because nothing of the file's path is left over.
        const auto [folderEnd, filePos] =
            std::mismatch (resolvedFolder.begin(), resolvedFolder.end(), resolvedFile.begin(), resolvedFile.end());
        return folderEnd == resolvedFolder.end() && filePos != resolvedFile.end();
    }
} // namespace

// Walks the pack's entries by position. It keeps a reference to the pack, so it must not outlive
// it.
class ContentPack::ContentPackIterator final : public ResourceContainer::IteratorBase
{
public:
    explicit ContentPackIterator (const ContentPack& p) : pack (p) {}

    bool isAtEnd() const override { return position >= pack.files.size(); }
    void next() override { ++position; }
    juce::String getName() const override { return isAtEnd() ? juce::String() : pack.files[position].name; }

    std::unique_ptr<juce::InputStream> createInputStream() const override
    {
        // The entry is at hand, so the search by name is skipped.
        return isAtEnd() ? nullptr : pack.openEntry (pack.files[position].name, pack.files[position]);
    }

private:
    const ContentPack& pack;
    size_t position = 0;
};

// Each failure ends in a log line and null, so a caller never sees a partly filled pack.
std::unique_ptr<ContentPack> ContentPack::open (const juce::File& indexFile)
{
    auto& logger = contentPackLogger();
    const auto path = indexFile.getFullPathName();

    if (path.isEmpty() || ! indexFile.existsAsFile())
    {
        logger.error (fmt::format ("File {} is missing", path));
        return nullptr;
    }

    // Allocation failures count as an invalid index too: one bad pack must not
    // end the program, which opens every pack at start-up.
    try
    {
        const auto index = loadIndex (indexFile);
        if (! index)
        {
            logger.error (fmt::format ("{} is has no valid index", path));
            return nullptr;
        }

        // The file name serves as the pack's name unless "info" holds a "name". A name that is not
        // a string throws and makes the index invalid.
        juce::String packName = indexFile.getFileNameWithoutExtension();
        if (const auto info = index->find ("info"); info != index->end())
        {
            if (! info->is_object())
                throw InvalidIndex ("'info' is not an object");
            if (const auto name = info->find ("name"); name != info->end())
                packName = juce::String::fromUTF8 (name->get<std::string>().c_str());
        }

        // An empty result does not fail by itself: the check of the entries below then rejects the
        // pack, unless it lists no files at all.
        const auto chunkFiles = readChunkFiles (indexFile.getParentDirectory(), *index, packName);

        // The constructor is private, so std::make_unique could not call it.
        std::unique_ptr<ContentPack> pack (new ContentPack (packName));
        pack->files = readFileEntries (*index);

        logger.info (fmt::format ("{}: {} files in {} chunks", packName, pack->files.size(), chunkFiles.size()));

        // A Chunk holds an atomic and can be neither copied nor moved, so it is created in place
        // by operator[] and then given its file.
        for (const auto& [number, file] : chunkFiles)
            pack->chunks[number].file = file;

        // byName stores positions in files, so files must not be reordered or shortened once this
        // loop has run.
        for (size_t i = 0; i < pack->files.size(); ++i)
        {
            const auto& entry = pack->files[i];
            if (! pack->chunks.contains (entry.chunk))
            {
                logger.error (fmt::format ("file {} refers to a non-existent chunk {}", entry.name, entry.chunk));
                return nullptr;
            }
            // If two entries end up with the same name, emplace keeps the first.
            pack->byName.emplace (entry.name, i);
        }

        return pack;
    }
    catch (const std::exception& e)
    {
        logger.error (fmt::format ("The index {} is invalid: {}", path, e.what()));
        return nullptr;
    }
}

std::optional<nlohmann::json> ContentPack::loadIndex (const juce::File& indexFile)
{
    auto& logger = contentPackLogger();
    const auto path = indexFile.getFullPathName();

    // Mapped rather than read through juce::FileInputStream, whose open would
    // block for ever on a FIFO; special files are refused here.
    const auto mapping = RegularFileMapping::open (indexFile);
    if (mapping == nullptr)
    {
        logger.error (fmt::format ("Unable to open the index {}", path));
        return std::nullopt;
    }

    // The extension picks the parser, and it must match exactly: ".CBOR" is read as JSON text.
    auto isCbor = indexFile.getFileExtension() == ".cbor";
    // The stream reads the mapping without copying it, so mapping has to stay alive until
    // readIndexBytes has made its own copy.
    std::unique_ptr<juce::InputStream> stream =
        std::make_unique<juce::MemoryInputStream> (mapping->getData(), mapping->getSize(), false);

    // The index may itself be wrapped in a meta file; the name stored inside then decides between
    // CBOR and JSON instead of the outer one.
    if (TolvinMetaFileFormat::isMetaFile (*stream))
    {
        auto decoded = TolvinMetaFileFormat::read (std::move (stream));
        if (decoded == nullptr)
        {
            logger.error (fmt::format ("Unable read the index {} - maybe the file is corrupted", path));
            return std::nullopt;
        }

        // The working directory only gives juce::File the absolute path it wants; just the
        // extension is used and no such file is touched.
        isCbor = juce::File::getCurrentWorkingDirectory().getChildFile (decoded->getFileName()).getFileExtension()
                 == ".cbor";
        stream = std::move (decoded);
    }

    // Outside the try block: an index that is too large throws InvalidIndex, which open handles.
    const auto bytes = readIndexBytes (*stream);
    try
    {
        return parseIndex (bytes, isCbor);
    }
    catch (const json::exception& e)
    {
        logger.error (fmt::format ("Unable to parse the index {} as json: {}", path, e.what()));
        return std::nullopt;
    }
}

ContentPack::ChunkFiles ContentPack::readChunkFiles (const juce::File& folder, const nlohmann::json& index,
                                                     const juce::String& packName)
{
    auto& logger = contentPackLogger();

    const auto chunkList = index.find ("chunks");
    if (chunkList == index.end())
    {
        logger.warn (fmt::format ("The content  pack {} contains no chunk", packName));
        return {};
    }

    // Looping over a JSON object visits its values, so both forms are read by the same loop.
    if (! chunkList->is_array() && ! chunkList->is_object())
        throw InvalidIndex ("'chunks' is neither an array nor an object");

    ChunkFiles result;
    for (const auto& record : *chunkList)
    {
        // A record without its fields, or with an unusable file, discards the whole list, while a
        // wrongly typed field throws.
        if (! record.is_object() || ! record.contains ("index") || ! record.contains ("name"))
        {
            logger.error ("The index file is corrupted (missing fields in chunks)");
            return {};
        }

        const auto number = requireUnsigned (record, "index");
        const auto file =
            childOfFolder (folder, juce::String::fromUTF8 (record.at ("name").get<std::string>().c_str()));

        // A FIFO or a device is no chunk: mapping one could block for ever.
        if (file.getFullPathName().isEmpty() || ! isRegularFile (file))
        {
            logger.error (fmt::format ("The chunk {} is missing", file.getFullPathName()));
            return {};
        }

        // A chunk name must not lead out of the pack's folder.
        if (! isFileInside (file, folder))
        {
            logger.error (fmt::format ("The chunk {} lies outside the pack's folder", file.getFullPathName()));
            return {};
        }

        // The first record of a number wins. A repeated one is dropped, but only after its file
        // has passed the same checks.
        const auto known =
            std::any_of (result.begin(), result.end(), [number] (const auto& c) { return c.first == number; });
        if (! known)
            result.emplace_back (number, file);
    }

    return result;
}

std::vector<ContentPack::FileEntry> ContentPack::readFileEntries (const nlohmann::json& index)
{
    const auto fileList = index.find ("files");
    if (fileList == index.end())
        return {};

    if (! fileList->is_object())
        throw InvalidIndex ("'files' is not an object");

    std::vector<FileEntry> entries;
    for (const auto& [name, value] : fileList->items())
    {
        if (! value.is_object())
            throw InvalidIndex ("an entry of 'files' is not an object");

        // Tested before the other fields, so a deleted entry may lack them. A "deleted" that is
        // not a boolean throws.
        if (value.value ("deleted", false))
            continue;

        FileEntry entry;
        entry.name = juce::String::fromUTF8 (name.c_str());
        entry.size = requireUnsigned (value, "size");
        entry.fileSize = requireUnsigned (value, "fileSize");
        entry.chunk = requireUnsigned (value, "chunk");
        entry.offset = requireUnsigned (value, "offset");

        const auto digest = value.find ("sha256");
        if (digest == value.end() || ! digest->is_string())
            throw InvalidIndex ("missing or malformed 'sha256'");
        entry.sha256 = decodeDigest (digest->get<std::string>());

        entries.push_back (std::move (entry));
    }

    return entries;
}

// Looks only at the index: success does not promise that the chunk can be mapped or the resource
// decoded.
std::error_code ContentPack::check (const juce::String& resourceName) const
{
    if (byName.contains (resourceName))
        return {};
    return std::make_error_code (std::errc::no_such_file_or_directory);
}

std::unique_ptr<juce::InputStream> ContentPack::createInputStream (const juce::String& resourceName) const
{
    const auto found = byName.find (resourceName);
    if (found == byName.end())
        return nullptr;
    return openEntry (resourceName, files[found->second]);
}

std::unique_ptr<ResourceContainer::IteratorBase> ContentPack::createIterator() const
{
    return std::make_unique<ContentPackIterator> (*this);
}

// Maps the chunk on the first call and returns the same mapping afterwards. A failed attempt is
// remembered as well: mapped becomes true with a null mapping, so the file is not tried again.
const RegularFileMapping* ContentPack::mapChunk (const Chunk& chunk) const
{
    if (! chunk.mapped.load (std::memory_order_acquire))
    {
        const std::scoped_lock guard (mutex);
        // Another thread may have mapped the chunk while this one waited. Relaxed order is enough
        // here because the mutex already orders the accesses.
        if (! chunk.mapped.load (std::memory_order_relaxed))
        {
            chunk.mapping = RegularFileMapping::open (chunk.file);
            // Stored after the mapping is set: a thread that reads true with acquire also sees the
            // finished pointer, without taking the lock.
            chunk.mapped.store (true, std::memory_order_release);
        }
    }

    return chunk.mapping.get();
}

std::unique_ptr<juce::InputStream> ContentPack::openEntry (const juce::String& resourceName,
                                                           const FileEntry& entry) const
{
    auto& logger = contentPackLogger();

    // Entries from open have a known chunk, but this method is public and takes any entry.
    const auto found = chunks.find (entry.chunk);
    if (found == chunks.end())
    {
        logger.error (fmt::format ("resource {} refers to an invalid chunk", resourceName));
        return nullptr;
    }

    const auto& chunk = found->second;
    const auto* mapping = mapChunk (chunk);
    const auto chunkName = chunk.file.getFileName();

    if (mapping == nullptr || mapping->getData() == nullptr)
    {
        logger.error (fmt::format ("Unable to load chunk {} for resource {}", chunkName, resourceName));
        return nullptr;
    }

    // Checked without forming offset + size, which could wrap.
    const auto length = static_cast<juce::uint64> (mapping->getSize());
    // With a length of 100 and an offset of 90, 10 bytes remain, so a size of 20 is refused. The
    // offset is tested first, which keeps the subtraction from going below zero.
    if (entry.offset > length || entry.size > length - entry.offset)
    {
        logger.error (fmt::format ("Position of {} outside of the  range of {}", resourceName, chunkName));
        return nullptr;
    }

    // The bytes are not copied; the stream points into the mapping, which the pack owns.
    const auto* bytes = static_cast<const char*> (mapping->getData()) + entry.offset;
    auto decoded = TolvinMetaFileFormat::read (
        std::make_unique<juce::MemoryInputStream> (bytes, static_cast<size_t> (entry.size), false));

    if (decoded == nullptr)
    {
        logger.error (fmt::format ("{} in {} seems corrupted", resourceName, chunkName));
        return nullptr;
    }

    return decoded;
}
} // namespace tolvin
