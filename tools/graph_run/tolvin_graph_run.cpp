// tolvin-graph-run SCRIPT (--output OUT.wav | --csv OUT.csv)... [--blocks N] [--rate HZ] [--block N[,N...]]
//                  [--input IN.wav] [--probe NODE.PORT ...] [--events EVENTS.json]
//
// Runs a project script headless, builds its app.audio through the node
// factory into an audio graph behind a stereo input bus "in" and a stereo
// output bus "out", prepares it at the rate for blocks of the largest given
// length and renders the blocks, their lengths taken from the list in turn (0
// allowed; 48000 Hz, 128 samples and 375 blocks unless told): IN.wav (or
// silence; a mono file on both channels, zeros after its end) goes in through
// "in" (its samples as they are, whatever its own rate), and what reaches "out"
// is written to OUT.wav as stereo 32-bit float samples at the rate, and to
// OUT.csv as rows "sample,out.0,out.1" (9 significant digits), each file in one
// step (a temporary file beside it, then a rename). Each --probe adds the two
// columns NODE.PORT.0 and NODE.PORT.1 of that audio output (a mono one in both).
// EVENTS.json lists property changes below app.audio,
// [{"sample": S, "object": "eq.frequency", "property": "value", "value": 2000}],
// each made before the block holding S, in file order. Once the graph is
// prepared it prints the processing order with every node's latency and the
// number of buffers. Build reports and other log lines go to standard error;
// a faulty node or cable is left out and the rest still runs.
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
// Exit status: 0 when the files were written; 1 when the script fails, the graph
// cannot be prepared (a cycle) or a file cannot be read or written, and then
// nothing is written; 2 for a wrong command line, a fault in the events file
// (named) or a probe that names no audio output, before anything is written.

#include "foundation/audio_file_formats.h"
#include "foundation/logging.h"
#include "tools/graph_run/graph_events.h"
#include "tools/graph_run/headless_project.h"
#include "tools/graph_run/host_parameter_options.h"
#include "tools/graph_run/host_parameter_run.h"
#include "tools/graph_run/rendered_files.h"
#include "tools/graph_run/stereo_graph.h"

#include <juce_events/juce_events.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <iostream>

namespace
{
using namespace tolvin::graph_run;

constexpr int rendered = 0, failed = 1, wrongUsage = 2;
constexpr int numChannels = 2;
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

/** Renders every block of the input (or silence) through the graph into the sink,
    applying the events due before each block. */
bool render (StereoGraph& graph, const Options& options, juce::AudioFormatReader* input, GraphEventPlayer& events,
             const BlockSink& sink)
{
    const auto maxBlockSize = options.getMaxBlockSize();
    juce::AudioBuffer<float> in (numChannels, maxBlockSize),
        out (numChannels * (1 + static_cast<int> (options.probes.size())), maxBlockSize);
    tolvin::BlockContext context;
    for (int block = 0; block < options.blocks; ++block)
    {
        const auto blockSize = options.getBlockSize (block);
        context.numSamples = blockSize;
        context.timeInSeconds = static_cast<double> (context.timeInSamples) / options.sampleRate;
        events.applyBefore (block);
        std::optional<juce::dsp::AudioBlock<const float>> inBlock;
        if (input != nullptr)
        {
            // The reader writes zeros past the file's end, and a mono file on both channels.
            if (! input->read (&in, 0, blockSize, context.timeInSamples, true, true))
                return false;
            inBlock.emplace (
                juce::dsp::AudioBlock<const float> (in).getSubBlock (0, static_cast<std::size_t> (blockSize)));
        }
        graph.process (context, inBlock,
                       juce::dsp::AudioBlock<float> (out).getSubBlock (0, static_cast<std::size_t> (blockSize)));
        if (! sink (out, blockSize))
            return false;
        context.timeInSamples += blockSize;
    }
    return true;
}

int run (const Options& options, const HostParameterOptions& hostOptions)
{
    juce::MemoryBlock script;
    if (! options.script.existsAsFile() || ! options.script.loadFileAsData (script))
    {
        std::cerr << "Cannot read the script '" << options.script.getFullPathName() << "'\n";
        return wrongUsage;
    }
    const auto formats = tolvin::AudioFileFormats::get();
    std::unique_ptr<juce::AudioFormatReader> input;
    if (options.input)
    {
        input.reset (formats->createReaderFor (*options.input));
        if (input == nullptr)
        {
            std::cerr << "Cannot read the audio file '" << options.input->getFullPathName() << "'\n";
            return failed;
        }
    }

    HeadlessProject project (options.script, script);
    const auto audioTree = project.getAudioTree();
    if (! audioTree.isValid())
        return failed;

    if (const auto status = useHostParameters (audioTree, hostOptions, std::cout, std::cerr))
        return *status;

    StereoGraph graph (audioTree, project.getResources(), project.getEnvironmentView(), options.probes);
    if (const auto& unknown = graph.getUnknownProbe())
    {
        std::cerr << "--probe " << unknown->toStdString() << " names no audio output\n";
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

    if (! graph.prepare (options.sampleRate, options.getMaxBlockSize()))
        return failed;
    graph.printPlan (std::cout);

    const auto written = writeRenderedFiles (options, [&] (const BlockSink& sink)
                                             { return render (graph, options, input.get(), player, sink); });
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
    const MessageThread messageThread;
    logToStandardError();
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    const auto commandLine = parseCommandLine (arguments, juce::File::getCurrentWorkingDirectory());
    if (const auto* wrong = std::get_if<juce::String> (&commandLine))
    {
        std::cerr << wrong->toStdString() << '\n' << usage << hostParameterUsage;
        return wrongUsage;
    }
    try
    {
        const auto& [options, hostOptions] = std::get<0> (commandLine);
        return run (options, hostOptions);
    }
    catch (const std::exception& error)
    {
        std::cerr << error.what() << '\n';
        return failed;
    }
}
