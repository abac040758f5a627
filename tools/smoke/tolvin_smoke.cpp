// A quick end-to-end check of the foundation, for a machine without the
// windowed program: sets up logging in a folder of its own, writes the start
// banner, builds and edits a tree, and reports what it saw.
#include "foundation/build_info.h"
#include "foundation/data_tree.h"
#include "foundation/help_request.h"
#include "foundation/identifiers.h"
#include "foundation/logging.h"
#include "foundation/value_helpers.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
// Edits a button two levels below a tree's root and checks that the change is heard at the root,
// that the button's object path is right and that logging left a file behind. The listener joins
// only once the tree is built, so its count covers the later edit alone. The three results are
// printed and folded into the exit status.
struct CountingListener final : tolvin::DataTree::Listener
{
    int changes = 0;
    void propertyChanged (tolvin::DataTree&, const juce::Identifier&) override { ++changes; }
};
} // namespace

int main (int argc, char** argv)
{
    constexpr const char* usage = "usage: tolvin-smoke [LOGFOLDER]\n";
    if (tolvin::asksForHelp (argc, argv))
    {
        std::cout << usage;
        return 0;
    }
    if (argc > 2)
    {
        std::cerr << "tolvin-smoke: one log folder at most\n" << usage;
        return 2;
    }
    // Declared before the logging handle and the trees, so it is destroyed after them.
    juce::ScopedJuceInitialiser_GUI juce;

    // A relative argument is resolved against the working directory; an absolute one is taken as
    // it is.
    const auto logFolder =
        argc > 1 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[1])
                 : juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tolvin-smoke");
    const auto logFile = logFolder.getChildFile ("log.log");
    auto keepAlive = tolvin::initialiseLogging (logFile, tolvin::logDebug, false, {});
    tolvin::logStartBanner ("app.tolvin.TolvinVesk", tolvin::build::version, tolvin::build::commitId,
                            tolvin::build::timestamp);

    using namespace tolvin;
    DataTree root (ids::App, { { ids::objectName, "App" } });
    DataTree button (ids::Button, { { ids::objectName, "ok" } });
    root.addChild (DataTree (ids::Frame), -1, nullptr);
    // The Frame has no objectName, so the path expected below shows its type there:
    // "App.Frame.ok".
    root.getChild (0).addChild (button, -1, nullptr);

    CountingListener listener;
    root.addListener (&listener);
    // Set through the local handle, so the root hears it only if the handle and the tree share one
    // node.
    button.setProperty (ids::width, 120, nullptr);

    const auto path = getObjectPath (button);
    std::cout << "path: " << path << "\n"
              << "changes heard at the root: " << listener.changes << "\n"
              << "log file: " << logFile.getFullPathName() << "\n";
    getGeneralLogger().flush();

    // Exactly one change must be heard: 0 means it did not travel up, 2 that it was reported
    // twice.
    return (path == "App.Frame.ok" && listener.changes == 1 && logFile.existsAsFile()) ? 0 : 1;
}
