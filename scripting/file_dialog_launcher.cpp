/*
 * Shows file dialogs without blocking and passes the outcome to the caller's function object. The
 * pick, load and save entry points build a request and a closing callback, and send both through
 * one replaceable opener; loading is a pick with a file read added. The callbacks filter out
 * cancelled dialogs before the caller's code runs. The opener is the only state here, and the
 * dialogs share it.
 */
#include "scripting/file_dialog_launcher.h"

#include "scripting/snapshot_file.h"

#include <memory>

namespace tolvin
{
namespace
{
    void openNativeChooser (const FileDialogLauncher::Request& request, FileDialogLauncher::FilesChosen whenClosed)
    {
        auto chooser = std::make_shared<juce::FileChooser> (request.title, request.startFolder, request.pattern, true);
        // The completion holds the chooser, so the dialog lives until it has answered.
        chooser->launchAsync (request.flags, [chooser, whenClosed = std::move (whenClosed)] (const juce::FileChooser&)
                              { whenClosed (chooser->getResults()); });
    }

    FileDialogLauncher::ChooserOpener& chooserOpener()
    {
        // Created on first use and returned by reference, so that replaceChooserOpener can swap it
        // in place; dialogs opened afterwards use the new one.
        static FileDialogLauncher::ChooserOpener opener = openNativeChooser;
        return opener;
    }

    void open (FileDialogLauncher::Request request, FileDialogLauncher::FilesChosen whenClosed)
    {
        chooserOpener() (request, std::move (whenClosed));
    }
} // namespace

void FileDialogLauncher::launchFilePickDialog (const juce::String& title, const juce::String& startFolder,
                                               const juce::String& pattern, FilesChosen completion, int flags)
{
    if (! completion)
        return;
    open ({ title, juce::File (startFolder), pattern, flags | juce::FileBrowserComponent::openMode },
          [completion = std::move (completion)] (const juce::Array<juce::File>& files)
          {
              // A cancelled dialog ends here, which is why launchLoadDialog may take element 0
              // without a check.
              if (! files.isEmpty())
                  completion (files);
          });
}

void FileDialogLauncher::launchLoadDialog (const juce::String& title, const juce::String& startFolder,
                                           const juce::String& pattern, FileLoaded completion)
{
    // This is a precondition: the lambda passed on below is never empty itself, so the check in
    // launchFilePickDialog cannot notice an empty completion.
    jassert (completion);
    launchFilePickDialog (
        title, startFolder, pattern,
        [completion = std::move (completion)] (const juce::Array<juce::File>& files)
        {
            const auto& file = files.getReference (0);
            // The file may have vanished between the choice and this callback; completion is then
            // not called.
            if (file.getFullPathName().isEmpty() || ! file.exists())
                return;
            completion (file.isDirectory() ? juce::String() : readSnapshotContent (file), file.getFullPathName());
        },
        juce::FileBrowserComponent::canSelectFiles);
}

void FileDialogLauncher::launchSaveDialog (const juce::String& title, const juce::String& startFolder,
                                           const juce::String& extension, TextMaker makeText)
{
    if (! makeText)
        return;
    open ({ title,
            juce::File (startFolder),
            {},
            juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::warnAboutOverwriting },
          [extension, makeText = std::move (makeText)] (const juce::Array<juce::File>& files)
          {
              // A cancelled dialog becomes an empty File, whose empty name makes saveTarget return
              // nothing.
              const auto target = saveTarget (files.isEmpty() ? juce::File() : files.getFirst(), extension);
              if (! target)
                  return;
              // The text is made only now, so it reflects the state at confirmation rather than at
              // opening, and a cancelled dialog costs no work.
              const auto text = makeText();
              if (text.isEmpty())
                  return;
              // The dialog has asked before overwriting.
              writeSnapshotFile (text, *target, true);
          });
}

std::optional<juce::File> FileDialogLauncher::saveTarget (const juce::File& chosen, const juce::String& extension)
{
    const auto name = chosen.getFileNameWithoutExtension();
    const auto folder = chosen.getParentDirectory();
    if (name.isEmpty() || ! folder.isDirectory())
        return std::nullopt;
    // Choosing "lead.old" with extension ".lua" gives "lead.lua"; passing "lua" gives the same.
    return folder.getChildFile (name + "." + extension.trimCharactersAtStart ("."));
}

// Passing the returned opener back in restores the earlier behaviour.
FileDialogLauncher::ChooserOpener FileDialogLauncher::replaceChooserOpener (ChooserOpener opener)
{
    return std::exchange (chooserOpener(), opener ? std::move (opener) : ChooserOpener (openNativeChooser));
}
} // namespace tolvin
