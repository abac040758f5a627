// tolvin-project [FOLDER] [--config NAME] [--screenshot FILE]
//                [--render OUT.wav [--blocks N] [--rate HZ] [--block N[,N...]] [--input IN.wav]]
//                [--audio] [--verbose] [--quit-on-error]
//
// Opens a folder project: the folder's configuration NAME ("TolvinVesk.lua"
// unless told, then the script it names as its root), the folder searched
// before the program's own resources. Without FOLDER it opens the default
// view, tools/project/default_view: the embedded project is the product
// manager's window, which runs only in tolvin-vesk. The project is offered a stereo input bus "in" and a stereo
// output bus "out". Its GUI is shown in a window titled with the configured
// product name, at the GUI's size, once its images have arrived; when nothing
// could be shown the window lists the logged errors.
//
// --help (or -h) prints the usage on standard output.
//
// --screenshot writes the window's content as a PNG (replacing FILE in one
// step) once the GUI is shown, and quits. --render drives the audio graph
// offline instead of opening a window: the blocks of IN.wav (or silence) go
// through "in" and what reaches "out" is written to OUT.wav as 32-bit float
// stereo samples, in one step (48000 Hz, 375 blocks of 128 samples unless
// told). --audio plays the graph on the default output device, logging the
// device and, at the end, the blocks played and missed (without one,
// one line is logged and nothing plays). Warnings and errors go to standard
// error, with --verbose every log line; --quit-on-error ends the program at
// the first script error.
//
// Exit status: 0; 1 when the configuration or the script failed, no GUI was
// built, or a file could not be read or written; 2 for a wrong command line.

#include "foundation/atomic_file_write.h"
#include "foundation/build_info.h"
#include "foundation/help_request.h"
#include "foundation/logging.h"
#include "tools/project/device_driver.h"
#include "tools/project/logged_errors.h"
#include "tools/project/offline_render.h"
#include "tools/project/project_options.h"
#include "tools/project/project_session.h"
#include "tools/project/project_window.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <dlfcn.h>

#include <iostream>
#include <memory>
#include <optional>

namespace
{
using namespace tolvin::project_tool;

constexpr int succeeded = 0, failed = 1, wrongUsage = 2;
constexpr const char* logPattern = "%n %l: %v";
constexpr int screenshotPollMs = 33;

// Log lines to standard error (warnings and errors, or all with --verbose) and
// the errors kept for the window.
void routeLogLines (bool verbose, const std::shared_ptr<LoggedErrors>& errors)
{
    auto errorOutput = std::make_shared<spdlog::sinks::stderr_sink_mt>();
    errorOutput->set_pattern (logPattern);
    errorOutput->set_level (verbose ? spdlog::level::trace : spdlog::level::warn);
    for (const std::shared_ptr<spdlog::sinks::sink>& sink :
         { std::shared_ptr<spdlog::sinks::sink> (errorOutput), std::shared_ptr<spdlog::sinks::sink> (errors) })
    {
        tolvin::addLuaLogSink (sink);
        tolvin::getGeneralLogger().sinks().push_back (sink);
    }
    if (verbose)
        tolvin::getGeneralLogger().set_level (spdlog::level::trace);
}

// Writes the component as a PNG in device pixels; a failure is logged.
bool writeScreenshot (juce::Component& content, const juce::File& target)
{
    const auto* peer = content.getPeer();
    const auto scale = static_cast<float> (peer != nullptr ? peer->getPlatformScaleFactor() : 1.0);
    const auto image = content.createComponentSnapshot (content.getLocalBounds(), true, scale);
    const auto result = tolvin::writeFileAtomically (
        target, [&image] (juce::OutputStream& out) { return juce::PNGImageFormat().writeImageToStream (image, out); });
    if (result.failed())
        tolvin::logError ("Project: cannot write '{}': {}", target.getFullPathName(), result.getErrorMessage());
    return result.wasOk();
}

// Takes the screenshot once the window's content is shown, one quiet poll
// later so that images delivered as the last load ended are in place.
class ScreenshotTaker final : private juce::Timer
{
public:
    ScreenshotTaker (juce::Component& shownContent, juce::File file, int statusSoFar)
        : content (shownContent), target (std::move (file)), status (statusSoFar)
    {
        startTimer (screenshotPollMs);
    }

private:
    void timerCallback() override
    {
        if (! content.isShowing())
        {
            seenShowing = false;
            return;
        }
        if (! std::exchange (seenShowing, true))
            return;
        stopTimer();
        auto* application = juce::JUCEApplication::getInstance();
        application->setApplicationReturnValue (writeScreenshot (content, target) ? status : failed);
        application->quit();
    }

    juce::Component& content;
    const juce::File target;
    const int status;
    bool seenShowing = false;
};

// JUCE loads libX11 itself and unloads it at shutdown while the library's own
// caches are still allocated, which LeakSanitizer then reports as leaks of an
// unknown module; kept loaded to the end of the process, they stay reachable.
void keepX11Loaded()
{
    dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NODELETE);
}

class ProjectApplication final : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "tolvin-project"; }
    const juce::String getApplicationVersion() override { return tolvin::build::engineVersion; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        keepX11Loaded();
        const auto status = start (getCommandLineParameterArray());
        setApplicationReturnValue (status);
        if (status == wrongUsage || options.render)
            quit();
    }

    /** The window (with the project's GUI), the driver and then the project go
        here, before JUCE shuts down. */
    void shutdown() override
    {
        screenshot.reset();
        window.reset();
        driver.reset();
        session.reset();
    }

private:
    /** Opens the project and its window, or renders it; the exit status so far. */
    int start (const juce::StringArray& arguments)
    {
        auto parsed = parseProjectOptions (arguments, juce::File::getCurrentWorkingDirectory());
        if (const auto* wrong = std::get_if<juce::String> (&parsed))
        {
            std::cerr << wrong->toStdString() << '\n' << usage;
            return wrongUsage;
        }
        options = std::get<ProjectOptions> (std::move (parsed));
        routeLogLines (options.verbose, errors);

        session = std::make_unique<ProjectSession> (options);
        auto* project = session->getProject();
        if (options.render)
            return project != nullptr && session->isLoaded() && renderOffline (project->getEngine(), *options.render)
                       ? succeeded
                       : failed;

        std::unique_ptr<juce::Component> gui = project != nullptr ? project->buildGui() : nullptr;
        const int status = session->isLoaded() && gui != nullptr ? succeeded : failed;
        if (gui == nullptr)
            gui = makeErrorView (errors->getText());
        auto& content = *gui;
        window = std::make_unique<ProjectWindow> (session->getName(), std::move (gui));
        if (options.audio && project != nullptr)
            driver = std::make_unique<DeviceDriver> (project->getEngine());
        if (options.screenshot)
            screenshot = std::make_unique<ScreenshotTaker> (content, *options.screenshot, status);
        return status;
    }

    ProjectOptions options;
    std::shared_ptr<LoggedErrors> errors = std::make_shared<LoggedErrors>();
    std::unique_ptr<ProjectSession> session;
    std::unique_ptr<DeviceDriver> driver;
    std::unique_ptr<ProjectWindow> window;
    std::unique_ptr<ScreenshotTaker> screenshot;
};
} // namespace

JUCE_CREATE_APPLICATION_DEFINE (ProjectApplication)

// The usage needs no display, so it is answered before JUCE starts.
int main (int argc, char* argv[])
{
    if (tolvin::asksForHelp (argc, argv))
    {
        std::cout << tolvin::project_tool::usage;
        return 0;
    }
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
