/*
 * Binds a folder setting to a tree node's path and search flag and answers through its status.
 * applyProperties() reads both into members and names tryFolder() as the action for the path; that
 * hands them to the setter, writes the result's name and starts or stops the timer that clears it.
 * The two free functions at the end have the signatures of such a getter and setter and work on
 * the global preferences.
 */
#include "app/install_location_setting.h"

#include "app/preferences.h"
#include "foundation/identifiers.h"
#include "foundation/vesk_identifiers.h"

#include <utility>

namespace tolvin
{
namespace
{
    /** The folder a path names; a relative path names none, as it would lead wherever the program was started. */
    juce::File folderNamed (const juce::String& path)
    {
        // An empty path is not absolute either, so it also becomes the empty juce::File, which
        // setDefaultContentFolder() answers with errorDoesNotExist.
        return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
    }
} // namespace

InstallLocationSettingController::InstallLocationSettingController (const DataTree& node, Getter getter, Setter setter,
                                                                    std::unique_ptr<OneShotTimer> timer)
    : getFolder (std::move (getter)), setFolder (std::move (setter)), successTimer (std::move (timer)),
      properties (node, *this)
{
    showFolder (getFolder());
}

void InstallLocationSettingController::showFolder (const juce::File& folder)
{
    // Not through the group: showing the folder in force is no attempt to change it.
    value = folder.getFullPathName();
    properties.setProperty (ids::value, value);
}

void InstallLocationSettingController::applyProperties()
{
    using Group = PropGroup<InstallLocationSettingController>;
    static const bool choosesNewFolder = false;
    static const Group::Prop<bool> findingProp { veskIds::isFindingExistingContent, &choosesNewFolder };

    // Asked anew on each call, since a setter may have changed the folder. The property gets the
    // address of this local, which lives until both apply() calls have returned.
    const auto folderInForce = getFolder().getFullPathName();
    const Group::Prop<juce::String> valueProp { ids::value, &folderInForce,
                                                [] (InstallLocationSettingController& c) { c.tryFolder(); } };

    properties.apply (value, valueProp);
    properties.apply (isFindingExistingContent, findingProp);
}

void InstallLocationSettingController::tryFolder()
{
    const auto result = setFolder (folderNamed (value), isFindingExistingContent);
    writeStatus (toString (result));

    if (result != ContentFolderResult::success)
    {
        // Otherwise the timer of an earlier success could still fire and wipe out this error.
        successTimer->stop();
        return;
    }

    successTimer->start (successShownMilliseconds, [this] { writeStatus ({}); });
    if (onChanged)
        onChanged();
}

void InstallLocationSettingController::writeStatus (const juce::String& text)
{
    properties.setProperty (veskIds::status, text);
}

juce::File getDefaultContentFolder()
{
    return GlobalPreferences().getDefaultContentDirectory();
}

ContentFolderResult setDefaultContentFolder (const juce::File& folder, bool)
{
    // isDirectory() is false for a missing path and for a plain file alike, so exists() tells them
    // apart: a path to a document gives errorNotADirectory.
    if (! folder.isDirectory())
        return folder.getFullPathName().isEmpty() || ! folder.exists() ? ContentFolderResult::errorDoesNotExist
                                                                       : ContentFolderResult::errorNotADirectory;
    if (! folder.hasWriteAccess())
        return ContentFolderResult::errorWriteProtected;

    GlobalPreferences preferences;
    preferences.setDefaultContentDirectory (folder);
    preferences.save();
    return ContentFolderResult::success;
}
} // namespace tolvin
