// tolvin-ui-preview SCRIPT [--screenshot FILE] [--scale FACTOR]
//
// Runs a project script in a Lua runtime with the program's own Lua modules,
// builds the GUI of its view (app.view) and shows it in a window of the view's
// size (400x300 for a view without one) once no image is loading any more. The
// script's folder is searched before the program's "factory" resources.
// --screenshot writes the window's content as a PNG (replacing FILE in one step)
// and quits instead of waiting for the window to be closed; when the script opened
// a modal dialog window (the licence window, say), which stays in front, the PNG
// is of that window's content instead. --scale draws the GUI
// at that display scale, so the PNG has the device pixels. Log lines go to
// standard error.
//
// Exit status: 0 when the window was closed or the PNG written; 1 when the script
// failed, built no view, or the PNG could not be written; 2 for a wrong command
// line or an unreadable script.

#include "foundation/atomic_file_write.h"
#include "foundation/build_info.h"
#include "foundation/directory_resource_container.h"
#include "foundation/embedded_resource_container.h"
#include "foundation/help_request.h"
#include "foundation/identifiers.h"
#include "foundation/logging.h"
#include "foundation/project_resources.h"
#include "foundation/worker_thread_pool.h"
#include "gui/async_deleter.h"
#include "gui/create_gui_component.h"
#include "scripting/lua_addon.h"
#include "scripting/lua_callback_connector.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <dlfcn.h>

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>

namespace
{
// Exit statuses beside success (0).
constexpr int failed = 1, wrongUsage = 2;
constexpr const char* usage = "usage: tolvin-ui-preview SCRIPT [--screenshot FILE] [--scale FACTOR]\n";
constexpr const char* logPattern = "%n %l: %v";
constexpr int defaultWidth = 400, defaultHeight = 300;
constexpr int pollIntervalMs = 33;
constexpr int imageLoadThreads = 2;

struct Options
{
    juce::File script;
    std::optional<juce::File> screenshot;
    double scale = 1.0;
};

// A positive, finite number written out in full ("2", "1.5"), else nothing.
std::optional<double> parseScale (const juce::String& text)
{
    const auto utf8 = text.toStdString();
    char* end = nullptr;
    const double value = std::strtod (utf8.c_str(), &end);
    if (utf8.empty() || end != utf8.c_str() + utf8.size() || ! std::isfinite (value) || value <= 0.0)
        return std::nullopt;
    return value;
}

// The options, or nothing for a wrong command line: one script, each option at most once.
std::optional<Options> parseArguments (const juce::StringArray& arguments)
{
    Options options;
    std::optional<juce::String> script;
    bool scaleGiven = false;
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (argument == "--screenshot" && hasValue && ! options.screenshot)
            options.screenshot = cwd.getChildFile (arguments[++i]);
        else if (argument == "--scale" && hasValue && ! scaleGiven)
        {
            const auto scale = parseScale (arguments[++i]);
            if (! scale)
                return std::nullopt;
            options.scale = *scale;
            scaleGiven = true;
        }
        else if (! argument.startsWith ("-") && ! script)
            script = argument;
        else
            return std::nullopt;
    }
    if (! script)
        return std::nullopt;
    options.script = cwd.getChildFile (*script);
    return options;
}

// The window of the view; closing it quits. It goes on the desktop only once it
// has the view's size: a native window made at the smallest size first and
// resized at once can be told that smallest size late by a window manager, and
// the view would then be laid out and drawn at it.
class PreviewWindow : public juce::DocumentWindow
{
public:
    explicit PreviewWindow (juce::Component& view)
        : DocumentWindow ("tolvin-ui-preview", juce::Colours::black, DocumentWindow::closeButton, false)
    {
        setUsingNativeTitleBar (true);
        setContentNonOwned (&view, true);
        centreWithSize (getWidth(), getHeight());
        addToDesktop();
    }

    void closeButtonPressed() override { juce::JUCEApplication::quit(); }
};

// Writes the content as a PNG in device pixels; a failure is logged.
bool writeSnapshot (juce::Component& content, const juce::File& target)
{
    const auto* peer = content.getPeer();
    const auto scale = juce::Desktop::getInstance().getGlobalScaleFactor()
                       * static_cast<float> (peer != nullptr ? peer->getPlatformScaleFactor() : 1.0);
    const auto image = content.createComponentSnapshot (content.getLocalBounds(), true, scale);
    const auto result = tolvin::writeFileAtomically (
        target, [&image] (juce::OutputStream& out) { return juce::PNGImageFormat().writeImageToStream (image, out); });
    if (result.failed())
        tolvin::logError ("Preview: cannot write '{}': {}", target.getFullPathName(), result.getErrorMessage());
    return result.wasOk();
}

// The dialog window that a script opened in front of everything (a modal one,
// such as the licence window), or nothing.
juce::DialogWindow* frontDialog()
{
    return dynamic_cast<juce::DialogWindow*> (juce::Component::getCurrentlyModalComponent (0));
}

// The view's own size; 400x300 where its node gives none.
void sizeView (juce::Component& view, const tolvin::DataTree& node)
{
    view.setSize (node.hasProperty (tolvin::ids::width) ? view.getWidth() : defaultWidth,
                  node.hasProperty (tolvin::ids::height) ? view.getHeight() : defaultHeight);
}

// One preview: the script's runtime and the GUI of its view. Members go in reverse
// order, so the window and every widget (the view's and those queued for deletion)
// go before the connector and the runtime.
class Preview : private juce::Timer
{
public:
    explicit Preview (const Options& chosen)
        : options (chosen), finder (makeContainers (chosen.script)), workers (imageLoadThreads),
          resources (finder, workers), runtime (finder, makeInfo (chosen.script), {}), connector (runtime)
    {
    }

    ~Preview() override
    {
        stopTimer();
        // Dialog windows that the script left open go with the preview, not unowned at exit.
        while (auto* dialog = frontDialog())
            delete dialog;
    }

    /** Loads the script and builds the view; the exit status when that failed. */
    std::optional<int> start (const juce::MemoryBlock& script)
    {
        const auto tree = runtime.loadScript (script, options.script.getFileName());
        if (! tree.isValid())
            return failed;
        const auto viewNode = tree.getChildWithProperty (tolvin::ids::objectName, tolvin::ids::view.toString());
        if (! viewNode.isValid())
        {
            tolvin::logError ("Preview: the script built no 'app.view'.");
            return failed;
        }
        view = tolvin::createGUIComponent (viewNode, resources, connector, deleter);
        if (view == nullptr)
        {
            tolvin::logError ("Preview: no GUI could be built for 'app.view' of type '{}'.",
                              viewNode.getType().toString());
            return failed;
        }
        sizeView (*view, viewNode);
        window = std::make_unique<PreviewWindow> (*view);
        startTimer (pollIntervalMs);
        return std::nullopt;
    }

private:
    static tolvin::ResourceContainerList makeContainers (const juce::File& script)
    {
        tolvin::ResourceContainerList containers;
        containers.push_back (
            std::make_unique<tolvin::DirectoryResourceContainer> (script.getParentDirectory(), "script"));
        containers.push_back (tolvin::createFactoryContainer());
        return containers;
    }

    static tolvin::ProjectInfo makeInfo (const juce::File& script)
    {
        return { script.getFileName(), "tolvin-ui-preview", "Tolvin", "app.tolvin.UiPreview",
                 tolvin::build::engineVersion };
    }

    // Shows the window once a poll finds no image loading, behind a dialog window
    // the script opened. For a snapshot it waits one more quiet poll, so that images
    // delivered as the last load ended are in place, then writes what is in front
    // (the dialog window's content, else the view) and quits.
    void timerCallback() override
    {
        if (resources.getNumPendingImageRequests() > 0)
            return;
        if (! window->isVisible())
        {
            window->setVisible (true);
            if (auto* dialog = frontDialog())
                dialog->toFront (true);
            if (! options.screenshot)
                stopTimer();
            return;
        }
        stopTimer();
        auto* dialog = frontDialog();
        if (! writeSnapshot (dialog != nullptr ? *dialog : *view, *options.screenshot))
            juce::JUCEApplication::getInstance()->setApplicationReturnValue (failed);
        juce::JUCEApplication::quit();
    }

    const Options options;
    tolvin::ResourceFinder finder;
    tolvin::WorkerThreadPool workers;
    tolvin::ProjectResources resources;
    tolvin::LuaRuntime runtime;
    tolvin::LuaCallbackConnectorImpl connector;
    tolvin::AsyncDeleter<juce::Component> deleter;
    std::unique_ptr<juce::Component> view;
    std::unique_ptr<PreviewWindow> window;
};

// JUCE loads libX11 itself and unloads it at shutdown while the library's own caches
// are still allocated, which LeakSanitizer then reports as leaks of an unknown
// module; kept loaded to the end of the process, they stay reachable.
void keepX11Loaded()
{
    dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NODELETE);
}

class PreviewApplication : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "tolvin-ui-preview"; }
    const juce::String getApplicationVersion() override { return tolvin::build::engineVersion; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        keepX11Loaded();
        if (const auto failure = startPreview (getCommandLineParameterArray()))
        {
            setApplicationReturnValue (*failure);
            quit();
        }
    }

    /** The GUI and the runtime go here, before JUCE shuts down. */
    void shutdown() override { preview.reset(); }

private:
    std::optional<int> startPreview (const juce::StringArray& arguments)
    {
        const auto options = parseArguments (arguments);
        if (! options)
        {
            std::cerr << usage;
            return wrongUsage;
        }
        juce::MemoryBlock script;
        if (! options->script.existsAsFile() || ! options->script.loadFileAsData (script))
        {
            std::cerr << "Cannot read the script '" << options->script.getFullPathName() << "'\n";
            return wrongUsage;
        }

        auto errorOutput = std::make_shared<spdlog::sinks::stderr_sink_mt>();
        errorOutput->set_pattern (logPattern);
        tolvin::addLuaLogSink (errorOutput);
        tolvin::getGeneralLogger().sinks().push_back (errorOutput);
        // Drawn at this scale from the first window on.
        juce::Desktop::getInstance().setGlobalScaleFactor (static_cast<float> (options->scale));

        try
        {
            preview = std::make_unique<Preview> (*options);
            return preview->start (script);
        }
        catch (const std::exception& error)
        {
            std::cerr << error.what() << '\n';
            return failed;
        }
    }

    std::unique_ptr<Preview> preview;
};
} // namespace

JUCE_CREATE_APPLICATION_DEFINE (PreviewApplication)

// The usage needs no display, so it is answered before JUCE starts.
int main (int argc, char* argv[])
{
    if (tolvin::asksForHelp (argc, argv))
    {
        std::cout << usage;
        return 0;
    }
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
