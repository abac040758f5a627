#pragma once

#include "engine/audio_input.h"
#include "engine/audio_output.h"
#include "engine/block_context.h"
#include "engine/channel_layout.h"
#include "engine/choice_parameter.h"
#include "engine/events_ports.h"
#include "engine/immutable_array_parameter.h"
#include "engine/mod_parameter.h"
#include "engine/number_parameter.h"
#include "foundation/identifiers.h"

#include <vector>

namespace tolvin
{
/** The base of every audio and event processing node.

    WRITING A NODE

    A node is a class derived from AudioProcessorNode. It holds its ports and
    parameters as members, built from the node's data tree, and registers the
    ports in its constructor in the order its description lists them:

        class Shift final : public AudioProcessorNode
        {
        public:
            static constexpr std::string_view typeName = "Shift";

            explicit Shift (const DataTree& tree) : amount (ids::offset, -16e6, 16e6, tree, 0.0)
            {
                addPorts (audioIn, amount, audioOut);
            }

            void process (const BlockContext&) override
            {
                if (audioIn.isSilent())
                {
                    audioOut.setSilent();
                    return;
                }

                audioOut.copyFrom (audioIn);
                const auto shift = amount.getValueAtBlockEnd();
                for (std::size_t c = 0; c < audioOut.getNumChannels(); ++c)
                    juce::FloatVectorOperations::add (audioOut.getWritePointer (c), shift,
                                                      audioOut.getNumSamples());
            }

        private:
            AudioInput audioIn { ids::audioIn };       // accepts mono and stereo
            ModParameter amount;                       // modulatable, and a port
            AudioOutput audioOut { ids::audioOut, [this] { return getInputsLayout(); } };
        };

    Give the class its type name (typeName, as above) and add
    makeNodeType<Class>() to your library's node type table
    (nodes/events/events_node_types.h, for example): the factory finds the
    type by its name and constructs the class from what its constructor
    takes (engine/node_type_table.h): the tree, as above; the factory's
    arguments (NodeCreationArguments: the tree, the project's resources and
    the engine's environment view) for a node that loads samples, impulse
    responses or models or runs a script; the tree, a node-creation function
    and the view for a node that builds an inner graph; or nothing. A complete node, with
    a ramp and start values taken in initialise, is Offset in
    nodes/events/arithmetic_nodes.h.

    THE FRAME OF A PROCESSING NODE
    - A node that processes a signal wears the bypass: write its class as
      the base (DCBlockerBase, say: prepare, reset, initialise and
      processBlock (const BlockContext&), optionally writeBypassedOutput and
      getProcessingLatency) and list makeNodeType<BypassMixin<DCBlockerBase>>()
      in the table; the entry keeps the base's typeName. The mixin adds
      "bypass" (and "latencyMode" when the class has a latency) after the
      class's own ports; see bypass_mixin.h.
    - The signal maths knows no node API: filters, ramps, delays and noise
      live in dsp/blocks (LinearRamp for every smoothed setting), and the
      node only binds its parameters and ports to them. What two node
      libraries share goes there or into the engine: a node library never
      uses another.
    - getFinishedState answers one of finished, stillSounding and
      cannotTell (the base's answer); a node that a voice may name as its
      finish node (an envelope, say) must tell finished from stillSounding.
    - Run the family's table through the node contract test
      (tests/support/engine/node_contract.h): it checks the processing rules
      below for every type, mono and stereo, so the node's own tests keep
      only its maths.

    PORTS (see audio_input.h, audio_output.h, events_ports.h)
    - AudioInput: accepts one layout, or follows its sources (mono and stereo,
      the default). AudioOutput: a fixed layout or a layout function; use
      getInputsLayout for outputs that follow the node's inputs.
    - EventsOutput over a queue the node owns; EventsInput reads the connected
      output's queue. A node with events outputs overrides clearOutputEvents.
    - ModParameter (a modulatable number) and ChoiceParameterOptionalCallback
      (a choice by text) are ports too.
    - Registration order makes the port order: inputs stand first, in reverse
      order of registration, then outputs in registration order (registering
      A, E, B, O gives [B, E, A, O]). The first AudioInput registered is the
      main input, the first AudioOutput the main output.

    PARAMETERS (see number_parameter.h, mod_parameter.h, choice_parameter.h,
    immutable_array_parameter.h)
    Each is a child object of the node's tree, found by name and created when
    missing. It validates every change, writes corrections back and logs them
    on "lua"; the node just reads the current value: NumberParameter::getValue
    (plain numbers), ModParameter::getValueAtBlockStart/End (modulatable),
    ChoiceParameterOptionalCallback::getIndex (choices), and
    ImmutableArrayParameter::getArray (lists read once). Values are always
    inside the parameter's bounds.

    PROCESSING RULES
    - Read inputs through getReadPointer or getReadBlock: a silent input reads
      as zeros, and costs nothing to skip.
    - Write every sample of every channel of each output, or call setSilent on
      it and write nothing. Buffers are shared: an output neither written nor
      marked silent carries whatever another port left there.
    - numSamples may be 0: read and write nothing then.
    - initialise and process never allocate, lock, wait or log. Size every
      buffer and scratch space in prepare (called at every preparation, before
      any block). prepare must not touch the samples of the node's ports: the
      graph assigns their memory afterwards.
    - Latency changes only through setLatency (from the constructor, prepare
      or a parameter change); the graph is told.

    LIFE OF A NODE (what its graph calls, in order)
    1. Construction: ports registered, latency possibly set.
    2. Added to a graph: the listener is set; clearOutputEvents is asked once.
    3. Every preparation (prepareWithPorts): audio ports update their channels
       (inputs first), setInputLatency, prepare. Then setNonRealtime.
    4. Every block (processWithPorts): audio ports begin the block; initialise
       once after each preparation or reset (start values, no ramps); process.
    5. Reset (resetWithPorts): ports, then reset; initialise runs again before
       the next block. softReset drops musical state only.

    THREADS
    initialise and process run on the processing thread; prepare, reset,
    setInputLatency and setNonRealtime where the graph is prepared, never at
    the same time as processing; resetWhenIdle on the message thread while the
    stream is stopped. Parameters change on the thread that owns the node's
    tree. Nodes must not be copied or moved: the lists hold pointers to their
    ports. */
class AudioProcessorNode
{
public:
    /** Told by a node when the graph must prepare again. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** The node's latency changed to the new value (already stored). */
        virtual void latencyChanged (int newLatency) = 0;
        /** The node's inner structure changed (a sub-graph was rebuilt). */
        virtual void nodeChanged() = 0;
    };

    AudioProcessorNode() = default;
    virtual ~AudioProcessorNode() = default;

    /** getFinishedState's answers: produces nothing until triggered again;
        still active; cannot tell. */
    static constexpr int finished = 0;
    static constexpr int stillSounding = 1;
    static constexpr int cannotTell = 2;

    /** finished, stillSounding or cannotTell. A node named as a voice's
        finish node must not answer cannotTell. */
    virtual int getFinishedState() { return cannotTell; }
    /** In non-realtime mode a node that loads data in the background may wait for it. */
    virtual void setNonRealtime (bool isNonRealtime) { juce::ignoreUnused (isNonRealtime); }
    /** Drops musical state (sounding voices, a script's state) and keeps processing state. */
    virtual void softReset() {}
    /** Empties the node's output event queues; returns true when the node produces events. */
    virtual bool clearOutputEvents() { return false; }
    /** The audio stream has stopped; message thread. */
    virtual void resetWhenIdle() {}
    /** Allocates and sizes everything processing needs; called at every preparation. */
    virtual void prepare (double sampleRate, int maxBlockSize) { juce::ignoreUnused (sampleRate, maxBlockSize); }
    /** Clears all processing state (delay lines, envelopes, filters). */
    virtual void reset() {}
    /** Sets the processing state straight to the current parameter values,
        once before the first block after each preparation and reset. */
    virtual void initialise() {}
    /** Renders one block of context.numSamples samples from the inputs into the outputs. */
    virtual void process (const BlockContext& context) { juce::ignoreUnused (context); }
    /** The largest accumulated latency among the node's sources, given before prepare. */
    virtual void setInputLatency (int samples) { juce::ignoreUnused (samples); }

    /** Registers a port: inputs go to the front of the port list, outputs to
        its end; the first audio input and output become the main ones. */
    void addPort (Port& port);
    /** Registers each port in argument order. */
    template <typename... Ports>
    void addPorts (Ports&... portsToAdd)
    {
        (addPort (portsToAdd), ...);
    }

    /** Whether the main input or a further input resolves to stereo; false without inputs. */
    bool hasStereoInput();
    /** The layout function of outputs that follow the inputs: stereo when hasStereoInput, else mono. */
    ChannelLayout getInputsLayout();

    /** Sets the node's own latency in samples and tells the listener when it changed. */
    void setLatency (int samples);
    /** The node's own latency in samples. */
    int getLatency() const noexcept { return latency; }

    /** The first audio input registered, or null. */
    AudioInput* getMainInput() const noexcept { return mainInput; }
    /** The first audio output registered, or null. */
    AudioOutput* getMainOutput() const noexcept { return mainOutput; }
    /** The further audio inputs, in registration order. */
    const std::vector<AudioInput*>& getFurtherInputs() const noexcept { return inputs; }
    /** The further audio outputs, in registration order. */
    const std::vector<AudioOutput*>& getFurtherOutputs() const noexcept { return outputs; }
    /** Every registered port: inputs first (in reverse registration order), then outputs. */
    const std::vector<Port*>& getPorts() const noexcept { return ports; }

    /** Graph side: the listener to tell of latency and structure changes, or null. */
    void setListener (Listener* newListener) noexcept { listener = newListener; }

    /** Graph side, at every preparation: the audio ports update their channels
        (main input, further inputs, main output, further outputs), then
        setInputLatency and prepare. initialise will run before the next block. */
    void prepareWithPorts (double sampleRate, int maxBlockSize, int inputLatency);
    /** Graph side, every block: the audio ports begin the block in the same
        order; initialise when due; process. */
    void processWithPorts (const BlockContext& context);
    /** Graph side: resets the audio ports in the same order, then the node;
        initialise will run before the next block. */
    void resetWithPorts();

    /** Calls fn with every audio port in graph order: main input, further
        inputs, main output, further outputs. */
    template <typename Function>
    void forEachAudioPort (Function&& fn)
    {
        if (mainInput != nullptr)
            fn (static_cast<PortWithBuffer&> (*mainInput));
        for (auto* input : inputs)
            fn (static_cast<PortWithBuffer&> (*input));
        if (mainOutput != nullptr)
            fn (static_cast<PortWithBuffer&> (*mainOutput));
        for (auto* output : outputs)
            fn (static_cast<PortWithBuffer&> (*output));
    }

protected:
    /** Tells the listener that the node's inner structure changed. */
    void notifyNodeChanged();

private:
    AudioInput* mainInput = nullptr;
    AudioOutput* mainOutput = nullptr;
    std::vector<AudioInput*> inputs;
    std::vector<AudioOutput*> outputs;
    std::vector<Port*> ports;
    Listener* listener = nullptr;
    int latency = 0;
    // Whether initialise ran since the last preparation or reset; processing thread.
    bool initialised = false;

    JUCE_DECLARE_NON_COPYABLE (AudioProcessorNode)
};
} // namespace tolvin
