/*
 * Turns a convolution request into an engine: load reads the impulse response into a buffer, then
 * passes it to the installed builder. Reading stops at the first failing step, logs one line and
 * yields null. The cache object holds only the two callbacks, and getKey gives the number that
 * tells requests apart.
 */
#include "foundation/convolution_cache.h"

#include "foundation/logging.h"
#include "foundation/request_key.h"

#include <limits>

namespace tolvin
{
namespace
{
    /** Reads the file's samples and sample rate; false, with the file's line
        logged, when it cannot be read or is not mono or stereo audio. */
    bool readImpulseResponse (const ResourceReference& ir, const AudioFormatsSource& formats,
                              juce::AudioBuffer<float>& samples, double& sampleRate)
    {
        // Logs the reason and returns false, so that a failing step can log and leave in one
        // statement.
        const auto couldNotLoad = [&] (int code)
        {
            luaError ("Error: impulse response '{}' could not be loaded: {}", ir.path,
                      std::error_code (code, ImpulseResponseErrorCode::get()).message());
            return false;
        };

        auto opened = openProjectResource (ir);
        if (opened.stream == nullptr)
            return couldNotLoad (ImpulseResponseErrorCode::cannotOpen);

        // An empty callback and one that returns null are treated alike.
        const auto formatList = formats ? formats() : nullptr;
        if (formatList == nullptr)
            return couldNotLoad (ImpulseResponseErrorCode::unknownFormat);
        // The reader takes over the stream, so opened.stream must not be used after this.
        const std::unique_ptr<juce::AudioFormatReader> reader (formatList->createReaderFor (std::move (opened.stream)));
        if (reader == nullptr)
            return couldNotLoad (ImpulseResponseErrorCode::unknownFormat);

        // Judged on the file's header, so that a rejected file's samples are never read.
        if (reader->sampleRate == 0.0 || reader->lengthInSamples <= 0)
        {
            luaError ("Error: impulse response '{}' does not contain valid audio data", ir.path);
            return false;
        }
        if (reader->numChannels != 1 && reader->numChannels != 2)
        {
            luaError ("Error: impulse response '{}' has {} channels. Impulse responses must be mono or stereo", ir.path,
                      reader->numChannels);
            return false;
        }
        // juce::AudioBuffer counts samples in int, so more than 2147483647 per channel, about 12.4
        // hours at 48 kHz, cannot be held. This check makes the cast below lossless.
        if (reader->lengthInSamples > std::numeric_limits<int>::max())
            return couldNotLoad (ImpulseResponseErrorCode::cannotRead);

        const auto length = static_cast<int> (reader->lengthInSamples);
        samples.setSize (static_cast<int> (reader->numChannels), length);
        if (! reader->read (&samples, 0, length, 0, true, true))
            return couldNotLoad (ImpulseResponseErrorCode::cannotRead);
        // Written only on success; after a failure the caller must ignore samples too, which may
        // already be resized.
        sampleRate = reader->sampleRate;
        return true;
    }
} // namespace

const ImpulseResponseErrorCode& ImpulseResponseErrorCode::get() noexcept
{
    // Error codes compare their categories by address, so there must be just one instance. Its
    // initialisation is thread-safe.
    static const ImpulseResponseErrorCode instance;
    return instance;
}

std::string ImpulseResponseErrorCode::message (int code) const
{
    switch (code)
    {
        case cannotOpen: return "the file could not be opened";
        case unknownFormat: return "no audio format reads the file";
        case cannotRead: return "the samples could not be read";
        default: return "unknown error";
    }
}

ConvolutionCache::ConvolutionCache (ConvolutionBuilder engineBuilder, AudioFormatsSource audioFormats)
    : builder (std::move (engineBuilder)), formats (std::move (audioFormats))
{
}

// The path is hashed, not the file's content, so a file changed in place keeps its key. A new
// request field that changes the built engine must be folded in here, or differing requests would
// share a key.
std::uint64_t ConvolutionCache::getKey (const Request& request) noexcept
{
    return RequestKey::fromText (request.ir.path)
        .with (request.objectId)
        .with (request.spec.sampleRate)
        .with (request.spec.maximumBlockSize)
        .with (request.spec.numChannels)
        .with (request.mode)
        .with (request.irResamplingMode)
        .with (request.normalizationEnabled)
        .get();
}

std::shared_ptr<ConvolutionCache::Value> ConvolutionCache::load (const Request& request) const
{
    juce::AudioBuffer<float> impulse;
    double sampleRate = 0.0;
    // The builder is tested last, so a bad file is logged even when none is installed.
    if (! readImpulseResponse (request.ir, formats, impulse, sampleRate) || ! builder)
        return nullptr;
    // The impulse lives only until this call returns; a builder that needs the samples longer must
    // copy them.
    return builder (request, impulse, sampleRate);
}
} // namespace tolvin
