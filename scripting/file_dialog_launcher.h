#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

namespace tolvin
{
/** Opens the system's file dialogs asynchronously and hands what the user chose to
    a function object. Owns no state: each dialog keeps itself alive until it
    closes, and its completion then runs on the message thread. Message thread only. */
class FileDialogLauncher
{
public:
    /** Receives the chosen files (never none). */
    using FilesChosen = std::function<void (const juce::Array<juce::File>& files)>;
    /** Receives a chosen file's whole content as text and its full path. */
    using FileLoaded = std::function<void (const juce::String& text, const juce::String& fullPath)>;
    /** Makes the text to save once the user confirmed a file; an empty text saves nothing. */
    using TextMaker = std::function<juce::String()>;

    /** What a dialog is opened with; the flags are juce::FileBrowserComponent's. */
    struct Request
    {
        juce::String title;
        juce::File startFolder;
        juce::String pattern;
        int flags = 0;
    };
    /** Shows a dialog for the request and calls whenClosed once with its results
        (none when it was cancelled). */
    using ChooserOpener = std::function<void (const Request& request, FilesChosen whenClosed)>;

    /** Opens a pick dialog with the flags plus open mode; completion gets the chosen
        files, and a cancelled dialog calls nothing. An empty completion opens nothing. */
    static void launchFilePickDialog (const juce::String& title, const juce::String& startFolder,
                                      const juce::String& pattern, FilesChosen completion, int flags);

    /** Opens a dialog for one existing file; completion (not empty) gets its text
        (empty for a folder; a packed snapshot unpacked, as the save dialog packs
        it) and full path. */
    static void launchLoadDialog (const juce::String& title, const juce::String& startFolder,
                                  const juce::String& pattern, FileLoaded completion);

    /** Opens a save dialog that asks before overwriting; once a name is chosen the
        snapshot writer writes what makeText returns to saveTarget of the choice.
        Failures are logged by the writer. An empty makeText opens nothing. */
    static void launchSaveDialog (const juce::String& title, const juce::String& startFolder,
                                  const juce::String& extension, TextMaker makeText);

    /** Where a save dialog's choice is written: its name without its extension, then
        a dot and extension with its leading dots removed, in the chosen folder. Nothing
        when the name is empty (a cancelled dialog) or the folder does not exist. */
    static std::optional<juce::File> saveTarget (const juce::File& chosen, const juce::String& extension);

    /** Replaces how dialogs are shown (the framework's native chooser unless set);
        an empty opener restores it. Returns the opener it replaced. For tests. */
    static ChooserOpener replaceChooserOpener (ChooserOpener opener);
};
} // namespace tolvin
