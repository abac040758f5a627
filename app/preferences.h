#pragma once

#include "app/cloud_records.h"

#include <juce_core/juce_core.h>
#include <nlohmann/json.hpp>

namespace tolvin
{
// The settings and the record of installed products, kept as small JSON files
// (objects written compactly with sorted keys, always whole, so keys this
// program does not know survive). Every read and write of them holds the
// preferences lock, which excludes the other processes of every user. The
// objects are snapshots of the files taken when they were read; message thread.

/** The per-user "global.json": the folder new products get their content folder under. */
class GlobalPreferences
{
public:
    /** Reads the file; a missing or damaged file (not JSON, unreadable) is
        written anew holding {}. A file holding JSON that is not an object
        stays as it is and reads as {}. */
    GlobalPreferences();

    /** Writes document to the file under the lock; false when the lock
        cannot be taken or the write fails. */
    bool save();

    /** The folder in "default_content_directory", else the shared documents folder. */
    juce::File getDefaultContentDirectory() const;
    /** Puts the folder's full path into "default_content_directory"; save writes it. */
    void setDefaultContentDirectory (const juce::File& folder);

    /** The per-user folder's "global.json"; empty when that folder is. */
    const juce::File file;
    /** The file's contents, an object; its users edit it and call save. */
    nlohmann::json document;
};

/** A product's preferences: a common (machine-wide) file with the installed
    version, tier and content folder, and a user file with the user-files
    folder, both named after the bundle identifier. */
class ProductPreferences
{
public:
    /** Reads both files, logging the missing ones; logs, first, each file or
        folder that cannot be written. */
    ProductPreferences (juce::String name, juce::String company, juce::String bundleId);

    /** The same without a word about missing files: for products that may never have been installed. */
    static ProductPreferences open (juce::String name, juce::String company, juce::String bundleId);

    /** Reads both files again under the lock. False when the lock cannot be
        taken (the documents then stay) or either file did not load (it reads
        as {}); quiet leaves missing files unlogged. */
    bool reload (bool quiet);

    /** reload for a caller that holds the preferences lock. */
    bool reloadWhileLocked (bool quiet);

    /** Whether the common "version" is a non-empty string. */
    bool isInstalled() const;

    /** Whether the common document records a "content_directory", of whatever type. */
    bool recordsContentDirectory() const;

    /** The folder in the common "content_directory", else the shared documents
        folder, then the company, then the product. */
    juce::File getContentDirectory() const;

    /** The folder in the user "user_directory", else the user's music folder,
        then the company, then the product. */
    juce::File getUserDirectory() const;

    /** The machine-wide "apps" folder's BUNDLE.json. */
    juce::File getCommonFile() const;
    /** The per-user "apps" folder's BUNDLE.json. */
    juce::File getUserFile() const;
    /** The machine-wide "artifacts" folder's BUNDLE.json. */
    juce::File getArtifactsManifestFile() const;
    /** The machine-wide "artifacts" folder's BUNDLE. */
    juce::File getArtifactsFolder() const;

    /** Edits copies of both documents and writes them back in one commit. */
    class Modifier
    {
    public:
        explicit Modifier (ProductPreferences& preferencesToEdit);

        /** Sets the common "version". */
        void setVersion (const juce::String& version);
        /** Sets the common "tier" to the tier's text ("" for unknown) and removes the older "beta". */
        void setTier (cloud::Tier tier);
        /** Sets the common "content_directory" to the folder's full path. */
        void setContentDirectory (const juce::File& folder);
        /** Removes the common "content_directory", so the default folder counts again. */
        void clearContentDirectory();

        /** Takes both copies into the preferences and writes them, the user
            file first and the common file only when that succeeded. Returns
            true at once, taking no lock and writing nothing, when neither copy
            differs from the preferences; false when the lock cannot be taken
            (nothing changes) or a write failed (the preferences already hold
            the copies). */
        bool commit();

        ProductPreferences& preferences;
        /** Copy of the common document. */
        nlohmann::json common;
        /** Copy of the user document. */
        nlohmann::json user;
    };

    juce::String name;
    juce::String company;
    /** Names the product's files; used in paths only through safePathComponent. */
    juce::String bundleId;
    /** The common file's document: an object. */
    nlohmann::json common = nlohmann::json::object();
    /** The user file's document: an object. */
    nlohmann::json user = nlohmann::json::object();

private:
    ProductPreferences (juce::String name, juce::String company, juce::String bundleId, bool quiet);
};
} // namespace tolvin
