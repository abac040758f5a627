#include "net/downloads_record.h"

#include "foundation/file_helpers.h"
#include "foundation/json_file.h"
#include "foundation/known_folders.h"
#include "foundation/logging.h"
#include "foundation/platform_lock_file.h"
#include "foundation/sha256_hex.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <functional>

namespace tolvin
{
namespace
{
    using json = nlohmann::json;

    /** How long a change waits for another program's change to the file. */
    constexpr std::chrono::milliseconds lockLimit { 10'000 };

    struct ReadEntries
    {
        std::vector<DownloadEntry> entries;
        bool complete = false; ///< the "files" array was read to its end
    };

    /** Only an absolute path may name a destination: JUCE would resolve a
        relative one against the working folder, where it could match a file. */
    juce::File destinationOf (const std::string& text)
    {
        return text.starts_with ('/')
                   ? juce::File (juce::String::fromUTF8 (text.data(), static_cast<int> (text.size())))
                   : juce::File();
    }

    /** A number truncated towards zero, or a boolean as 0 or 1; absent, 0.
        Throws the JSON library's type error for any other value. */
    std::int64_t readCount (const json& element, const char* key)
    {
        const auto value = element.find (key);
        if (value == element.end())
            return 0;
        if (value->is_boolean())
            return value->get<bool>() ? 1 : 0;
        return value->get<std::int64_t>();
    }

    /** Throws the JSON library's type errors for a value of the wrong type. */
    DownloadEntry readEntry (const json& element)
    {
        DownloadEntry entry;
        entry.path = destinationOf (element.value ("path", std::string()));
        entry.url = CurlUrl (element.value ("url", std::string()));
        entry.lastModified = readCount (element, "lastModified");
        entry.contentLength = readCount (element, "contentLength");
        if (const auto hash = element.find ("hash"); hash != element.end())
            entry.sha256 = sha256FromHexText (hash->get<std::string>());
        return entry;
    }

    json toJson (const DownloadEntry& entry)
    {
        json object = { { "contentLength", entry.contentLength },
                        { "lastModified", entry.lastModified },
                        { "path", entry.path.getFullPathName().toStdString() },
                        { "url", entry.url.toString() } };
        if (entry.sha256)
            object["hash"] = toHexText (*entry.sha256).toStdString();
        return object;
    }

    ReadEntries readRecordFile (const juce::File& file)
    {
        ReadEntries result;
        if (! file.existsAsFile() || file.getSize() == 0)
        {
            result.complete = true;
            return result;
        }

        const auto document = readJsonFile (file);
        if (const auto* failure = std::get_if<juce::String> (&document))
        {
            log (LoggerId::cloud, logWarn, "Download: Loading database failed: {}", failure->toStdString());
            return result;
        }

        const auto& root = std::get<json> (document);
        if (! root.is_object())
            return result;
        const auto files = root.find ("files");
        if (files == root.end() || ! files->is_array())
            return result;

        try
        {
            for (const auto& element : *files)
                result.entries.push_back (readEntry (element));
            result.complete = true;
        }
        catch (const json::exception& error)
        {
            log (LoggerId::cloud, logWarn, "Download: Loading database failed: {}", error.what());
        }
        return result;
    }

    juce::Result writeRecordFile (const juce::File& file, const std::vector<DownloadEntry>& entries)
    {
        json files = json::array();
        for (const auto& entry : entries)
            files.push_back (toJson (entry));
        // The addresses may be presigned: whoever reads them may fetch the files.
        return writeJsonFile (file, json { { "files", std::move (files) } }, FileAccess::ownerOnly);
    }

    /** Exact, since Linux paths have case; an empty path is no destination, not even its own. */
    bool hasPath (const DownloadEntry& entry, const juce::File& path)
    {
        return path != juce::File() && entry.path.getFullPathName() == path.getFullPathName();
    }
} // namespace

bool DownloadEntry::operator== (const DownloadEntry& other) const
{
    return url == other.url && lastModified == other.lastModified
           && path.getFullPathName() == other.path.getFullPathName() && contentLength == other.contentLength
           && sha256 == other.sha256;
}

juce::File DownloadsRecord::getDefaultFile()
{
    return childOfFolder (getCommonAppDataDirectory(), "downloads.json");
}

DownloadsRecord::DownloadsRecord (juce::File recordFile) : file (std::move (recordFile)) {}

bool DownloadsRecord::load()
{
    auto read = readRecordFile (file);
    const std::lock_guard lock (mutex);
    entries = std::move (read.entries);
    return read.complete;
}

std::optional<DownloadEntry> DownloadsRecord::find (const juce::File& destination) const
{
    const std::lock_guard lock (mutex);
    const auto found = std::find_if (entries.begin(), entries.end(),
                                     [&] (const DownloadEntry& entry) { return hasPath (entry, destination); });
    return found != entries.end() ? std::optional (*found) : std::nullopt;
}

std::vector<DownloadEntry> DownloadsRecord::getEntries() const
{
    const std::lock_guard lock (mutex);
    return entries;
}

bool DownloadsRecord::update (const DownloadEntry& entry)
{
    return change (
        [&] (std::vector<DownloadEntry>& current)
        {
            const auto found = std::find_if (current.begin(), current.end(),
                                             [&] (const DownloadEntry& other) { return hasPath (other, entry.path); });
            if (found != current.end())
                *found = entry;
            else
                current.push_back (entry);
        });
}

bool DownloadsRecord::remove (const juce::File& destination)
{
    return change (
        [&] (std::vector<DownloadEntry>& current)
        { std::erase_if (current, [&] (const DownloadEntry& entry) { return hasPath (entry, destination); }); });
}

bool DownloadsRecord::change (const std::function<void (std::vector<DownloadEntry>&)>& apply)
{
    const std::lock_guard lock (mutex);

    // The lock file and not the record itself: every save replaces the record
    // by a rename, so a lock on it would not exclude a program that opened the
    // new file meanwhile.
    std::error_code error = std::make_error_code (std::errc::no_such_file_or_directory);
    LockFileHold hold;
    if (createDirectoryRecursively (file.getParentDirectory()).wasOk())
        hold = takeLockFile (file.getSiblingFile (file.getFileName() + ".lock"), lockLimit, error);

    if (! hold.holds())
    {
        apply (entries);
        log (LoggerId::cloud, logWarn, "Download: Saving database failed: {}", error.message());
        return false;
    }

    entries = readRecordFile (file).entries;
    apply (entries);
    const auto written = writeRecordFile (file, entries);
    if (written.failed())
        log (LoggerId::cloud, logWarn, "Download: Saving database failed: {}", written.getErrorMessage().toStdString());
    return written.wasOk();
}
} // namespace tolvin
