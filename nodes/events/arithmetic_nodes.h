#pragma once

#include "dsp/blocks/linear_ramp.h"
#include "engine/audio_processor_node.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace tolvin
{
/** Adds a modulatable offset to its input: x + offset, the offset ramping
    linearly over 5 ms when it changes. A silent input with an offset of 0
    gives a silent output; any other offset is written even over silence. */
class Offset final : public AudioProcessorNode
{
public:
    static constexpr std::string_view typeName = "Offset";

    explicit Offset (const DataTree& tree);

    void prepare (double sampleRate, int maxBlockSize) override;
    void initialise() override;
    void process (const BlockContext& context) override;

private:
    static constexpr double rampSeconds = 0.005;
    static constexpr double offsetLimit = 16'000'000.0;

    bool isAtRestOnZero() const noexcept;

    AudioInput audioIn { ids::audioIn };
    ModParameter offset;
    AudioOutput audioOut { ids::audioOut, [this] { return getInputsLayout(); } };
    dsp::LinearRamp offsetRamp;
};

/** Scales its input by a modulatable linear factor, x · gain, the factor
    ramping linearly over 2 ms when it changes. The default gain of 0 gives
    silence; a silent input gives silence and leaves the ramp where it was. */
class Gain final : public AudioProcessorNode
{
public:
    static constexpr std::string_view typeName = "Gain";

    explicit Gain (const DataTree& tree);

    void prepare (double sampleRate, int maxBlockSize) override;
    void initialise() override;
    void process (const BlockContext& context) override;

private:
    static constexpr double rampSeconds = 0.002;
    static constexpr double gainLimit = 16'000'000.0;

    AudioInput audioIn { ids::audioIn };
    ModParameter gain;
    AudioOutput audioOut { ids::audioOut, [this] { return getInputsLayout(); } };
    dsp::LinearRamp gainRamp;
};

/** The sum of its N inputs ("audioInA", "audioInB", ...), mono inputs feeding
    both channels of a stereo output. Unconnected inputs are left out and
    connected silent ones count as zeros; without a connection the output is
    silent. "Add" (N = 2) alone also passes silence on when both inputs are
    silent. */
template <std::size_t N>
class Sum final : public AudioProcessorNode
{
public:
    static_assert (N >= 2 && N <= 5);
    static constexpr std::string_view typeName =
        std::array<std::string_view, 4> { "Add", "Add3", "Add4", "Add5" }[N - 2];

    explicit Sum (const DataTree& tree);

    void process (const BlockContext& context) override;

private:
    std::array<AudioInput, N> inputs;
    AudioOutput audioOut { ids::audioOut, [this] { return getInputsLayout(); } };
};

using Add = Sum<2>;
using Add3 = Sum<3>;
using Add4 = Sum<4>;
using Add5 = Sum<5>;

extern template class Sum<2>;
extern template class Sum<3>;
extern template class Sum<4>;
extern template class Sum<5>;

/** The product A · B, sample by sample, each input's channels wrapped to the
    output's; silent when either input is. */
class Multiply final : public AudioProcessorNode
{
public:
    static constexpr std::string_view typeName = "Multiply";

    explicit Multiply (const DataTree& tree);

    void process (const BlockContext& context) override;

private:
    AudioInput audioInA { ids::audioInA };
    AudioInput audioInB { ids::audioInB };
    AudioOutput audioOut { ids::audioOut, [this] { return getInputsLayout(); } };
};

/** Passes A while "select" (0 to 1) at the block's end is below 0.5, else B
    (0.5 itself chooses B): a switch at block boundaries, without a crossfade. */
class Select final : public AudioProcessorNode
{
public:
    static constexpr std::string_view typeName = "Select";

    explicit Select (const DataTree& tree);

    void process (const BlockContext& context) override;

private:
    AudioInput audioInA { ids::audioInA };
    AudioInput audioInB { ids::audioInB };
    ModParameter select;
    AudioOutput audioOut { ids::audioOut, [this] { return getInputsLayout(); } };
};

/** Limits its input to the interval between "limit1" and "limit2" (either
    may be the lower). The silent flag is not consulted: a connected silent
    input gives the zero limited, and an unconnected one zeros. */
class Clamp final : public AudioProcessorNode
{
public:
    static constexpr std::string_view typeName = "Clamp";

    explicit Clamp (const DataTree& tree);

    void process (const BlockContext& context) override;

private:
    static constexpr double limitRange = 16'000'000.0;

    AudioInput audioIn { ids::audioIn };
    AudioOutput audioOut { ids::audioOut, [this] { return getInputsLayout(); } };
    NumberParameter<double> limit1;
    NumberParameter<double> limit2;
};
} // namespace tolvin
