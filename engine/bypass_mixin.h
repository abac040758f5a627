#pragma once

#include "engine/audio_processor_node.h"
#include "engine/node_type_table.h"
#include "engine/output_latency_delay.h"

#include <algorithm>
#include <concepts>
#include <type_traits>
#include <vector>

namespace tolvin
{
namespace detail
{
    /** What a bypassed block writes when the node class says nothing else:
        the main output takes the main input's channel c for each of its
        channels c (zeros where the input has no such channel or the node no
        input), every "gainOut" holds 1.0, every other audio output is marked
        silent. */
    void writeDefaultBypassedOutput (AudioProcessorNode& node) noexcept;

    /** Whether a bypass value bypasses: at least 0.5; not a number does not. */
    constexpr bool bypasses (float value) noexcept
    {
        return value >= 0.5f;
    }

    /** The choices of "latencyMode", in index order. */
    inline const juce::Identifier constantBypass { "constantBypass" };
    inline const juce::Identifier minimumLatency { "minimum" };

    /** Whether the node class reports a processing latency (publicly). */
    template <typename Node>
    concept ReportsProcessingLatency = requires (const Node& node)
    {
        {
            node.getProcessingLatency()
            } -> std::convertible_to<int>;
    };

    /** Whether the node class writes its own bypassed output (publicly). */
    template <typename Node>
    concept WritesBypassedOutput = requires (Node& node)
    {
        node.writeBypassedOutput();
    };
} // namespace detail

/** The bypass of a processing node class, and for a class with a processing
    latency the report of that latency and its compensation while bypassed.

    XBase derives from AudioProcessorNode, is constructed from the node's
    tree or from the factory's arguments (NodeCreationArguments) and supplies prepare, reset and initialise (its
   overrides, possibly empty) and processBlock (const BlockContext&), the work of one block that is not bypassed (may be
   protected). It may supply, publicly, writeBypassedOutput(), what a bypassed block writes (else
    detail::writeDefaultBypassedOutput), and getProcessingLatency(), its
    latency in samples now, which makes it a latency class. Its ports come
    first; the mixin adds "latencyMode" (latency classes) and then "bypass".

    Each block is bypassed when "bypass" is at least 0.5 at the block's last
    sample. The first processed block after a bypassed one restarts the node
    (reset, then initialise). A latency class reports after every block, via
    setLatency, its processing latency, or 0 while bypassed in "minimum"
    mode; in "constantBypass" mode (the default) a bypassed block delays
    every audio output but "gainOut" by the latency the node had when it was
    last prepared. The delay lines record the input while the node processes,
    so entering bypass continues the input rather than replaying an older
    stretch. */
template <typename XBase>
class BypassMixin final : public XBase
{
public:
    /** Whether XBase reports a processing latency. */
    static constexpr bool hasLatency = detail::ReportsProcessingLatency<XBase>;

    /** The node of a class constructed from its tree. */
    explicit BypassMixin (const DataTree& tree) requires std::is_constructible_v<XBase, const DataTree&>
        : XBase (tree), bypass (ids::bypass, 0.0, 1.0, tree, 0.0), latencyCompensation (tree)
    {
        addBypassPorts();
    }

    /** The node of a class constructed from the factory's arguments (resources and environment with the tree). */
    explicit BypassMixin (
        const NodeCreationArguments& arguments) requires std::is_constructible_v<XBase, const NodeCreationArguments&>
        : XBase (arguments), bypass (ids::bypass, 0.0, 1.0, arguments.tree, 0.0), latencyCompensation (arguments.tree)
    {
        addBypassPorts();
    }

    void prepare (double sampleRate, int maxBlockSize) override
    {
        XBase::prepare (sampleRate, maxBlockSize);
        if constexpr (hasLatency)
            prepareDelays();
    }

    void reset() override
    {
        XBase::reset();
        if constexpr (hasLatency)
            for (auto& delay : latencyCompensation.delays)
                delay.clear();
    }

    void initialise() override
    {
        XBase::initialise();
        wasBypassed = detail::bypasses (bypass.getValueAtBlockEnd());
    }

    void process (const BlockContext& context) override
    {
        // An empty block has no last sample to decide by, and nothing to write.
        if (context.numSamples == 0)
            return;

        if (detail::bypasses (bypass.getValueAtBlockEnd()))
        {
            wasBypassed = true;
            writeBypassedBlock();
            if constexpr (hasLatency)
            {
                reportLatency();
                const bool delaying = isDelayingWhileBypassed();
                for (auto& delay : latencyCompensation.delays)
                    if (delaying)
                        delay.delayOutput();
                    else
                        delay.record (this->getMainInput());
            }
            return;
        }

        if (wasBypassed)
        {
            wasBypassed = false;
            XBase::reset();
            XBase::initialise();
        }

        XBase::processBlock (context);

        if constexpr (hasLatency)
        {
            for (auto& delay : latencyCompensation.delays)
                delay.record (this->getMainInput());
            reportLatency();
        }
    }

private:
    struct LatencyCompensation
    {
        explicit LatencyCompensation (const DataTree& tree)
            : latencyMode (ids::latencyMode, { detail::constantBypass, detail::minimumLatency }, tree,
                           detail::constantBypass)
        {
        }

        ChoiceParameterOptionalCallback<0> latencyMode;
        /** One for each audio output but "gainOut", made in prepare. */
        std::vector<OutputLatencyDelay> delays;
    };

    struct NoLatencyCompensation
    {
        explicit NoLatencyCompensation (const DataTree&) {}
    };

    static constexpr int constantBypassIndex = 0;

    void addBypassPorts()
    {
        if constexpr (hasLatency)
            this->addPort (latencyCompensation.latencyMode);
        this->addPort (bypass);
    }

    bool isDelayingWhileBypassed() const noexcept
    {
        return latencyCompensation.latencyMode.getIndex() == constantBypassIndex;
    }

    void writeBypassedBlock()
    {
        if constexpr (detail::WritesBypassedOutput<XBase>)
            XBase::writeBypassedOutput();
        else
            detail::writeDefaultBypassedOutput (*this);
    }

    void reportLatency()
    {
        const bool minimumWhileBypassed = wasBypassed && ! isDelayingWhileBypassed();
        this->setLatency (minimumWhileBypassed ? 0 : static_cast<int> (this->getProcessingLatency()));
    }

    void prepareDelays()
    {
        reportLatency();
        auto& delays = latencyCompensation.delays;
        delays.clear();
        const auto length = static_cast<std::size_t> (std::max (0, static_cast<int> (this->getProcessingLatency())));
        for (auto* port : this->getPorts())
            if (auto* output = dynamic_cast<AudioOutput*> (port);
                output != nullptr && output->getName() != ids::gainOut)
                delays.emplace_back (*output, length);
    }

    ModParameter bypass;
    [[no_unique_address]] std::conditional_t<hasLatency, LatencyCompensation, NoLatencyCompensation>
        latencyCompensation;
    /** The state that initialise latched or the last non-empty block had; processing thread. */
    bool wasBypassed = false;
};
} // namespace tolvin
