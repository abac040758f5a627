#pragma once

#include "scripting/file_dialog_launcher.h"

#include <vector>

namespace tolvin::test
{
/** While it lives, the file dialogs that FileDialogLauncher opens are recorded
    instead of shown; a test closes one by calling its whenClosed. */
class RecordedDialogs
{
public:
    struct Dialog
    {
        FileDialogLauncher::Request request;
        FileDialogLauncher::FilesChosen whenClosed;
    };

    RecordedDialogs()
        : previous (FileDialogLauncher::replaceChooserOpener (
            [this] (const FileDialogLauncher::Request& request, FileDialogLauncher::FilesChosen whenClosed) {
                opened.push_back ({ request, std::move (whenClosed) });
            }))
    {
    }
    ~RecordedDialogs() { FileDialogLauncher::replaceChooserOpener (std::move (previous)); }

    /** Closes the last dialog with the files (none: cancelled) and lets it go, as
        the system's dialog does once it has answered. */
    void closeLast (const juce::Array<juce::File>& files)
    {
        auto dialog = std::move (opened.back());
        opened.pop_back();
        dialog.whenClosed (files);
    }

    std::vector<Dialog> opened;

private:
    FileDialogLauncher::ChooserOpener previous;
    JUCE_DECLARE_NON_COPYABLE (RecordedDialogs)
};
} // namespace tolvin::test
