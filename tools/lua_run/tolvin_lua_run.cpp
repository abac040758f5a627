// tolvin-lua-run [--user-dir DIR] [--quit-on-error] SCRIPT
// tolvin-lua-run --realtime [--arena BYTES] SCRIPT
//
// Runs a project script headless in a Lua runtime with the program's own Lua
// modules, waits until the first content scan has been published (so that the
// script's contentChanged has run), then prints the resulting "App" tree on
// standard output: one node a line, indented by depth, with its type and its
// properties (sorted by name), children in tree order. Log lines go to
// standard error. Modules the script requires by other names are read from the
// script's folder, the container "script"; the user directory (DIR, else the
// product's default one) is the container "user", as in the program.
//
// With --realtime, SCRIPT runs in the real-time Lua state of event scripts,
// over an arena of BYTES (3145728 unless given) with the program's own Lua
// modules: what it prints reaches standard output through the lock-free
// logger, followed by "arena: N bytes in use, peak M", both counted in the
// arena (block headers and the pool's chunks included), M the smallest arena
// the run fits in; an error goes to standard error, an arena too small for the
// script, or for opening the state at all, as "not enough memory in the
// real-time arena (BYTES bytes)".
//
// --help (or -h) prints the usage on standard output and exits with 0.
// Exit status: 0 when the script loaded, 1 when it failed (or, with
// --quit-on-error, when any error was reported), 2 for a wrong command line or
// an unreadable script.

#include "engine/engine_environment.h"
#include "foundation/build_info.h"
#include "foundation/directory_resource_container.h"
#include "foundation/help_request.h"
#include "foundation/logging.h"
#include "foundation/realtime_arena.h"
#include "foundation/value_helpers.h"
#include "scripting/content_scanner_addon.h"
#include "scripting/lua_addon.h"
#include "scripting/lua_call.h"
#include "scripting/lua_error.h"
#include "scripting/lua_realtime.h"
#include "scripting/lua_runtime.h"
#include "scripting/quit_on_error.h"

#include <juce_events/juce_events.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <iostream>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>

namespace
{
constexpr int loaded = 0, failed = 1, wrongUsage = 2;
constexpr const char* usage = "usage: tolvin-lua-run [--user-dir DIR] [--quit-on-error] SCRIPT\n"
                              "       tolvin-lua-run --realtime [--arena BYTES] SCRIPT\n";
constexpr const char* userDirSwitch = "--user-dir";
constexpr const char* realtimeSwitch = "--realtime";
constexpr const char* arenaSwitch = "--arena";
constexpr int pumpSliceMs = 10;
constexpr const char* logPattern = "%n %l: %v";
constexpr int indentPerLevel = 2;

void printTree (const tolvin::DataTree& node, int depth)
{
    std::cout << std::string (static_cast<std::size_t> (depth * indentPerLevel), ' ')
              << node.getType().toString().toStdString();
    // By name: a script's properties arrive in Lua's traversal order, which differs from run to run.
    juce::StringArray names;
    for (int i = 0; i < node.getNumProperties(); ++i)
        names.add (node.getPropertyName (i).toString());
    names.sort (false);
    for (const auto& name : names)
        std::cout << ' ' << name.toStdString() << '=' << tolvin::valueToText (node.getProperty (name)).toStdString();
    std::cout << '\n';
    for (int i = 0; i < node.getNumChildren(); ++i)
        printTree (node.getChild (i), depth + 1);
}

// The message manager makes the calling thread the message thread, as scripts need.
struct MessageThread
{
    MessageThread() { juce::MessageManager::getInstance(); }
    ~MessageThread() { juce::MessageManager::deleteInstance(); }
};

/** The command line's parts; nothing when it is wrong. */
struct CommandLine
{
    juce::String script;
    std::optional<juce::String> userDirectory;
    bool realtime = false;
    std::optional<std::size_t> arenaBytes;
};

// A positive count of bytes, digits only.
std::optional<std::size_t> parseByteCount (const juce::String& text)
{
    if (text.isEmpty() || ! text.containsOnly ("0123456789") || text.length() > 15)
        return std::nullopt;
    const auto bytes = static_cast<std::size_t> (text.getLargeIntValue());
    if (bytes == 0)
        return std::nullopt;
    return bytes;
}

std::optional<CommandLine> parse (const juce::StringArray& arguments)
{
    CommandLine result;
    juce::StringArray scripts;
    for (int i = 0; i < arguments.size(); ++i)
    {
        if (arguments[i] == userDirSwitch)
        {
            if (++i == arguments.size() || result.userDirectory)
                return std::nullopt;
            result.userDirectory = arguments[i];
        }
        else if (arguments[i] == realtimeSwitch)
        {
            result.realtime = true;
        }
        else if (arguments[i] == arenaSwitch)
        {
            if (++i == arguments.size() || result.arenaBytes)
                return std::nullopt;
            result.arenaBytes = parseByteCount (arguments[i]);
            if (! result.arenaBytes)
                return std::nullopt;
        }
        else if (arguments[i] != tolvin::quitOnErrorSwitch)
        {
            scripts.add (arguments[i]);
        }
    }
    if (scripts.size() != 1 || scripts[0].startsWith ("-"))
        return std::nullopt;
    // The real-time state has no user directory, and only it has an arena.
    if (result.realtime ? result.userDirectory.has_value() : result.arenaBytes.has_value())
        return std::nullopt;
    result.script = scripts[0];
    return result;
}

/** Runs the message loop until the runtime's first content scan has been
    published, or until something asked the program to quit. */
void waitForFirstContent (const tolvin::LuaRuntime& runtime)
{
    const tolvin::ContentScannerAddon* scanner = nullptr;
    for (const auto& addon : runtime.getAddons())
        if (const auto* found = dynamic_cast<const tolvin::ContentScannerAddon*> (addon.get()))
            scanner = found;
    auto& messages = *juce::MessageManager::getInstance();
    while (scanner != nullptr && scanner->getNumPublications() == 0 && ! messages.hasStopMessageBeenSent())
        messages.runDispatchLoopUntil (pumpSliceMs);
}

/** The real-time state's prints on standard output, a line each, while it lives. */
struct PrintedLines
{
    PrintedLines() { tolvin::addLuaLogSink (sink); }
    ~PrintedLines() { tolvin::removeLuaLogSink (sink); }

    std::shared_ptr<spdlog::sinks::stdout_sink_mt> sink = []
    {
        auto made = std::make_shared<spdlog::sinks::stdout_sink_mt>();
        made->set_pattern ("%v");
        return made;
    }();
};

/** What an arena too small for the script says, whether it could not even open
    the state or the script ran out of it. */
int outOfArena (std::size_t arenaBytes)
{
    std::cerr << "not enough memory in the real-time arena (" << arenaBytes << " bytes)\n";
    return failed;
}

/** Lua's own memory error, raised in a protected call or through the panic handler. */
bool isOutOfMemory (const tolvin::lua::Error& error)
{
    return error.message() == "not enough memory";
}

/** Runs the script in a real-time Lua state over an arena of the given size. */
int runRealtime (const juce::MemoryBlock& script, const juce::String& chunkName, std::size_t arenaBytes)
{
    const PrintedLines printed;

    const tolvin::ResourceFinder finder ({}, true); // the program's own modules
    std::optional<tolvin::pmr::realtime_arena> arena;
    std::optional<tolvin::LuaRealtime> realtime;
    try
    {
        arena.emplace (arenaBytes);
        realtime.emplace (arena->pool(), finder);
    }
    catch (const tolvin::lua::Error& error)
    {
        if (! isOutOfMemory (error))
            throw;
        return outOfArena (arenaBytes);
    }
    catch (const std::bad_alloc&)
    {
        return outOfArena (arenaBytes);
    }
    catch (const std::logic_error&) // no block header fits in the arena
    {
        return outOfArena (arenaBytes);
    }

    int result = loaded;
    try
    {
        tolvin::lua::runScript (realtime->getState(), script.toString().toStdString(), chunkName.toStdString());
    }
    catch (const tolvin::lua::Error& error)
    {
        if (isOutOfMemory (error))
            result = outOfArena (arenaBytes);
        else
        {
            std::cerr << error.what() << '\n';
            result = failed;
        }
    }
    realtime->getLogger().flush();
    // Both at the arena's level, headers and the pool's chunks included: the
    // peak is the smallest arena this run fits in.
    const auto& freeList = arena->free_list();
    std::cout << "arena: " << arenaBytes - freeList.free_bytes() << " bytes in use, peak "
              << freeList.high_water_bytes() << '\n';
    return result;
}

int run (const juce::StringArray& arguments)
{
    const auto commandLine = parse (arguments);
    if (! commandLine)
    {
        std::cerr << usage;
        return wrongUsage;
    }
    const auto workingDirectory = juce::File::getCurrentWorkingDirectory();

    const auto scriptFile = workingDirectory.getChildFile (commandLine->script);
    juce::MemoryBlock script;
    if (! scriptFile.existsAsFile() || ! scriptFile.loadFileAsData (script))
    {
        std::cerr << "Cannot read the script '" << scriptFile.getFullPathName() << "'\n";
        return wrongUsage;
    }

    if (commandLine->realtime)
        return runRealtime (script, scriptFile.getFileName(),
                            commandLine->arenaBytes.value_or (tolvin::EngineEnvironment::defaultArenaBytes));

    auto errorOutput = std::make_shared<spdlog::sinks::stderr_sink_mt>();
    errorOutput->set_pattern (logPattern);
    tolvin::addLuaLogSink (errorOutput);
    tolvin::getGeneralLogger().sinks().push_back (errorOutput);
    tolvin::setQuitOnErrorArguments (arguments);

    const tolvin::ProjectInfo info { scriptFile.getFileName(), "tolvin-lua-run", "Tolvin", "app.tolvin.LuaRun",
                                     tolvin::build::engineVersion };
    const auto userDirectory = commandLine->userDirectory ? workingDirectory.getChildFile (*commandLine->userDirectory)
                                                          : tolvin::LuaRuntime::getDefaultUserDirectory (info);

    tolvin::ResourceContainerList containers;
    containers.push_back (
        std::make_unique<tolvin::DirectoryResourceContainer> (scriptFile.getParentDirectory(), "script"));
    if (userDirectory != juce::File())
        containers.push_back (std::make_unique<tolvin::DirectoryResourceContainer> (userDirectory, "user"));
    tolvin::ResourceFinder finder (std::move (containers));

    tolvin::LuaRuntime runtime (finder, info, {}, userDirectory);
    const auto tree = runtime.loadScript (script, scriptFile.getFileName());
    if (! tree.isValid())
        return failed;

    waitForFirstContent (runtime);
    printTree (tree, 0);
    return juce::MessageManager::getInstance()->hasStopMessageBeenSent() ? failed : loaded;
}
} // namespace

int main (int argc, char* argv[])
{
    if (tolvin::asksForHelp (argc, argv))
    {
        std::cout << usage;
        return loaded;
    }
    const MessageThread messageThread;
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    try
    {
        return run (arguments);
    }
    catch (const std::exception& error)
    {
        std::cerr << error.what() << '\n';
        return failed;
    }
}
