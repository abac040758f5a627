/*
 * Creates and owns the ports that a node shows on behalf of its inner graph, and compares them
 * with that graph. Exposures must be created before registerPorts, which passes on only the ports
 * present at that moment, and checkExposures makes sense once the inner graph has its nodes. The
 * node receives references to ports owned here.
 */
#include "engine/audio_graph_holder.h"

#include "foundation/identifiers.h"
#include "foundation/logging.h"

namespace tolvin
{
namespace
{
    // Modulation reaching an exposed input is passed on unlimited, so its parameter takes any sensible sum.
    constexpr double exposedModulationLimit = 16'000'000.0;

    /** Logs the exposed port unless the inner graph has a port of its path of class Expected. */
    template <typename Expected>
    void checkExposure (const AudioGraph& innerGraph, const Port& exposed, const char* expectedType,
                        std::string_view nodeTypeName)
    {
        // The exposed port's name doubles as its path in the inner graph, so it can be looked up
        // there unchanged.
        const auto path = exposed.getName().toString();
        const auto found = innerGraph.findPort (path);

        if (! found)
            luaError ("{} can't expose port because it does not exist: {}", nodeTypeName, path);
        else if (dynamic_cast<const Expected*> (found->port) == nullptr)
            luaError ("Port \"{}\" is type {}, expected {}", path, found->port->getType(), expectedType);
    }
} // namespace

void AudioGraphHolder::exposeAudioInput (const DataTree& exposure)
{
    audioInputs.push_back (std::make_unique<ProxyAudioDestination> (getPath (exposure)));
}

void AudioGraphHolder::exposeModulationInput (const DataTree& exposure)
{
    // The empty tree leaves the parameter with only the limits and default given here.
    modulationInputs.push_back (std::make_unique<ModParameter> (getPath (exposure), -exposedModulationLimit,
                                                                exposedModulationLimit, DataTree(), 0.0));
}

AudioOutput& AudioGraphHolder::exposeAudioOutput (const juce::String& path, AudioOutput::LayoutFunction layout)
{
    // Each port has its own allocation, so the returned reference stays valid when the vector
    // grows.
    return *audioOutputs.emplace_back (std::make_unique<AudioOutput> (path, std::move (layout)));
}

void AudioGraphHolder::registerPorts (AudioProcessorNode& node)
{
    for (const auto& input : audioInputs)
        node.addPort (*input);
    for (const auto& output : audioOutputs)
        node.addPort (*output);
    for (const auto& parameter : modulationInputs)
        node.addPort (*parameter);
}

void AudioGraphHolder::checkExposures (const AudioGraph& innerGraph, std::string_view nodeTypeName) const
{
    for (const auto& output : audioOutputs)
        checkExposure<AudioOutput> (innerGraph, *output, "Audio Output", nodeTypeName);
    // Tested against AudioInput, not ProxyAudioDestination, because the inner port is normally an
    // ordinary input; a proxy of a further nested holder passes as well, being derived from it.
    for (const auto& input : audioInputs)
        checkExposure<AudioInput> (innerGraph, *input, "Audio Input", nodeTypeName);
    for (const auto& parameter : modulationInputs)
        checkExposure<ModParameter> (innerGraph, *parameter, "Modulation Input", nodeTypeName);
}

juce::String AudioGraphHolder::getPath (const DataTree& exposure)
{
    return exposure.getProperty (ids::port).toString();
}

bool AudioGraphHolder::isAudioOutputExposure (const DataTree& child)
{
    return child.getType() == ids::ExposeAudioOutput;
}

void AudioGraphHolder::exposeInput (const DataTree& child)
{
    // createExposures sends every child here that is not an audio output exposure, so other types
    // are expected and pass without a message.
    if (child.getType() == ids::ExposeAudioInput)
        exposeAudioInput (child);
    else if (child.getType() == ids::ExposeModulationInput)
        exposeModulationInput (child);
}
} // namespace tolvin
