// A host parameter's range binding turning normalised values into texts and
// the texts back into normalised values (normalised -> value -> text -> value
// -> normalised), over an exponential range 20 to 20000 Hz and a skewed range
// 0 to 100 ms, against juce::AudioParameterFloat's getText and getValueForText
// over a skewed juce::NormalisableRange<float> of the same bounds, writing the
// same three decimals and unit; and the bare round trip normalised -> value ->
// normalised through the binding's curve against the range's convertFrom0to1
// and convertTo0to1. Times ours and theirs in alternating batches
// and reports per round trip "ours" and "theirs" (seconds, shown scaled) and
// "ratio" (ours / theirs; at or below 1.5 is the goal).
#include "bench/batch_comparison.h"
#include "engine/float_parameter_range_binding.h"
#include "foundation/identifiers.h"

#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

namespace
{
using namespace tolvin;

constexpr int batch = 1000;

struct RangeCase
{
    double minimum, maximum;
    juce::var curve;
    const char* unit;
    float skewCentre; // the value that JUCE's skewed range puts at normalised 0.5
};

/** Normalised values spread over the range, the same sequence for both sides. */
class Sweep
{
public:
    float next() noexcept
    {
        position = std::fmod (position + 0.001237f, 1.0f);
        return position;
    }

private:
    float position = 0.0f;
};

enum class RoundTrip
{
    text,
    value
};

void compareRoundTrips (benchmark::State& state, const RangeCase& range, RoundTrip roundTrip)
{
    const DataTree target (ids::NumberParameter, { { ids::objectName, "p" },
                                                   { ids::min, range.minimum },
                                                   { ids::max, range.maximum },
                                                   { ids::curve, range.curve },
                                                   { ids::unit, range.unit } });
    const FloatParameterRangeBinding binding { target };

    juce::NormalisableRange<float> juceRange { static_cast<float> (range.minimum), static_cast<float> (range.maximum) };
    juceRange.setSkewForCentre (range.skewCentre);
    const juce::String unit { range.unit };
    const juce::AudioParameterFloat parameter { juce::ParameterID { "p", 1 }, "p", juceRange, juceRange.start,
                                                juce::AudioParameterFloatAttributes().withStringFromValueFunction (
                                                    [unit] (float value, int)
                                                    { return juce::String (value, 3) + unit; }) };

    if (std::abs (binding.getValueForText (binding.getText (0.5f)) - 0.5f) > 1e-4f)
    {
        state.SkipWithError ("the binding's text does not read back as its value");
        return;
    }

    Sweep oursSweep, theirsSweep;
    float sink = 0.0f;

    if (roundTrip == RoundTrip::value)
    {
        const auto& curve = binding.getCurve();
        const auto ours = [&] {
            sink += static_cast<float> (
                curve.toNormalised (static_cast<double> (binding.getTargetValue (oursSweep.next()))));
        };
        const auto theirs = [&] { sink += juceRange.convertTo0to1 (juceRange.convertFrom0to1 (theirsSweep.next())); };
        bench::compareInBatches (state, batch, "ours", ours, "theirs", theirs);
    }
    else
    {
        // The host's view: the conversions are public on the parameter base.
        const juce::AudioProcessorParameter& host = parameter;
        const auto ours = [&] { sink += binding.getValueForText (binding.getText (oursSweep.next())); };
        const auto theirs = [&] { sink += host.getValueForText (host.getText (theirsSweep.next(), 0)); };
        bench::compareInBatches (state, batch, "ours", ours, "theirs", theirs);
    }

    benchmark::DoNotOptimize (sink);
}

const RangeCase exponential { 20.0, 20000.0, "exp", "Hz", 632.456f };
const RangeCase skewed { 0.0, 100.0, 0.5, "ms", 20.0f };

void ExponentialRangeTextRoundTrip (benchmark::State& state)
{
    compareRoundTrips (state, exponential, RoundTrip::text);
}

void SkewedRangeTextRoundTrip (benchmark::State& state)
{
    compareRoundTrips (state, skewed, RoundTrip::text);
}

void ExponentialRangeValueRoundTrip (benchmark::State& state)
{
    compareRoundTrips (state, exponential, RoundTrip::value);
}

void SkewedRangeValueRoundTrip (benchmark::State& state)
{
    compareRoundTrips (state, skewed, RoundTrip::value);
}
} // namespace

BENCHMARK (ExponentialRangeTextRoundTrip);
BENCHMARK (SkewedRangeTextRoundTrip);
BENCHMARK (ExponentialRangeValueRoundTrip);
BENCHMARK (SkewedRangeValueRoundTrip);
