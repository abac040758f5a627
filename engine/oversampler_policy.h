#pragma once

#include "engine/resampled_audio_graph.h"

#include <cstdint>

namespace tolvin
{
/** Runs an inner graph at the outer rate times 2^numStages: every stage
    doubles the rate on the way in and halves it on the way out through a
    pair of polyphase half-band branches (passing up to 17 kHz, stop band
    100 dB down), and the node reports both chains and the inner graph as the
    next whole number of outer samples, a delay at the highest rate making up
    the fraction. With 0 stages blocks are copied. */
class OversamplerPolicy final : public ResampledAudioGraph::Policy
{
public:
    /** The most stages: 32 times the outer rate. */
    static constexpr std::uint32_t maxStages = 5;

    /** The stages from the next preparation, 0 … maxStages. */
    void setNumStages (std::uint32_t stages) noexcept { numStages = stages; }
    std::uint32_t getNumStages() const noexcept { return numStages; }

    ResampledAudioGraph::Setup prepare (double outerRate, int outerMaxBlockSize, int outerInputLatency) override;
    std::unique_ptr<ResampledAudioGraph::InputConverter> makeInputConverter() override;
    std::unique_ptr<ResampledAudioGraph::OutputConverter> makeOutputConverter() override;
    float updateLatency (std::int32_t innerLatency, const ResampledAudioGraph::InputConverter* firstInput,
                         std::span<ResampledAudioGraph::OutputConverter* const> outputs) override;
    std::int32_t getInnerBlockLength (std::int32_t outerLength,
                                      const ResampledAudioGraph::InputConverter* firstInput) const noexcept override;

private:
    std::uint32_t numStages = 1;
    // The stages as last prepared; the converters read them at their own preparation.
    std::uint32_t preparedStages = 1;
};
} // namespace tolvin
