#pragma once

#include <vector>

namespace tolvin::dsp
{
/** A windowed-sinc lowpass with a Kaiser window whose beta and order follow
    Kaiser's estimates for the attenuation (negative dB) and the transition
    width (a fraction of the sample rate). The order is always even, so the
    taps (order + 1 of them) are symmetric about a centre tap. Allocates. */
std::vector<float> designKaiserLowpass (float cutOffHz, double sampleRate, float normalisedTransitionWidth,
                                        float attenuationDb);

/** The lowpass of the half-band stage `stageIndex` of an oversampler whose
    base rate is baseSampleRate: stage s runs at 2^(s + 1) times the base rate,
    its transition band centred on a quarter of that rate, passing up to
    passBandHz (at most 0.45 of its input rate's half) and scaled to unity gain
    at 0 Hz. Every second tap either side of the centre is then negligible,
    which the polyphase branches exploit. Allocates. */
std::vector<float> designHalfBandFilter (int stageIndex, double baseSampleRate, float passBandHz, float attenuationDb);
} // namespace tolvin::dsp
