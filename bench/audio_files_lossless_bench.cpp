// The lossless format against libFLAC at levels 0, 5 and 8 on a corpus the
// benchmark makes (music-like partials, speech-like bursts, silence, white
// noise, 16-bit content padded to 24 bits; stereo and mono): compression
// ratio, encoding, decoding the whole file and random reads of 256 and 4096
// frames, FLAC with a seek table every 4096 samples. Both decoders are read
// through juce::AudioFormatReader::read. Goals: decoding at least as fast as
// FLAC level 0, 256-frame random reads at least twice as fast.
#include "audio_files/lossless_audio_format.h"
#include "audio_files/lossless_encoder.h"
#include "bench/batch_comparison.h"

#include <FLAC/metadata.h>
#include <FLAC/stream_encoder.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <vector>

namespace
{
using namespace tolvin::experimental;

// The corpus is built around this rate: makeMusic counts 24000 frames as half a second, and both
// encoders are told the same rate.
constexpr double sampleRate = 48000.0;
// Four seconds per channel. Each signal holds exactly this many frames in each channel, which the
// decode length, the range of random starts and the raw size in BM_CompressionRatio all rely on.
constexpr int corpusFrames = 4 * 48000;
constexpr int flacLevels[] = { 0, 5, 8 };

/** Channels of 24-bit values. */
using Values = std::vector<std::vector<std::int32_t>>;

// The name goes into the benchmark labels; values holds one inner vector per channel, all of equal
// length.
struct Signal
{
    const char* name;
    Values values;
};

// 8388607, the largest signed 24-bit value. Used with either sign, it leaves -8388608 out, so the
// range is symmetric.
constexpr std::int32_t fullScale = (1 << 23) - 1;

std::int32_t toValue (double x)
{
    // Clamping comes before scaling, so an overshoot saturates instead of leaving the 24-bit
    // range: 1.2 gives 8388607, and 0.5 gives 4194303.5, rounded away from zero to 4194304.
    return static_cast<std::int32_t> (std::lround (std::clamp (x, -1.0, 1.0) * fullScale));
}

/** Decaying partials of a few notes over a noise floor about 74 dB down. */
Values makeMusic (int numChannels, std::mt19937& random)
{
    std::normal_distribution<double> noise (0.0, 0.0002);
    Values values (static_cast<std::size_t> (numChannels));
    const double notes[] = { 110.0, 164.8, 220.0, 277.2 };
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < corpusFrames; ++i)
        {
            const auto t = i / sampleRate;
            // The decay restarts every 0.5 s, the same boundary at which i / 24000 moves to the
            // next note. Frame 60000 is at 1.25 s: 0.25 s into its note, with index 2, so 220 Hz.
            // Changing the sample rate without the 24000 would let the two drift apart.
            const auto sinceNote = std::fmod (t, 0.5);
            const auto note = notes[static_cast<std::size_t> (i / 24000) % 4];
            double x = 0;
            // The channel number is a phase offset in radians, so stereo channels are related but
            // not equal. Higher partials start quieter and fade faster. Their amplitudes add up to
            // at most about 2.72, which the factor 0.3 below brings to 0.82, short of the clamp.
            for (int partial = 1; partial <= 8; ++partial)
                x += std::sin (2 * M_PI * note * partial * t + c) * std::exp (-sinceNote * 3 * partial) / partial;
            values[static_cast<std::size_t> (c)].push_back (toValue (0.3 * x + noise (random)));
        }
    return values;
}

/** Bursts of a buzz through a moving resonance, with pauses between them. */
Values makeSpeech (int numChannels, std::mt19937& random)
{
    std::normal_distribution<double> noise (0.0, 0.05);
    Values values (static_cast<std::size_t> (numChannels));
    for (int c = 0; c < numChannels; ++c)
    {
        // The state of the resonance starts from zero in each channel and must carry over from
        // frame to frame.
        double low = 0, band = 0;
        for (int i = 0; i < corpusFrames; ++i)
        {
            const auto t = i / sampleRate;
            // Each 0.4 s period has 0.25 s of sound and 0.15 s of pause.
            const bool voiced = std::fmod (t, 0.4) < 0.25;
            // A 140 Hz sawtooth between -0.5 and 0.5 plus noise. The noise is drawn in voiced
            // frames only, and separately per channel, so the channels share the buzz but not the
            // noise.
            const auto source = voiced ? (std::fmod (t * 140.0, 1.0) - 0.5) + noise (random) : 0.0;
            // The tuning coefficient of a state-variable filter whose centre sweeps between 200
            // and 1000 Hz.
            const auto f = 2 * std::sin (M_PI * (600 + 400 * std::sin (t * 7)) / sampleRate);
            low += f * band;
            // Uses the low value just updated; swapping the two lines would change the filter. The
            // 0.1 is the damping, so the resonance is narrow.
            band += f * (source - low - 0.1 * band);
            // The filter rings on through a pause, but the output there is exactly 0, which gives
            // the encoders true digital silence between bursts.
            values[static_cast<std::size_t> (c)].push_back (voiced ? toValue (0.2 * band) : 0);
        }
    }
    return values;
}

// Independent values over the whole range leave a predictor nothing to work with, so this signal
// shows how the formats cope with content that hardly compresses.
Values makeNoise (int numChannels, std::mt19937& random)
{
    std::uniform_int_distribution<std::int32_t> value (-fullScale, fullScale);
    Values values (static_cast<std::size_t> (numChannels));
    for (auto& channel : values)
        for (int i = 0; i < corpusFrames; ++i)
            channel.push_back (value (random));
    return values;
}

/** The music with its low 8 bits cleared, as 16-bit content in a 24-bit file. */
Values padded16 (Values values)
{
    for (auto& channel : values)
        for (auto& v : channel)
            v = v / 256 * 256;
    return values;
}

// A signal's position here is the first argument of every benchmark and its index in
// EncodedCorpus::files. The corpus is made on the first call, which comes while the benchmarks are
// being registered, through signalsAgainstLevels.
const std::vector<Signal>& getCorpus()
{
    static const auto corpus = []
    {
        // The fixed seed makes the corpus the same on each run. The signals draw from this one
        // generator in turn, so adding or reordering a random one changes those after it.
        std::mt19937 random (57);
        std::vector<Signal> signals;
        signals.push_back ({ "music", makeMusic (2, random) });
        signals.push_back ({ "speech", makeSpeech (2, random) });
        signals.push_back ({ "silence", Values (2, std::vector<std::int32_t> (corpusFrames)) });
        signals.push_back ({ "noise", makeNoise (2, random) });
        // padded16 takes its argument by value, so the music entry itself keeps its low bits.
        signals.push_back ({ "16-bit", padded16 (signals.front().values) });
        signals.push_back ({ "music-mono", makeMusic (1, random) });
        return signals;
    }();
    return corpus;
}

juce::MemoryBlock encodeOurs (const Values& values)
{
    std::vector<std::vector<int>> samples;
    std::vector<Lossless::EncoderChannel> channels;
    for (const auto& channel : values)
    {
        auto& shifted = samples.emplace_back();
        // Moves the 24-bit value to the top of a 32-bit int: 1 becomes 256 and -1 becomes -256.
        // The detour through unsigned avoids left-shifting a negative number.
        for (const auto v : channel)
            shifted.push_back (static_cast<int> (static_cast<std::uint32_t> (v) << 8));
        // The pointer stays good when samples grows, because moving an inner vector keeps its heap
        // buffer. Nothing may be appended to shifted after this.
        channels.push_back ({ shifted.data(), static_cast<std::uint32_t> (shifted.size()) });
    }
    juce::MemoryBlock file;
    {
        // The stream may grow the block beyond what was written and trims it when destroyed, so it
        // has to end in this scope before the block is returned and its size counted.
        juce::MemoryOutputStream output (file, false);
        Lossless::encode (output, channels, { sampleRate, 24 });
    }
    return file;
}

/** A FLAC file written by libFLAC at the level, with a seek point every 4096 samples. */
class FlacFile
{
public:
    // Encodes everything in the constructor; afterwards bytes holds the finished file. The
    // settings and metadata must be given before the stream is initialised.
    FlacFile (const Values& values, int level)
    {
        auto* encoder = FLAC__stream_encoder_new();
        const auto numChannels = static_cast<unsigned> (values.size());
        const auto frames = static_cast<FLAC__uint64> (values.front().size());
        FLAC__stream_encoder_set_channels (encoder, numChannels);
        FLAC__stream_encoder_set_bits_per_sample (encoder, 24);
        FLAC__stream_encoder_set_sample_rate (encoder, static_cast<unsigned> (sampleRate));
        FLAC__stream_encoder_set_compression_level (encoder, static_cast<unsigned> (level));
        FLAC__stream_encoder_set_total_samples_estimate (encoder, frames);
        // The points are placeholders that libFLAC fills in while encoding. It keeps the pointer
        // to the table rather than a copy, so the table is deleted only after the encoder has
        // finished.
        auto* seekTable = FLAC__metadata_object_new (FLAC__METADATA_TYPE_SEEKTABLE);
        FLAC__metadata_object_seektable_template_append_spaced_points_by_samples (seekTable, 4096, frames);
        FLAC__metadata_object_seektable_template_sort (seekTable, true);
        FLAC__stream_encoder_set_metadata (encoder, &seekTable, 1);
        // The encoder writes through the callbacks below, with this object as their client data.
        // The seek callback lets it go back and complete the stream header and the seek table.
        FLAC__stream_encoder_init_stream (encoder, &FlacFile::write, &FlacFile::seek, &FlacFile::tell, nullptr, this);

        std::vector<FLAC__int32> interleaved;
        interleaved.reserve (frames * numChannels);
        // libFLAC takes 24-bit values right-aligned in 32 bits, so they go in without the shift
        // that encodeOurs makes.
        for (std::size_t i = 0; i < frames; ++i)
            for (const auto& channel : values)
                interleaved.push_back (channel[i]);
        FLAC__stream_encoder_process_interleaved (encoder, interleaved.data(), static_cast<unsigned> (frames));
        // Flushes the last, possibly partial, block and rewrites the header, still calling write
        // and seek on this object.
        FLAC__stream_encoder_finish (encoder);
        FLAC__stream_encoder_delete (encoder);
        FLAC__metadata_object_delete (seekTable);
    }

    juce::MemoryBlock bytes;

private:
    static FLAC__StreamEncoderWriteStatus write (const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t size,
                                                 unsigned, unsigned, void* self)
    {
        auto& file = *static_cast<FlacFile*> (self);
        // Grows the block but never shrinks it: after a seek back, a rewrite of the header
        // replaces bytes in place and keeps the audio behind it.
        if (file.position + size > file.bytes.getSize())
            file.bytes.setSize (file.position + size);
        std::memcpy (static_cast<char*> (file.bytes.getData()) + file.position, buffer, size);
        file.position += size;
        return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
    }

    static FLAC__StreamEncoderSeekStatus seek (const FLAC__StreamEncoder*, FLAC__uint64 offset, void* self)
    {
        static_cast<FlacFile*> (self)->position = static_cast<std::size_t> (offset);
        return FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
    }

    static FLAC__StreamEncoderTellStatus tell (const FLAC__StreamEncoder*, FLAC__uint64* offset, void* self)
    {
        *offset = static_cast<FLAC__uint64> (static_cast<FlacFile*> (self)->position);
        return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
    }

    // Where the next write lands; seek moves it without touching the bytes.
    std::size_t position = 0;
};

// The stream refers to the block without copying it, so the block must outlive the reader; the
// static EncodedCorpus sees to that. The reader takes over the stream, and the last argument
// deletes it if opening fails.
std::unique_ptr<juce::AudioFormatReader> openOurs (const juce::MemoryBlock& file)
{
    Lossless::AudioFormat format;
    return std::unique_ptr<juce::AudioFormatReader> (
        format.createReaderFor (new juce::MemoryInputStream (file, false), true));
}

std::unique_ptr<juce::AudioFormatReader> openFlac (const juce::MemoryBlock& file)
{
    juce::FlacAudioFormat format;
    return std::unique_ptr<juce::AudioFormatReader> (
        format.createReaderFor (new juce::MemoryInputStream (file, false), true));
}

/** Each signal's file of ours and of FLAC at each level, made once. */
struct EncodedCorpus
{
    struct Files
    {
        juce::MemoryBlock ours;
        std::map<int, juce::MemoryBlock> flac;
    };
    // In the order of getCorpus, so one index serves both.
    std::vector<Files> files;

    // The first call encodes all signals, 6 times in our format and 18 in FLAC. The benchmarks
    // call it before their timed loop, so that cost stays out of the results.
    static const EncodedCorpus& get()
    {
        static const auto encoded = []
        {
            EncodedCorpus corpus;
            for (const auto& signal : getCorpus())
            {
                auto& files = corpus.files.emplace_back();
                files.ours = encodeOurs (signal.values);
                for (const auto level : flacLevels)
                    files.flac[level] = FlacFile (signal.values, level).bytes;
            }
            return corpus;
        }();
        return encoded;
    }
};

std::string flacName (int level)
{
    return "flac" + std::to_string (level);
}

void BM_CompressionRatio (benchmark::State& state)
{
    const auto& corpus = getCorpus();
    const auto& encoded = EncodedCorpus::get();
    // The sizes are fixed beforehand; the loop is there because the library needs one to run and
    // report.
    for (auto _ : state)
        benchmark::DoNotOptimize (encoded.files.size());
    const auto signal = static_cast<std::size_t> (state.range (0));
    // Three bytes per 24-bit sample: a stereo signal is 3 * 2 * 192000 = 1152000 bytes. A lower
    // ratio means a smaller file.
    const auto raw = 3.0 * static_cast<double> (corpus[signal].values.size() * corpusFrames);
    state.SetLabel (corpus[signal].name);
    state.counters["ours"] = static_cast<double> (encoded.files[signal].ours.getSize()) / raw;
    for (const auto level : flacLevels)
        state.counters[flacName (level)] = static_cast<double> (encoded.files[signal].flac.at (level).getSize()) / raw;
}

void BM_Encode (benchmark::State& state)
{
    const auto& signal = getCorpus()[static_cast<std::size_t> (state.range (0))];
    const auto level = static_cast<int> (state.range (1));
    state.SetLabel (std::string (signal.name) + " against " + flacName (level));
    // Both sides are timed from the same values to a complete file in memory, including their
    // sample conversion and buffer growth.
    tolvin::bench::compareInBatches (
        state, 1, "ours", [&] { benchmark::DoNotOptimize (encodeOurs (signal.values)); }, "flac",
        [&] { benchmark::DoNotOptimize (FlacFile (signal.values, level).bytes.getSize()); });
    // compareInBatches has just stored seconds per operation under this name, so this must follow
    // it. With 0.01 s the result is 19.2 million frames per second; a stereo frame counts once.
    state.counters["ours frames/s"] = corpusFrames / state.counters["ours"];
    state.counters["flac frames/s"] = corpusFrames / state.counters["flac"];
}

void BM_Decode (benchmark::State& state)
{
    const auto index = static_cast<std::size_t> (state.range (0));
    const auto level = static_cast<int> (state.range (1));
    const auto& files = EncodedCorpus::get().files[index];
    state.SetLabel (std::string (getCorpus()[index].name) + " against " + flacName (level));
    const auto ours = openOurs (files.ours);
    const auto flac = openFlac (files.flac.at (level));
    juce::AudioBuffer<float> buffer (static_cast<int> (ours->numChannels), corpusFrames);
    // Both readers decode into the same buffer, so neither gains from its memory layout.
    const auto readAll = [&] (juce::AudioFormatReader& reader)
    { return [&] { reader.read (&buffer, 0, corpusFrames, 0, true, true); }; };
    tolvin::bench::compareInBatches (state, 1, "ours", readAll (*ours), "flac", readAll (*flac));
    state.counters["ours frames/s"] = corpusFrames / state.counters["ours"];
    state.counters["flac frames/s"] = corpusFrames / state.counters["flac"];
}

void BM_RandomReads (benchmark::State& state)
{
    const auto index = static_cast<std::size_t> (state.range (0));
    const auto frames = static_cast<int> (state.range (1));
    const auto level = static_cast<int> (state.range (2));
    const auto& files = EncodedCorpus::get().files[index];
    state.SetLabel (std::string (getCorpus()[index].name) + " against " + flacName (level));
    const auto ours = openOurs (files.ours);
    const auto flac = openFlac (files.flac.at (level));
    juce::AudioBuffer<float> buffer (static_cast<int> (ours->numChannels), frames);
    // Both read the same places, in turns.
    const auto readAt = [&] (juce::AudioFormatReader& reader)
    {
        // Each closure owns a generator with the same seed, so ours and FLAC get the same sequence
        // of starts. It is mutable because the generator advances from read to read, across
        // batches too.
        return [&reader, &buffer, frames, random = std::mt19937 (5)]() mutable
        {
            // Both ends are included: for 256 frames the last start is 191744, and that read ends
            // exactly at the end of the file.
            std::uniform_int_distribution<int> start (0, corpusFrames - frames);
            reader.read (&buffer, 0, frames, start (random), true, true);
        };
    };
    tolvin::bench::compareInBatches (state, 64, "ours", readAt (*ours), "flac", readAt (*flac));
}

// Gives 18 cases. The order of the arguments must match the range indices in BM_Encode and
// BM_Decode.
void signalsAgainstLevels (benchmark::internal::Benchmark* benchmark)
{
    for (int signal = 0; signal < static_cast<int> (getCorpus().size()); ++signal)
        for (const auto level : flacLevels)
            benchmark->Args ({ signal, level });
}

void randomReads (benchmark::internal::Benchmark* benchmark)
{
    for (int signal = 0; signal < static_cast<int> (getCorpus().size()); ++signal)
        for (const auto frames : { 256, 4096 })
            benchmark->Args ({ signal, frames, 0 });
}
} // namespace

// The range is written out, so it has to follow the number of signals in getCorpus. One iteration
// is enough, as file sizes don't vary.
BENCHMARK (BM_CompressionRatio)->DenseRange (0, 5)->Iterations (1);
BENCHMARK (BM_Encode)->Apply (signalsAgainstLevels)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (BM_Decode)->Apply (signalsAgainstLevels)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_RandomReads)->Apply (randomReads)->Unit (benchmark::kMillisecond);
