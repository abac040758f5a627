#pragma once

#include "foundation/regular_file_mapping.h"
#include "foundation/resource_container.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <atomic>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace tolvin
{
/** A content pack: an index file ("*.cp0000") listing resources that live,
    each as a meta file, inside large chunk files beside it. A chunk is mapped
    into memory the first time one of its resources is read; streams read the
    mapping in place and must not outlive the pack. Messages go to
    contentPackLogger(). check and createInputStream may run on any thread. */
class ContentPack final : public ResourceContainer
{
public:
    /** One resource of the pack. */
    struct FileEntry
    {
        juce::String name;
        juce::uint64 fileSize = 0; ///< length of the decoded content
        juce::uint64 size = 0;     ///< bytes of the meta file in its chunk
        juce::uint64 chunk = 0;
        juce::uint64 offset = 0;
        std::array<juce::uint8, 32> sha256 {};
    };

    /** Reads the pack's index and chunk list; null when the pack cannot be used. */
    static std::unique_ptr<ContentPack> open (const juce::File& indexFile);

    bool hasResources() const override { return true; }
    std::error_code check (const juce::String& resourceName) const override;
    std::unique_ptr<juce::InputStream> createInputStream (const juce::String& resourceName) const override;
    std::unique_ptr<IteratorBase> createIterator() const override;

    /** The decoded stream of an entry, or null (with a message naming resourceName). */
    std::unique_ptr<juce::InputStream> openEntry (const juce::String& resourceName, const FileEntry& entry) const;

    const std::vector<FileEntry>& getFiles() const noexcept { return files; }

    class ContentPackIterator;

private:
    struct Chunk
    {
        juce::File file;
        mutable std::unique_ptr<RegularFileMapping> mapping;
        mutable std::atomic<bool> mapped { false };
    };

    using ChunkFiles = std::vector<std::pair<juce::uint64, juce::File>>;

    explicit ContentPack (const juce::String& packName) : ResourceContainer (packName) {}

    static std::optional<nlohmann::json> loadIndex (const juce::File& indexFile);
    static ChunkFiles readChunkFiles (const juce::File& folder, const nlohmann::json& index,
                                      const juce::String& packName);
    static std::vector<FileEntry> readFileEntries (const nlohmann::json& index);

    const RegularFileMapping* mapChunk (const Chunk& chunk) const;

    std::vector<FileEntry> files;
    std::unordered_map<juce::String, size_t> byName;
    std::unordered_map<juce::uint64, Chunk> chunks;
    mutable std::mutex mutex;
};
} // namespace tolvin
