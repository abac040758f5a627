#pragma once

#include "dsp/blocks/rate_converter.h"
#include "engine/resampled_audio_graph.h"

#include <cstdint>

namespace tolvin
{
/** Runs an inner graph at a fixed sample rate of its own: windowed-sinc rate
    converters carry the exposed inputs to that rate and the exposed outputs
    back, and the node reports the whole path as the next whole number of
    outer samples. At a fixed rate equal to the outer one every block is
    copied and only the inner graph's latency remains.

    Every converter reads the one kernel table the policy builds at
    construction; the policy outlives them (the graph owns both). */
class FixedSampleRatePolicy final : public ResampledAudioGraph::Policy
{
public:
    /** Half the sinc kernel's length, in input samples of each converter. */
    static constexpr std::uint32_t numTaps = 16;

    FixedSampleRatePolicy();

    /** The rate the inner graph runs at from the next preparation, in Hz. */
    void setFixedRate (double rate) noexcept { fixedRate = rate; }
    double getFixedRate() const noexcept { return fixedRate; }

    ResampledAudioGraph::Setup prepare (double outerRate, int outerMaxBlockSize, int outerInputLatency) override;
    std::unique_ptr<ResampledAudioGraph::InputConverter> makeInputConverter() override;
    std::unique_ptr<ResampledAudioGraph::OutputConverter> makeOutputConverter() override;
    float updateLatency (std::int32_t innerLatency, const ResampledAudioGraph::InputConverter* firstInput,
                         std::span<ResampledAudioGraph::OutputConverter* const> outputs) override;
    std::int32_t getInnerBlockLength (std::int32_t outerLength,
                                      const ResampledAudioGraph::InputConverter* firstInput) const noexcept override;

private:
    dsp::SincTable sincTable;
    double fixedRate = 48000.0;
    ResampledAudioGraph::Setup setup;
};
} // namespace tolvin
