#pragma once

#include "dsp/blocks/fast_log_exp.h"
#include "dsp/blocks/smoothed_values.h"

#include <cstddef>

namespace tolvin::dsp
{
/** A smoothed 0..1 control and the gain curve g(x) = a (e^(b x) − 1) that
    maps it to a linear gain through g(0) = 0, g(0.5) = the gain at half and
    g(1) = the gain at full (never above it). The dry mix of the compressors
    and the "LinearLoudnessGain" node use it. Two pairs have no such curve and
    get the curve's limit there: half 6.0206 dB below full (within 0.01 dB)
    the straight line g(x) = gFull x, and half equal to full the flat curve
    g(x) = gFull for x > 0. Plain value; audio thread once set up. */
class LinearLoudnessGain
{
public:
    /** Value 0, ramps of rampTime at 44.1 kHz (220 steps), curve (−10, 0). */
    LinearLoudnessGain() noexcept;

    /** Sets the curve from the gains at half and at full, in dB; −100 dB or
        less is silence. */
    void setRange (float dBGainAtHalf, float dBGainAtFull) noexcept;

    /** The gain at x: a·fastExp32 (b·x) − a, or the limit curve. */
    float getGain (float x) const noexcept
    {
        applyCurve (&x, 1);
        return x;
    }

    /** The gains of count values, in place: one loop a shape, which the
        compiler vectorises. */
    void applyCurve (float* values, std::size_t count) const noexcept
    {
        switch (shape)
        {
            case Shape::line:
                for (std::size_t i = 0; i < count; ++i)
                    values[i] *= fullGain;
                return;
            case Shape::flat:
                for (std::size_t i = 0; i < count; ++i)
                    values[i] = values[i] > 0.0f ? fullGain : 0.0f;
                return;
            case Shape::exponential:
                for (std::size_t i = 0; i < count; ++i)
                    values[i] = a * fastExp32 (b * values[i]) - a;
                return;
        }
    }

    float getA() const noexcept { return a; }
    float getB() const noexcept { return b; }

    /** The smoothed control: write sampleRate, then reset; set its target
        and advance it through values[0]. */
    SmoothedValues<1> value;

    /** The ramp of the control, in seconds (as a float: 220 steps at 44.1 kHz, 239 at 48 kHz). */
    static constexpr float rampTime = 0.005f;

private:
    enum class Shape
    {
        exponential,
        line,
        flat
    };

    float a = 0.0f;
    float b = 0.0f;
    float fullGain = 1.0f;
    Shape shape = Shape::exponential;
};
} // namespace tolvin::dsp
