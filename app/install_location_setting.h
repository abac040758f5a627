#pragma once

#include "app/one_shot_timer.h"
#include "app/products_broadcaster.h"
#include "foundation/data_tree.h"
#include "foundation/unique_function.h"
#include "gui/prop_group.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace tolvin
{
/** Shows and changes one folder setting through a tree node: the script
    writes a path into "value", the controller hands it to the setter and
    writes the result's name ("success", "errorDoesNotExist" ...) into
    "status"; "isFindingExistingContent" goes to the setter with it. A
    "success" is cleared 5 s later; an error name stays until the next
    attempt. A rejected path stays in "value" and leaves the folder in force
    as it was. What the folder is and where it is kept is the getter's and
    setter's business. Message thread only. */
class InstallLocationSettingController
{
public:
    /** The folder in force. */
    using Getter = UniqueFunction<juce::File()>;
    /** Tries to make the folder the one in force, looking for content already there when findExisting is set. */
    using Setter = UniqueFunction<ContentFolderResult (const juce::File& folder, bool findExisting)>;

    /** How long "success" stays in "status". */
    static constexpr int successShownMilliseconds = 5000;

    /** Binds to the node and writes the getter's folder into "value",
        whatever the script had put there; the timer clears "success". */
    InstallLocationSettingController (const DataTree& node, Getter getter, Setter setter,
                                      std::unique_ptr<OneShotTimer> timer = makeMessageThreadTimer());

    /** Shows the folder in "value" without trying it: for an owner whose folder
        in force changed by other means. */
    void showFolder (const juce::File& folder);

    /** Called after each successful change; empty until the owner sets it. */
    UniqueFunction<void()> onChanged;

    InstallLocationSettingController (const InstallLocationSettingController&) = delete;
    InstallLocationSettingController& operator= (const InstallLocationSettingController&) = delete;

private:
    friend class PropGroup<InstallLocationSettingController>;

    void applyProperties();
    void tryFolder();
    void writeStatus (const juce::String& text);

    Getter getFolder;
    Setter setFolder;
    std::unique_ptr<OneShotTimer> successTimer;

    // The members of the node's properties; the group's first read gives them their values.
    juce::String value;
    bool isFindingExistingContent = false;

    PropGroup<InstallLocationSettingController> properties;
};

/** The default content folder of this user's global preferences: the recorded
    one, else the shared documents folder. */
juce::File getDefaultContentFolder();

/** Records the folder as this user's default content folder when it is an
    existing folder the user may write: errorDoesNotExist for an empty path or
    one where nothing exists, errorNotADirectory where something else does,
    errorWriteProtected for a folder JUCE finds read-only, else success
    (whether the preferences could be saved is not told). findExisting plays
    no part: new products only get their folders below it. */
ContentFolderResult setDefaultContentFolder (const juce::File& folder, bool findExisting);
} // namespace tolvin
