#pragma once

#include "app/preferences.h"
#include "foundation/sha256.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>

namespace tolvin
{
/** A product's record of what the product manager placed: each content file
    it downloaded into the content folder, each installer it downloaded and
    ran, each download it left unfinished. Kept in "artifacts/BUNDLE.json" of
    the machine-wide folder as {"files": {KEY: ENTRY ...}}, compact with sorted
    keys. The library's object and a running job's share the file: every save
    takes the file's lock, reads it again and writes back what it read with
    only this object's own changes applied, so neither loses the other's
    records. Keys are always plain relative paths (isPlainRelativePath); an
    entry read back with any other path is dropped. One thread at a time. */
class ArtifactManifest
{
public:
    /** What an entry stands for; the file holds the value's name. */
    enum class Status : std::int32_t
    {
        /** A content file placed here and present. */
        content = 0,
        /** A file in the content folder that was never recorded. */
        unwanted = 1,
        /** A recorded content file that is no longer there. */
        missing = 2,
        /** An installer that was downloaded but did not complete. */
        failedInstaller = 3,
        /** An installer that completed; its file is gone. */
        completedInstaller = 4,
        /** A file in the content folder never recorded, named "*.tmp". */
        downloadFragment = 5,
        /** A download that was interrupted. */
        downloadTarget = 6
    };

    struct Entry
    {
        /** Below the content folder, "/" between components; for installers the
            release's destination path. */
        juce::String relativePath;
        /** The file's last change in milliseconds since 1970-01-01 UTC; 0 when unknown. */
        std::int64_t modificationDate = 0;
        /** Bytes; for an interrupted download those already present. */
        std::uint64_t size = 0;
        /** The file's SHA-256, or the finished download's for a download target. */
        std::optional<Sha256Digest> hash;
        Status status = Status::content;

        bool operator== (const Entry&) const = default;
    };

    /** Entries by relative path, compared exactly. */
    using Files = std::map<juce::String, Entry>;

    /** A manifest of the product's folders; loads the file. */
    explicit ArtifactManifest (ProductPreferences preferences);

    /** Replaces the entries with the file's. A missing file, or one that is not
        JSON, gives none and logs nothing. A file whose structure is wrong (no
        "files", an entry with a required key missing or of the wrong type)
        logs "Artifacts: database read error: ..." on "general", is deleted, and
        gives the entries read before the fault, which the next save writes back.
        The first of two entries with one path wins. */
    void load();

    /** Writes the entries, merged with what other objects saved meanwhile, in
        one step. False when the file's lock cannot be taken or the write fails;
        the entries in memory stay current either way, so the next save writes
        them. */
    bool save();

    /** Every visible regular file below the content folder, links followed, as
        a "content" entry with its size and date and no hash. */
    Files scanContentDirectory() const;

    /** Reconciles the entries with the content folder: a recorded file found is
        present ("missing" turns back into "content") and is hashed again only
        when its size or date changed; an unrecorded one is "unwanted", or
        "downloadFragment" when named "*.tmp"; a "content" file not found is
        "missing". Saves only when it hashed a file again; returns the entries. */
    Files refresh();

    /** Whether the folder holds the recorded content: three "content" or
        "missing" entries whose files are there with the recorded size, or
        every such entry when there are fewer (so also when there is none). */
    static bool looksInstalled (const Files& files, const juce::File& folder);

    /** Whether a release whose destination paths are wanted no longer has the
        entry's file: never for "unwanted", for "downloadFragment" when the path
        without ".tmp" is not wanted, else when the path is not wanted. */
    static bool isObsolete (const Entry& entry, const std::set<juce::String>& wanted);

    /** Records the file below the content folder with its size, date and hash
        as "content", or as "missing" with size and date 0 when it is not a
        file, and saves. */
    void recordContentFile (const juce::File& file, const std::optional<Sha256Digest>& sha256);

    /** Records an interrupted download to file, bytesPresent of it there and
        sha256 the finished file's digest, and saves. */
    void recordDownloadTarget (const juce::File& file, const std::optional<Sha256Digest>& sha256,
                               std::uint64_t bytesPresent);

    /** Records an installer under the release's destination path, and saves. */
    void recordFailedInstaller (const juce::String& relativePath, const std::optional<Sha256Digest>& sha256);
    void recordCompletedInstaller (const juce::String& relativePath, const std::optional<Sha256Digest>& sha256);

    /** Forgets the file below the content folder, and saves in any case. */
    void removeFile (const juce::File& file);

    /** The entries as last loaded, reconciled, recorded or saved. */
    const Files& getFiles() const noexcept { return files; }

    /** The preferences whose content folder and bundle identifier the manifest uses. */
    const ProductPreferences& getPreferences() const noexcept { return preferences; }

private:
    /** Stores the entry under its path when that is plain, then saves. */
    void store (Entry entry);
    /** The file's path relative to the content folder. */
    juce::String relativePathOf (const juce::File& file) const;

    const ProductPreferences preferences;
    const juce::File contentFolder;
    Files files;
    /** What the file held when last read or written: what tells this object's
        own changes from those other objects saved. */
    Files saved;
};

/** The status's name as the file holds it ("content" ...). */
const char* toString (ArtifactManifest::Status status);
} // namespace tolvin
