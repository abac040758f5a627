/*
 * Keeps a map of file records in step with a JSON file that several objects may write, and with
 * the content folder on disk. Loading fills both files and saved; the record and remove methods
 * change files alone, and save works out the difference between the two and applies it to a fresh
 * read of the JSON file. A lock file covers each read-merge-write cycle. refresh compares the map
 * with a scan of the folder and computes a new digest only where size or date no longer match.
 */
#include "app/artifact_manifest.h"

#include "app/plain_relative_path.h"
#include "foundation/file_helpers.h"
#include "foundation/json_file.h"
#include "foundation/known_folders.h"
#include "foundation/logging.h"
#include "foundation/platform_lock_file.h"
#include "foundation/sha256_hex.h"

#include <nlohmann/json.hpp>

#include <array>
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvin
{
namespace
{
    using json = nlohmann::json;
    using Status = ArtifactManifest::Status;
    using Entry = ArtifactManifest::Entry;
    using Files = ArtifactManifest::Files;

    /** How long a load or save waits while another object changes the file. */
    constexpr std::chrono::milliseconds lockLimit { 10'000 };

    /** The names of the statuses, in the order of their values. */
    constexpr std::array<const char*, 7> statusNames { "content",         "unwanted",           "missing",
                                                       "failedInstaller", "completedInstaller", "downloadFragment",
                                                       "downloadTarget" };

    /** What a manifest file gave. */
    struct ReadFiles
    {
        Files files;
        /** The JSON library's text of a fault in the file's structure, when reading stopped at one. */
        std::optional<std::string> fault;
        /** The paths of entries dropped for not being plain relative paths. */
        std::vector<std::string> unsafePaths;
    };

    // Throws the same exception type as the JSON library's own accessors, so that readFiles
    // handles both in one catch.
    [[noreturn]] void refuseType (const json& value, const char* wanted)
    {
        throw json::type_error::create (302, std::string ("type must be ") + wanted + ", but is " + value.type_name(),
                                        &value);
    }

    std::uint64_t readSize (const json& value)
    {
        // Checked explicitly because the library's get would convert other numbers without
        // complaint: -1 would wrap to a huge size and 1.5 would become 1.
        if (! value.is_number_unsigned())
            refuseType (value, "an unsigned integer");
        return value.get<std::uint64_t>();
    }

    /** Milliseconds, or an older file's ISO 8601 text. */
    std::int64_t readDate (const json& value)
    {
        if (value.is_number_integer())
            return value.get<std::int64_t>();
        if (! value.is_string())
            refuseType (value, "an integer or a string");
        // Text that cannot be parsed gives JUCE's zero time, hence 0, the value for an unknown
        // date. "1970-01-01T00:00:01Z" gives 1000.
        const auto& text = value.get_ref<const std::string&>();
        return juce::Time::fromISO8601 (juce::String::fromUTF8 (text.data(), static_cast<int> (text.size())))
            .toMilliseconds();
    }

    /** The older flags win over "status", which they came before. */
    Status readStatus (const json& value)
    {
        if (value.value ("isCompletedInstaller", false))
            return Status::completedInstaller;
        if (value.value ("isPartialFile", false))
            return Status::downloadTarget;

        // A status that is absent or not in the list counts as content, while one that is not a
        // string throws and ends the reading.
        const auto status = value.find ("status");
        if (status == value.end())
            return Status::content;
        const auto text = status->get<std::string>();
        // The index found is cast straight to the enum, so statusNames must keep the enum's order:
        // "missing" sits at index 2, the value of Status::missing.
        for (std::size_t index = 0; index < statusNames.size(); ++index)
            if (text == statusNames[index])
                return static_cast<Status> (index);
        return Status::content;
    }

    /** Throws the JSON library's errors for a required key missing or a value of the wrong type. */
    Entry readEntry (const json& value)
    {
        Entry entry;
        const auto path = value.at ("relativePath").get<std::string>();
        entry.relativePath = juce::String::fromUTF8 (path.data(), static_cast<int> (path.size()));
        entry.size = readSize (value.at ("size"));
        entry.modificationDate = readDate (value.at ("modificationDate"));
        // A text that is not a whole digest leaves the hash unknown, so the file is fetched again.
        if (const auto hash = value.find ("hash"); hash != value.end())
            entry.hash = sha256FromHexText (hash->get<std::string>());
        entry.status = readStatus (value);
        return entry;
    }

    // Reads entries until the end or the first structural fault, and keeps those gathered before
    // it. It takes no lock itself; load and save both take one before calling it.
    ReadFiles readFiles (const juce::File& file)
    {
        ReadFiles read;
        const auto document = readJsonFile (file);
        // A missing file or one that is not JSON returns without a fault, so load neither reports
        // nor deletes it.
        if (! std::holds_alternative<json> (document))
            return read;

        try
        {
            const auto& entries = std::get<json> (document).at ("files");
            // Iterating over null would yield nothing and pass for an empty manifest, so other
            // types are refused here. In both accepted forms the entry's own relativePath becomes
            // the key, not the name it is stored under.
            if (! entries.is_object() && ! entries.is_array())
                refuseType (entries, "an object or an array");

            for (const auto& value : entries)
            {
                auto entry = readEntry (value);
                // Compared with the text as stored, so that no decoding can
                // turn a refused path into an accepted one.
                const auto& stored = value.at ("relativePath").get_ref<const std::string&>();
                // A refused path drops just this entry and reading goes on, unlike a structural
                // fault. For accepted paths emplace leaves an existing key alone, so the first
                // duplicate stays.
                if (! isPlainRelativePath (std::string_view (stored)) || entry.relativePath.toStdString() != stored)
                    read.unsafePaths.push_back (stored);
                else
                    read.files.emplace (entry.relativePath, std::move (entry));
            }
        }
        catch (const json::exception& error)
        {
            read.fault = error.what();
        }
        return read;
    }

    json toJson (const Files& files)
    {
        // Starts as an explicit object because a default json value is null, which readFiles would
        // refuse when an empty manifest is read back.
        json entries = json::object();
        for (const auto& [key, entry] : files)
        {
            json object = { { "modificationDate", entry.modificationDate },
                            { "relativePath", entry.relativePath.toStdString() },
                            { "size", entry.size },
                            { "status", toString (entry.status) } };
            // Without a digest the key is left out, and readEntry turns its absence back into an
            // empty optional.
            if (entry.hash)
                object["hash"] = toHexText (*entry.hash).toStdString();
            entries[key.toStdString()] = std::move (object);
        }
        return json { { "files", std::move (entries) } };
    }

    /** The lock of the manifest file, a lock file beside it: every save
        replaces the manifest by a rename, so a lock on the manifest itself
        would not exclude an object that opened the new file meanwhile. */
    LockFileHold lockManifest (const juce::File& manifest, std::error_code& error)
    {
        // For "x.json" the lock file is "x.json.lock" in the same folder. The wait ends after
        // lockLimit, so callers have to ask the hold whether it was obtained.
        return takeLockFile (manifest.getSiblingFile (manifest.getFileName() + ".lock"), lockLimit, error);
    }

    std::int64_t modificationDateOf (const juce::File& file)
    {
        std::error_code error;
        const auto time = std::filesystem::last_write_time (file.getFullPathName().toStdString(), error);
        if (error)
            return 0;
        // Converts to the system clock's epoch and rounds down to whole milliseconds, so 1.2349 s
        // gives 1234. refresh compares these values exactly, so a different rounding would make
        // unchanged files look modified.
        return std::chrono::floor<std::chrono::milliseconds> (std::chrono::file_clock::to_sys (time))
            .time_since_epoch()
            .count();
    }

    /** A text as a log line may show it: quoted, with control characters escaped. */
    std::string quoted (const std::string& text)
    {
        // The replace handler substitutes invalid UTF-8, where the default one would throw in the
        // middle of logging. A line break comes out as \n, which keeps the message on one line.
        return json (text).dump (-1, ' ', false, json::error_handler_t::replace);
    }
} // namespace

const char* toString (ArtifactManifest::Status status)
{
    // A negative value turns into a very large index, so one comparison catches both ends of the
    // range and yields "content".
    const auto index = static_cast<std::size_t> (status);
    return index < statusNames.size() ? statusNames[index] : statusNames[0];
}

// contentFolder is initialised from the preferences member, not from the moved-from parameter,
// which relies on preferences being declared first.
ArtifactManifest::ArtifactManifest (ProductPreferences productPreferences)
    : preferences (std::move (productPreferences)), contentFolder (preferences.getContentDirectory())
{
    load();
}

void ArtifactManifest::load()
{
    const auto file = preferences.getArtifactsManifestFile();
    // Held so that a malformed file is never deleted just after another object
    // replaced it with a sound one.
    std::error_code error;
    const auto hold = lockManifest (file, error);
    auto read = readFiles (file);

    for (const auto& path : read.unsafePaths)
        log (LoggerId::general, logWarn, "Artifacts: dropped an entry with an unsafe path: {}", quoted (path));

    // Taken before the fault is handled: entries equal to this copy count as unchanged in the next
    // save.
    saved = read.files;
    if (read.fault)
    {
        log (LoggerId::general, logErr, "Artifacts: database read error: {}", *read.fault);
        // Deletes only under the lock. With the file gone the baseline is emptied too, so the next
        // save treats the surviving entries as this object's changes and writes them back. If the
        // lock or the deletion fails, the baseline keeps what was read.
        if (hold.holds() && file.deleteFile())
            saved.clear();
    }
    files = std::move (read.files);
}

bool ArtifactManifest::save()
{
    const auto file = preferences.getArtifactsManifestFile();
    // Preset for the case where the folder cannot be made and lockManifest, which would set the
    // error, is not called.
    std::error_code error = std::make_error_code (std::errc::no_such_file_or_directory);
    LockFileHold hold;
    // Another object may make the folder at the same moment, failing our mkdir.
    const auto folder = file.getParentDirectory();
    if (createDirectoryRecursively (folder).wasOk() || folder.isDirectory())
        hold = lockManifest (file, error);
    if (! hold.holds())
    {
        log (LoggerId::general, logWarn, "Artifacts: saving failed: {}", error.message());
        return false;
    }

    // This object's changes since the file was last read or written, applied
    // to what the file holds now.
    auto merged = readFiles (file).files;
    // If this object changed A while another added B, the fresh read holds the old A and B, and
    // only A is overwritten. When both changed the same key, this object's version wins.
    for (const auto& [key, entry] : files)
        if (const auto before = saved.find (key); before == saved.end() || before->second != entry)
            merged.insert_or_assign (key, entry);
    // Only keys known from the last read or write and since removed here are erased. A key found
    // in the file alone belongs to another object and stays.
    for (const auto& [key, entry] : saved)
        if (! files.contains (key))
            merged.erase (key);

    const auto written = writeJsonFile (file, toJson (merged));
    // On failure files and saved both keep their values, so the next save finds the same
    // differences again.
    if (written.failed())
    {
        log (LoggerId::general, logWarn, "Artifacts: saving failed: {}", written.getErrorMessage());
        return false;
    }
    // Adopts the merged map, which brings other objects' records into memory. Both maps are equal
    // afterwards, so no change is pending.
    files = merged;
    saved = std::move (merged);
    return true;
}

ArtifactManifest::Files ArtifactManifest::scanContentDirectory() const
{
    Files scanned;
    forEachVisibleEntry (contentFolder,
                         [&] (const VisibleEntry& found)
                         {
                             // Folders and other entries are passed over; an empty folder leaves
                             // no trace in the result.
                             if (found.isRegularFile)
                             {
                                 const auto path = relativePathOf (found.file);
                                 scanned.emplace (path, Entry { path, modificationDateOf (found.file),
                                                                static_cast<std::uint64_t> (found.file.getSize()),
                                                                std::nullopt, Status::content });
                             }
                             return true;
                         });
    return scanned;
}

// Works in two passes: first the files on disk, matched with their records, then the records
// without a file on disk.
ArtifactManifest::Files ArtifactManifest::refresh()
{
    Files result;
    bool rehashed = false;
    for (auto& [key, entry] : scanContentDirectory())
    {
        // Also the empty path, and a name with a backslash, which no release names.
        if (! isPlainRelativePath (key))
            continue;

        if (const auto stored = files.find (key); stored != files.end())
        {
            const auto& before = stored->second;
            // Statuses other than missing carry over, so an interrupted download whose file is
            // found stays a downloadTarget.
            entry.status = before.status == Status::missing ? Status::content : before.status;
            // Equal size and date stand in for equal contents and spare reading the file. A record
            // without a digest goes through neither branch and stays without one.
            if (before.hash && entry.size == before.size && entry.modificationDate == before.modificationDate)
            {
                entry.hash = before.hash;
            }
            else if (before.hash)
            {
                log (LoggerId::cloud, logWarn, "Artifacts: recomputing hash for: {} ({} vs {})", key,
                     entry.modificationDate, before.modificationDate);
                // Both logs are written out before the digest is computed, which can take long for
                // a large file.
                getGeneralLogger().flush();
                getCloudLogger().flush();
                entry.hash = sha256OfFile (childOfFolder (contentFolder, key));
                rehashed = true;
            }
        }
        else
        {
            // For example "a/b.wav.tmp" becomes a downloadFragment and "a/b.wav" unwanted. The
            // result replaces files below, so the next refresh finds a record and carries this
            // status over.
            entry.status = key.endsWith (".tmp") ? Status::downloadFragment : Status::unwanted;
        }
        result.emplace (key, std::move (entry));
    }

    for (const auto& [key, entry] : files)
    {
        if (result.contains (key))
            continue;
        auto kept = entry;
        // Only content turns into missing; installers and interrupted downloads keep their status
        // without a file. Size, date and digest stay, so a file that returns unchanged needs no
        // new hashing.
        if (kept.status == Status::content)
            kept.status = Status::missing;
        result.emplace (key, std::move (kept));
    }

    files = std::move (result);
    // Must come before the return, since a successful save may add other objects' entries to
    // files.
    if (rehashed)
        save();
    return files;
}

bool ArtifactManifest::looksInstalled (const Files& files, const juce::File& folder)
{
    constexpr int enoughMatches = 3;
    // With ten recorded files the third match returns true, while two matches end in 2 == 10,
    // false. With two recorded files both must match, and with none 0 == 0 gives true.
    int considered = 0, matched = 0;
    for (const auto& [key, entry] : files)
    {
        if (entry.status != Status::content && entry.status != Status::missing)
            continue;
        // Counted before the path check, so an entry with a refused path counts as one that does
        // not match.
        ++considered;
        if (! isPlainRelativePath (entry.relativePath))
            continue;
        const auto file = childOfFolder (folder, entry.relativePath);
        // The increment comes last in the condition, so it runs only for a file that exists with
        // the recorded size.
        if (file.existsAsFile() && static_cast<std::uint64_t> (file.getSize()) == entry.size
            && ++matched == enoughMatches)
            return true;
    }
    return matched == considered;
}

bool ArtifactManifest::isObsolete (const Entry& entry, const std::set<juce::String>& wanted)
{
    if (entry.status == Status::unwanted)
        return false;
    constexpr int fragmentSuffixLength = 4; // ".tmp"
    // "a/b.wav.tmp" loses four characters and is kept while "a/b.wav" is wanted. Otherwise the
    // fragment's full name is looked up below like the others.
    if (entry.status == Status::downloadFragment
        && wanted.contains (entry.relativePath.dropLastCharacters (fragmentSuffixLength)))
        return false;
    return ! wanted.contains (entry.relativePath);
}

// The digest is stored even for a missing file. Its recorded size of 0 differs from that of a
// non-empty file appearing later, so refresh then hashes it again.
void ArtifactManifest::recordContentFile (const juce::File& file, const std::optional<Sha256Digest>& sha256)
{
    if (file.existsAsFile())
        store ({ relativePathOf (file), modificationDateOf (file), static_cast<std::uint64_t> (file.getSize()), sha256,
                 Status::content });
    else
        store ({ relativePathOf (file), 0, 0, sha256, Status::missing });
}

// The size recorded is the caller's count of bytes present, not the length of the file on disk.
void ArtifactManifest::recordDownloadTarget (const juce::File& file, const std::optional<Sha256Digest>& sha256,
                                             std::uint64_t bytesPresent)
{
    store ({ relativePathOf (file), modificationDateOf (file), bytesPresent, sha256, Status::downloadTarget });
}

void ArtifactManifest::recordFailedInstaller (const juce::String& relativePath,
                                              const std::optional<Sha256Digest>& sha256)
{
    store ({ relativePath, 0, 0, sha256, Status::failedInstaller });
}

// Uses the same key as recordFailedInstaller, so a later success replaces an earlier failure for
// that path.
void ArtifactManifest::recordCompletedInstaller (const juce::String& relativePath,
                                                 const std::optional<Sha256Digest>& sha256)
{
    store ({ relativePath, 0, 0, sha256, Status::completedInstaller });
}

// The key remains in saved, which is how save knows to erase it from the file as well.
void ArtifactManifest::removeFile (const juce::File& file)
{
    files.erase (relativePathOf (file));
    save();
}

// Recorded entries pass through this check before they become keys. A refused one leaves the map
// as it was, but the save still runs and writes changes left over from an earlier failed one.
void ArtifactManifest::store (Entry entry)
{
    if (isPlainRelativePath (entry.relativePath))
        files.insert_or_assign (entry.relativePath, std::move (entry));
    else
        log (LoggerId::general, logWarn, "Artifacts: not recording an unsafe path: {}",
             quoted (entry.relativePath.toStdString()));
    save();
}

juce::String ArtifactManifest::relativePathOf (const juce::File& file) const
{
    // For a file outside contentFolder JUCE returns a path with ".." or a full path, so refresh
    // and store check the result before using it as a key.
    return file.getRelativePathFrom (contentFolder);
}
} // namespace tolvin
