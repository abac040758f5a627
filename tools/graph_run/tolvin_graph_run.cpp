// tolvin-graph-run SCRIPT (--output OUT.wav | --csv OUT.csv)... [--blocks N] [--rate HZ] [--block N[,N...]]
//                  [--input IN.wav] [--input NAME=IN.wav ...] [--probe NODE.PORT ...] [--events EVENTS.json]
//                  [--notes NOTES.json]
//                  [--watch OBJECT.PROPERTY ...] [--tempo BPM] [--playing] [--realtime]
//
// Runs a project script headless and renders its app.audio through the audio
// engine, as a driver runs it offline: the engine builds the graph through the
// node factory behind a stereo input bus "in", a stereo bus NAME for each
// --input NAME=IN.wav and a stereo output bus "out", prepares it at the rate
// for blocks of the largest given length (48000 Hz, 128 samples and 375 blocks
// unless told; --block lengths are taken in turn, 0 allowed) and processes
// every block through AudioEngine::processBlock, non-realtime unless
// --realtime (nodes that load in the background then go on without it).
// IN.wav (or silence; a mono file on both channels, zeros after its end) goes
// in through its bus, its samples as they are whatever its own rate, and what
// reaches "out" is written to OUT.wav as stereo 32-bit float samples at the
// rate, and to OUT.csv as rows "sample,out.0,out.1" (9 significant digits),
// each file in one step (a temporary file beside it, then a rename). Each
// --probe adds the two columns NODE.PORT.0 and NODE.PORT.1 of that audio output
// (a mono one in both); each --watch adds a column holding that property of
// the object below app.audio, as the main tree holds it after each block, on
// every row of the block. EVENTS.json lists property changes below app.audio,
// [{"sample": S, "object": "eq.frequency", "property": "value", "value": 2000}],
// each made on the main tree before the block holding S, in file order; they
// reach the nodes through the engine's copy, and what the nodes write comes
// back to the main tree through the engine's update, which runs between
// blocks with the calls posted to the message thread. --tempo BPM (120) and
// --playing set the blocks' tempo, transport and an advancing position in
// quarter notes. Once the graph is prepared it prints the processing order
// with every node's latency and the number of buffers. Build reports and
// other log lines go to standard error; a faulty node or cable is left out
// and the rest still runs.
//
// tolvin-graph-run SCRIPT --parameters [--set ID=VALUE ...]
//
// --set ID=VALUE (repeatable) sets the host parameter of that id to the
// normalised VALUE (0 to 1) as a host would, and one engine tick writes it into
// its target, before the graph is built. --parameters prints the host parameter
// tree that app.automation declares over app.audio instead of rendering, or
// the declaration errors (then the exit status is 1). An id that names no host
// parameter exits with 2 before anything is written.
//
// --help (or -h) prints the usage on standard output and exits with 0.
//
// Exit status: 0 when the files were written; 1 when the script fails, the graph
// cannot be prepared (a cycle) or a file cannot be read or written, and then
// nothing is written; 2 for a wrong command line, a fault in the events file
// (named), or a probe, input bus or watched object the graph lacks (named),
// before anything is written.

#include "audio_files/audio_file_formats.h"
#include "foundation/help_request.h"
#include "foundation/logging.h"
#include "foundation/wav_header_check.h"
#include "tools/graph_run/command_line.h"
#include "tools/graph_run/engine_render.h"
#include "tools/graph_run/graph_events.h"
#include "tools/graph_run/graph_notes.h"
#include "tools/graph_run/headless_project.h"
#include "tools/graph_run/host_parameter_run.h"
#include "tools/graph_run/rendered_files.h"

#include <juce_events/juce_events.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <iostream>

namespace
{
using namespace tolvin::graph_run;

constexpr int rendered = 0, failed = 1, wrongUsage = 2;
constexpr const char* logPattern = "%n %l: %v";

// The message manager makes the calling thread the message thread, as scripts need.
struct MessageThread
{
    MessageThread() { juce::MessageManager::getInstance(); }
    ~MessageThread() { juce::MessageManager::deleteInstance(); }
};

void logToStandardError()
{
    auto errorOutput = std::make_shared<spdlog::sinks::stderr_sink_mt>();
    errorOutput->set_pattern (logPattern);
    tolvin::addLuaLogSink (errorOutput);
    tolvin::getGeneralLogger().sinks().push_back (errorOutput);
}

/** The reader of the audio file, or null after saying why on standard error. */
std::unique_ptr<juce::AudioFormatReader> openAudio (const juce::File& file)
{
    if (const auto refusal = tolvin::audioFileRefusal (file))
    {
        std::cerr << "Cannot read the audio file '" << file.getFullPathName() << "': " << *refusal << "\n";
        return nullptr;
    }
    std::unique_ptr<juce::AudioFormatReader> reader (tolvin::AudioFileData::Formats::get()->createReaderFor (file));
    if (reader == nullptr)
        std::cerr << "Cannot read the audio file '" << file.getFullPathName() << "'\n";
    return reader;
}

int run (const CommandLine& commandLine)
{
    const auto& options = commandLine.render;
    juce::MemoryBlock script;
    if (! options.script.existsAsFile() || ! options.script.loadFileAsData (script))
    {
        std::cerr << "Cannot read the script '" << options.script.getFullPathName() << "'\n";
        return failed;
    }
    // "in" first, then the further buses in command-line order; null for silence.
    std::vector<std::unique_ptr<juce::AudioFormatReader>> readers;
    std::vector<juce::AudioFormatReader*> inputs;
    std::vector<juce::File> files;
    if (options.input)
        files.push_back (*options.input);
    for (const auto& bus : commandLine.engine.buses)
        files.push_back (bus.file);
    for (std::size_t i = 0; i < files.size(); ++i)
        if (! (readers.emplace_back (openAudio (files[i]))))
            return failed;
    if (! options.input)
        inputs.push_back (nullptr);
    for (const auto& reader : readers)
        inputs.push_back (reader.get());

    HeadlessProject project (options.script, script);
    const auto audioTree = project.getAudioTree();
    if (! audioTree.isValid())
        return failed;

    if (const auto status = useHostParameters (audioTree, commandLine.host, std::cout, std::cerr))
        return *status;

    EngineRender render (audioTree, project.getResources(), options, commandLine.engine);
    if (! render.isPrepared())
        return failed;
    if (const auto unknown = render.findUnknownName())
    {
        std::cerr << unknown->toStdString() << '\n';
        return wrongUsage;
    }
    auto watches = findGraphWatches (audioTree, commandLine.engine.watches);
    if (const auto* wrong = std::get_if<juce::String> (&watches))
    {
        std::cerr << wrong->toStdString() << '\n';
        return wrongUsage;
    }
    // Read once the nodes are made, which add the parameter objects a script left out.
    std::vector<GraphEvent> events;
    if (options.events)
    {
        auto read = readGraphEvents (*options.events, audioTree, options);
        if (const auto* wrong = std::get_if<juce::String> (&read))
        {
            std::cerr << wrong->toStdString() << '\n';
            return wrongUsage;
        }
        events = std::move (std::get<0> (read));
    }
    GraphEventPlayer player (std::move (events));
    std::vector<tolvin::Event> notes;
    if (options.notes)
    {
        auto read = readGraphNotes (*options.notes, options);
        if (const auto* wrong = std::get_if<juce::String> (&read))
        {
            std::cerr << wrong->toStdString() << '\n';
            return wrongUsage;
        }
        notes = std::move (std::get<0> (read));
    }
    render.printPlan (std::cout);

    juce::StringArray watchNames;
    for (const auto& path : commandLine.engine.watches)
        watchNames.add (path);
    const auto& watched = std::get<std::vector<GraphWatch>> (watches);
    const auto written = writeRenderedFiles (options, watchNames,
                                             [&] (const BlockSink& sink)
                                             { return render.render (inputs, player, notes, watched, sink); });
    if (written.failed())
    {
        std::cerr << "Cannot write " << written.getErrorMessage() << '\n';
        return failed;
    }
    return rendered;
}
} // namespace

int main (int argc, char* argv[])
{
    if (tolvin::asksForHelp (argc, argv))
    {
        printUsage (std::cout);
        return rendered;
    }
    const MessageThread messageThread;
    logToStandardError();
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    const auto commandLine = parseCommandLine (arguments, juce::File::getCurrentWorkingDirectory());
    if (const auto* wrong = std::get_if<juce::String> (&commandLine))
    {
        std::cerr << wrong->toStdString() << '\n';
        printUsage (std::cerr);
        return wrongUsage;
    }
    try
    {
        return run (std::get<CommandLine> (commandLine));
    }
    catch (const std::exception& error)
    {
        std::cerr << error.what() << '\n';
        return failed;
    }
}
