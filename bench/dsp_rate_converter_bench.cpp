// Our streaming rate converter against libsamplerate's "medium" sinc
// converter, 44100 Hz to 48 kHz and back, on stereo blocks of 128 samples of
// a tone. Each case times both in alternating batches, so that both see the
// same load on the machine, and reports per block "ours" and "libsamplerate"
// (seconds, shown scaled) and "ratio" (ours / libsamplerate's time; at or
// below 2 is the goal), and the signal-to-noise ratio in dB of each output
// against the best-fitting tone at the output rate, "SNR_ours" and
// "SNR_libsamplerate". The Time column covers one batch of each.
#include "bench/batch_comparison.h"
#include "dsp/blocks/input_rate_converter.h"

#include <benchmark/benchmark.h>
#include <samplerate.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace
{
constexpr int blockSize = 128;
constexpr int numChannels = 2;
constexpr int signalLength = 48000;
// Output samples left out of the SNR while both converters fill their histories.
constexpr std::size_t settling = 2048;

/** A stereo tone, planar and interleaved. */
struct Tone
{
    juce::AudioBuffer<float> planar;
    std::vector<float> interleaved;

    Tone (double frequency, double sampleRate)
        : planar (numChannels, signalLength), interleaved (numChannels * signalLength)
    {
        for (int i = 0; i < signalLength; ++i)
        {
            const auto value =
                static_cast<float> (0.5 * std::sin (2.0 * std::numbers::pi * frequency * i / sampleRate));
            for (int c = 0; c < numChannels; ++c)
            {
                planar.setSample (c, i, value);
                interleaved[static_cast<std::size_t> (i * numChannels + c)] = value;
            }
        }
    }
};

/** Signal-to-noise ratio of samples against the tone of that frequency that
    fits them best (least squares over sine and cosine). */
double snrDecibels (const std::vector<float>& samples, double frequency, double sampleRate)
{
    double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
    for (auto i = settling; i < samples.size(); ++i)
    {
        const auto phase = 2.0 * std::numbers::pi * frequency * static_cast<double> (i) / sampleRate;
        const auto s = std::sin (phase), c = std::cos (phase);
        ss += s * s;
        sc += s * c;
        cc += c * c;
        ys += samples[i] * s;
        yc += samples[i] * c;
    }
    const auto det = ss * cc - sc * sc;
    const auto a = (ys * cc - yc * sc) / det;
    const auto b = (yc * ss - ys * sc) / det;

    double signal = 0, noise = 0;
    for (auto i = settling; i < samples.size(); ++i)
    {
        const auto phase = 2.0 * std::numbers::pi * frequency * static_cast<double> (i) / sampleRate;
        const auto fit = a * std::sin (phase) + b * std::cos (phase);
        signal += fit * fit;
        noise += (samples[i] - fit) * (samples[i] - fit);
    }
    return 10.0 * std::log10 (signal / noise);
}

/** Our input converter streaming the tone block by block; the left channel of
    what it writes is kept when asked. */
class Ours
{
public:
    Ours (double inputRate, double outputRate, const Tone& toneToConvert) : tone (toneToConvert)
    {
        tolvin::dsp::RateConverter::buildSincTable (table, 16.0);
        converter.prepare ({ inputRate, blockSize, numChannels });
        converter.outputRate = static_cast<std::uint32_t> (outputRate);
        converter.updateAntiAliasingFilter();
        converter.reset();
        output.setSize (numChannels, blockSize * 2);
    }

    void processNextBlock (std::vector<float>* kept = nullptr)
    {
        juce::dsp::AudioBlock<float> out (output);
        const auto input = juce::dsp::AudioBlock<const float> (tone.planar)
                               .getSubBlock (static_cast<std::size_t> (position), blockSize);
        const auto written = converter.process (juce::dsp::ProcessContextNonReplacing<float> (input, out), table);
        if (kept != nullptr)
            kept->insert (kept->end(), output.getReadPointer (0), output.getReadPointer (0) + written);
        position = (position + blockSize) % (signalLength - signalLength % blockSize);
    }

private:
    const Tone& tone;
    tolvin::dsp::SincTable table;
    tolvin::dsp::InputRateConverter converter;
    juce::AudioBuffer<float> output;
    int position = 0;
};

/** libsamplerate's medium sinc converter streaming the same blocks. */
class Theirs
{
public:
    Theirs (double inputRate, double outputRate, const Tone& toneToConvert)
        : tone (toneToConvert), ratio (outputRate / inputRate), output (numChannels * blockSize * 2)
    {
        int error = 0;
        state.reset (src_new (SRC_SINC_MEDIUM_QUALITY, numChannels, &error));
        if (state == nullptr)
            throw std::runtime_error (src_strerror (error));
    }

    void processNextBlock (std::vector<float>* kept = nullptr)
    {
        SRC_DATA data {};
        data.data_in = tone.interleaved.data() + position * numChannels;
        data.input_frames = blockSize;
        data.src_ratio = ratio;

        while (data.input_frames > 0)
        {
            data.data_out = output.data();
            data.output_frames = static_cast<long> (output.size() / numChannels);
            src_process (state.get(), &data);
            if (kept != nullptr)
                for (long i = 0; i < data.output_frames_gen; ++i)
                    kept->push_back (output[static_cast<std::size_t> (i * numChannels)]);
            data.data_in += data.input_frames_used * numChannels;
            data.input_frames -= data.input_frames_used;
        }
        position = (position + blockSize) % (signalLength - signalLength % blockSize);
    }

private:
    struct Deleter
    {
        void operator() (SRC_STATE* s) const { src_delete (s); }
    };

    const Tone& tone;
    double ratio;
    std::unique_ptr<SRC_STATE, Deleter> state;
    std::vector<float> output;
    int position = 0;
};

template <typename Converter>
double snrOf (double inputRate, double outputRate, double frequency)
{
    const Tone tone (frequency, inputRate);
    Converter converter (inputRate, outputRate, tone);
    std::vector<float> kept;
    for (int block = 0; block < signalLength / blockSize; ++block)
        converter.processNextBlock (&kept);
    return snrDecibels (kept, frequency, outputRate);
}

/** Converts from range(0) Hz to range(1) Hz a tone of range(2) Hz. */
void ConvertRate (benchmark::State& state)
{
    const auto inputRate = static_cast<double> (state.range (0));
    const auto outputRate = static_cast<double> (state.range (1));
    const auto frequency = static_cast<double> (state.range (2));
    const Tone tone (frequency, inputRate);

    Ours ours (inputRate, outputRate, tone);
    Theirs theirs (inputRate, outputRate, tone);
    auto runOurs = [&] { ours.processNextBlock(); };
    auto runTheirs = [&] { theirs.processNextBlock(); };
    tolvin::bench::compareInBatches (state, 64, "ours", runOurs, "libsamplerate", runTheirs);

    state.counters["SNR_ours"] = snrOf<Ours> (inputRate, outputRate, frequency);
    state.counters["SNR_libsamplerate"] = snrOf<Theirs> (inputRate, outputRate, frequency);
}
} // namespace

BENCHMARK (ConvertRate)
    ->Args ({ 48000, 44100, 997 })
    ->Args ({ 44100, 48000, 997 })
    ->Args ({ 48000, 44100, 15000 })
    ->Args ({ 44100, 48000, 15000 })
    ->Unit (benchmark::kMicrosecond);
