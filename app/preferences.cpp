/*
 * Reads one global JSON settings file and, for a product, a machine-wide and a per-user one, and
 * turns their keys into folders and an installed flag. Loading goes through adoptLoadedDocument,
 * which leaves an object behind whatever the file held, so the getters can look up a key and fall
 * back to a default. A product's edits are made on a Modifier's copies and reach the preferences
 * and the disk in commit. One preferences lock covers the reads and writes; the getters take no
 * lock and answer from the documents in memory.
 */
#include "app/preferences.h"

#include "foundation/file_helpers.h"
#include "foundation/json_file.h"
#include "foundation/known_folders.h"
#include "foundation/logging.h"
#include "foundation/named_lock.h"

#include <utility>

namespace tolvin
{
namespace
{
    constexpr const char* globalFileName = "global.json";
    constexpr const char* appsFolderName = "apps";
    constexpr const char* artifactsFolderName = "artifacts";

    constexpr const char* globalName = "GlobalPreferences";
    constexpr const char* commonName = "ProductPreferences (common)";
    constexpr const char* userName = "ProductPreferences (user)";

    constexpr const char* defaultContentDirectoryKey = "default_content_directory";
    constexpr const char* contentDirectoryKey = "content_directory";
    constexpr const char* userDirectoryKey = "user_directory";
    constexpr const char* versionKey = "version";
    constexpr const char* tierKey = "tier";
    constexpr const char* betaKey = "beta";

    /** "{name}: {qualifier} …", or "{name}: …" without a qualifier. */
    std::string subject (const char* name, const juce::String& qualifier)
    {
        // The colon belongs to the subject, so callers add just a space: "GlobalPreferences:
        // doesn't exist", but "ProductPreferences (user): BUNDLE doesn't exist".
        return qualifier.isEmpty() ? fmt::format ("{}:", name) : fmt::format ("{}: {}", name, qualifier);
    }

    /** Takes what the reader gave into target, which ends as an object: the
        document, else {} with the reason logged. A document that is not an
        object counts as read, so nothing rewrites the file on its account. */
    bool adoptLoadedDocument (nlohmann::json& target, JsonOrError result, const juce::File& file, const char* name,
                              const juce::String& qualifier, bool quiet)
    {
        auto& log = getGeneralLogger();
        if (auto* document = std::get_if<nlohmann::json> (&result))
        {
            if (document->is_object())
            {
                target = std::move (*document);
                return true;
            }
            log.warn (fmt::format ("{} isn't an object, read as empty", subject (name, qualifier)));
            target = nlohmann::json::object();
            return true;
        }

        target = nlohmann::json::object();
        const auto& error = std::get<juce::String> (result);
        // An empty path counts as a missing file. Quiet silences that case alone: a file that is
        // there but did not load is logged as an error even then.
        if (file.getFullPathName().isNotEmpty() && file.exists())
            log.error (fmt::format ("{} couldn't load: {}", subject (name, qualifier), error));
        else if (! quiet)
            log.info (fmt::format ("{} doesn't exist", subject (name, qualifier)));
        return false;
    }

    /** The folder a key of the document names, else the default. Only an
        absolute path (or the empty text, which gives the empty path) names a
        folder: a relative one would lead wherever the program was started. */
    juce::File folderIn (const nlohmann::json& document, const char* key, const juce::File& fallback)
    {
        if (! document.is_object())
            return fallback;
        const auto found = document.find (key);
        // A value of the wrong type is treated like a missing key, so a number or null here gives
        // the default folder and not an exception from get_ref.
        if (found == document.end() || ! found->is_string())
            return fallback;
        const auto text = juce::String::fromUTF8 (found->get_ref<const std::string&>().c_str());
        if (text.isEmpty())
            return {};
        return juce::File::isAbsolutePath (text) ? juce::File (text) : fallback;
    }

    juce::File productFolderUnder (const juce::File& base, const juce::String& company, const juce::String& name)
    {
        // Company and product each become one path component, giving base/COMPANY/PRODUCT, so a
        // separator in a name must not add a level of its own.
        return childOfFolder (childOfFolder (base, safePathComponent (company)), safePathComponent (name));
    }

    juce::File fileOf (const juce::File& root, const char* folder, const juce::String& bundleId,
                       const juce::String& extension)
    {
        // The extension is added after the identifier is made safe, so it reaches the file name
        // unchanged.
        return childOfFolder (childOfFolder (root, folder), safePathComponent (bundleId) + extension);
    }

    /** The document, made an object first when it is not one (a document that
        is not an object reads as empty), so that setting a key cannot fail. */
    nlohmann::json& asObject (nlohmann::json& document)
    {
        if (! document.is_object())
            document = nlohmann::json::object();
        // Returns the same document, not a copy, so asObject (common)[key] = value edits the
        // caller's object in place.
        return document;
    }

    /** Whether the file cannot be written where it lies: its folder, or else the file itself. */
    bool lacksWriteAccess (const juce::File& file)
    {
        // The folder is asked first: an existing folder without write access is enough, even when
        // the file itself could be written. A folder or file that does not exist yet is not
        // reported.
        const auto folder = file.getParentDirectory();
        if (file.getFullPathName().isNotEmpty() && folder.exists() && ! folder.hasWriteAccess())
            return true;
        return file.getFullPathName().isNotEmpty() && file.exists() && ! file.hasWriteAccess();
    }
} // namespace

GlobalPreferences::GlobalPreferences() : file (childOfFolder (getUserAppDataDirectory(), globalFileName))
{
    // Starts out as an error, so a lock that is not taken follows the same path below as a file
    // that could not be read.
    JsonOrError loaded = juce::String (lockNotTakenMessage);
    if (const NamedLock::ScopedEntry entry (getPreferencesLock()); entry.isEntered())
        loaded = readJsonFile (file);

    // True also covers JSON that is not an object, so such a file is not replaced. On false the
    // document is already {}, which is what save then writes. The entry above ended with its if
    // statement, so save takes the lock afresh.
    if (adoptLoadedDocument (document, std::move (loaded), file, globalName, {}, false))
        return;

    if (save())
        getGeneralLogger().info ("GlobalPreferences: created a new file");
    else
        getGeneralLogger().error ("GlobalPreferences: couldn't create new!");
}

bool GlobalPreferences::save()
{
    const NamedLock::ScopedEntry entry (getPreferencesLock());
    // Without the lock the right-hand side is not evaluated, so the file is not touched.
    return entry.isEntered() && writeJsonFile (file, document).wasOk();
}

juce::File GlobalPreferences::getDefaultContentDirectory() const
{
    return folderIn (document, defaultContentDirectoryKey, getCommonDocumentsDirectory());
}

void GlobalPreferences::setDefaultContentDirectory (const juce::File& folder)
{
    // Setting a key needs an object or null and throws on other JSON types. The constructor leaves
    // an object, and code that edits the public document must keep it one.
    document[defaultContentDirectoryKey] = folder.getFullPathName().toStdString();
}

ProductPreferences::ProductPreferences (juce::String productName, juce::String companyName, juce::String bundle)
    : ProductPreferences (std::move (productName), std::move (companyName), std::move (bundle), false)
{
}

ProductPreferences ProductPreferences::open (juce::String productName, juce::String companyName, juce::String bundle)
{
    return { std::move (productName), std::move (companyName), std::move (bundle), true };
}

ProductPreferences::ProductPreferences (juce::String productName, juce::String companyName, juce::String bundle,
                                        bool quiet)
    : name (std::move (productName)), company (std::move (companyName)), bundleId (std::move (bundle))
{
    // Checked before the load, so the access errors come first in the log. They do not stop the
    // load: a file that cannot be written may still be readable.
    if (lacksWriteAccess (getCommonFile()))
        getGeneralLogger().error (fmt::format ("{}: no write access: {}", commonName, bundleId));
    if (lacksWriteAccess (getUserFile()))
        getGeneralLogger().error (fmt::format ("{}: no write access: {}", userName, bundleId));

    reload (quiet);
}

bool ProductPreferences::reload (bool quiet)
{
    // One entry spans both files, so another process that keeps to the lock cannot write between
    // the two reads.
    const NamedLock::ScopedEntry entry (getPreferencesLock());
    return entry.isEntered() && reloadWhileLocked (quiet);
}

bool ProductPreferences::reloadWhileLocked (bool quiet)
{
    const auto commonFile = getCommonFile();
    const auto userFile = getUserFile();
    auto commonLoaded = readJsonFile (commonFile);
    auto userLoaded = readJsonFile (userFile);
    // Both results are stored before they are combined. Joining the calls with && would skip the
    // user file whenever the common one failed, leaving its old document in place.
    const bool commonAdopted =
        adoptLoadedDocument (common, std::move (commonLoaded), commonFile, commonName, bundleId, quiet);
    const bool userAdopted = adoptLoadedDocument (user, std::move (userLoaded), userFile, userName, bundleId, quiet);
    return commonAdopted && userAdopted;
}

bool ProductPreferences::isInstalled() const
{
    if (! common.is_object())
        return false;
    const auto version = common.find (versionKey);
    // The type is tested before get_ref, which throws on a mismatch. "version": "1.2" counts as
    // installed, while "version": "" and "version": 1 do not.
    return version != common.end() && version->is_string() && ! version->get_ref<const std::string&>().empty();
}

bool ProductPreferences::recordsContentDirectory() const
{
    // Looks at the key alone, so a null or relative value counts as recorded although
    // getContentDirectory answers it with the default folder.
    return common.is_object() && common.contains (contentDirectoryKey);
}

juce::File ProductPreferences::getContentDirectory() const
{
    return folderIn (common, contentDirectoryKey, productFolderUnder (getCommonDocumentsDirectory(), company, name));
}

juce::File ProductPreferences::getUserDirectory() const
{
    return folderIn (user, userDirectoryKey, productFolderUnder (getUserMusicDirectory(), company, name));
}

juce::File ProductPreferences::getCommonFile() const
{
    return fileOf (getCommonAppDataDirectory(), appsFolderName, bundleId, ".json");
}

juce::File ProductPreferences::getUserFile() const
{
    return fileOf (getUserAppDataDirectory(), appsFolderName, bundleId, ".json");
}

juce::File ProductPreferences::getArtifactsManifestFile() const
{
    return fileOf (getCommonAppDataDirectory(), artifactsFolderName, bundleId, ".json");
}

juce::File ProductPreferences::getArtifactsFolder() const
{
    // With no extension this is the folder beside the manifest: artifacts/BUNDLE next to
    // artifacts/BUNDLE.json.
    return fileOf (getCommonAppDataDirectory(), artifactsFolderName, bundleId, {});
}

// The documents are copied here, so the preferences show none of the edits until commit. The
// preferences are held by reference and must outlive the modifier.
ProductPreferences::Modifier::Modifier (ProductPreferences& preferencesToEdit)
    : preferences (preferencesToEdit), common (preferencesToEdit.common), user (preferencesToEdit.user)
{
}

void ProductPreferences::Modifier::setVersion (const juce::String& version)
{
    asObject (common)[versionKey] = version.toStdString();
}

void ProductPreferences::Modifier::setTier (cloud::Tier tier)
{
    asObject (common)[tierKey] = cloud::toString (tier).toStdString();
    // Must follow the line above: erasing by key throws on a document that is not an object, and
    // asObject has just made sure of one.
    common.erase (betaKey);
}

void ProductPreferences::Modifier::setContentDirectory (const juce::File& folder)
{
    asObject (common)[contentDirectoryKey] = folder.getFullPathName().toStdString();
}

void ProductPreferences::Modifier::clearContentDirectory()
{
    // A document that is not an object has no key to remove and is left alone, so clearing does
    // not by itself turn it into a change for commit to write.
    if (common.is_object())
        common.erase (contentDirectoryKey);
}

bool ProductPreferences::Modifier::commit()
{
    // Compares by value, so setting a key to the value it already had does not count as a change.
    if (user == preferences.user && common == preferences.common)
        return true;

    const NamedLock::ScopedEntry entry (getPreferencesLock());
    if (! entry.isEntered())
        return false;

    // Copies, not moves: committing the same modifier again then finds nothing changed.
    preferences.user = user;
    preferences.common = common;
    // Both files are written even when just one copy differs.
    return writeJsonFile (preferences.getUserFile(), preferences.user).wasOk()
           && writeJsonFile (preferences.getCommonFile(), preferences.common).wasOk();
}
} // namespace tolvin
