/*
 * Turns the command line into ProjectOptions in one pass over the arguments, followed by checks
 * that need the whole line. The pass only collects values, so the order of the arguments does not
 * matter to the later checks. Settings of a render are not interpreted here but gathered into a
 * second argument list, which graph_run::parseOptions reads at the end. The first problem found
 * ends the parse with its text.
 */
#include "tools/project/project_options.h"

#include "scripting/quit_on_error.h"

#include <array>

namespace tolvin::project_tool
{
const char* const usage =
    "usage: tolvin-project [FOLDER] [--config NAME] [--screenshot FILE]\n"
    "                      [--render OUT.wav [--blocks N] [--rate HZ] [--block N[,N...]] [--input IN.wav]]\n"
    "                      [--audio] [--verbose] [--quit-on-error]\n";

namespace
{
    // The options of an offline render beside --render; they mean nothing without it.
    constexpr std::array<const char*, 4> renderSettings { "--blocks", "--rate", "--block", "--input" };

    bool isRenderSetting (const juce::String& argument)
    {
        for (const auto* setting : renderSettings)
            if (argument == setting)
                return true;
        return false;
    }
} // namespace

std::variant<ProjectOptions, juce::String> parseProjectOptions (const juce::StringArray& arguments,
                                                                const juce::File& workingDirectory)
{
    ProjectOptions options;
    // Optional, so that "not given" differs from any value: this finds repeated options and keeps
    // the default configuration name when --config is absent.
    std::optional<juce::String> folder, config, screenshot, renderOutput;
    // tolvin-graph-run's command line for the render settings, checked by its own parser.
    juce::StringArray renderArguments { "project" };

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];
        // Points at the variable the option fills. It is null for every other argument, including
        // the render settings, which are told apart by isRenderSetting.
        std::optional<juce::String>* valueOf = argument == "--config"       ? &config
                                               : argument == "--screenshot" ? &screenshot
                                               : argument == "--render"     ? &renderOutput
                                                                            : nullptr;
        if (valueOf != nullptr || isRenderSetting (argument))
        {
            // Steps on to the value, so the loop does not see it as an argument of its own. The
            // end test must come first, as the last argument has nothing after it. The value may
            // start with a dash: "--config --audio" names a configuration "--audio" and does not
            // turn audio on.
            if (++i == arguments.size() || arguments[i].isEmpty())
                return argument + " needs a value";
            if (valueOf == nullptr)
                renderArguments.addArray ({ argument, arguments[i] });
            else if (*valueOf)
                return argument + " is given twice";
            else
                *valueOf = arguments[i];
        }
        else if (argument == "--audio")
            options.audio = true;
        else if (argument == "--verbose")
            options.verbose = true;
        else if (argument == quitOnErrorSwitch)
            continue; // the Lua runtime reads it from the process's arguments
        else if (argument.startsWith ("-"))
            return "unknown option " + argument;
        else if (folder)
            return "more than one folder: " + *folder + " and " + argument;
        else
            folder = argument;
    }

    if (folder)
    {
        // An absolute path replaces the working directory here; a relative one is resolved against
        // it.
        options.folder = workingDirectory.getChildFile (*folder);
        if (! options.folder.isDirectory())
            return "no folder " + options.folder.getFullPathName();
    }
    else
    {
        // The embedded project is the product manager's window, which runs only
        // in tolvin-vesk over its add-on: this program opens the default view.
        options.folder = juce::File (defaultViewFolder);
        if (! options.folder.isDirectory())
            return "no FOLDER, and the default view's folder " + options.folder.getFullPathName()
                   + " is gone (the embedded project is the product manager's, which runs in tolvin-vesk)";
    }
    if (config)
        options.configName = *config;
    if (screenshot)
        options.screenshot = workingDirectory.getChildFile (*screenshot);

    // Decided after the loop, since --render may follow its settings. The list starts with one
    // entry, so more than one means that a setting was given: "--rate 44100" alone makes three,
    // and entry 1, "--rate", is the one named in the message.
    if (renderOutput)
    {
        if (screenshot || options.audio)
            return "--render shows no window and drives no device: it goes without --screenshot and --audio";
        // The output goes in under the other parser's option name: "--render a.wav --rate 44100"
        // becomes "project --rate 44100 --output a.wav".
        renderArguments.addArray ({ "--output", *renderOutput });
        auto render = graph_run::parseOptions (renderArguments, workingDirectory);
        if (const auto* wrong = std::get_if<juce::String> (&render))
            return *wrong;
        options.render = std::get<graph_run::Options> (std::move (render));
    }
    else if (renderArguments.size() > 1)
        return renderArguments[1] + " goes only with --render";
    return options;
}
} // namespace tolvin::project_tool
