#pragma once

#include "foundation/audio_formats_source.h"
#include "foundation/resource_reference.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <system_error>

namespace tolvin
{
namespace dsp
{
    /** The convolution node's engine; defined with the node, above the foundation. */
    class Convolution;
} // namespace dsp

/** A convolution node's request for an engine loaded with an impulse response. */
struct ConvolutionRequest
{
    /** The requesting node's "__objectId": every node gets an engine of its own. */
    std::int64_t objectId = 0;
    /** The impulse-response audio file. */
    ResourceReference ir;
    juce::dsp::ProcessSpec spec {};
    /** 0 "uniform", 1 "nonUniform256", 2 "nonUniform512", 3 "nonUniform1024",
        4 "nonUniform2048", 5 "nonUniform4096". */
    std::uint32_t mode = 0;
    /** 0 "fast", 1 "sinc", 2 "windowedSinc". */
    std::uint32_t irResamplingMode = 0;
    /** 0 or 1. */
    std::uint32_t normalizationEnabled = 0;
    /** The project's queue, put in for the builder; not part of the key. */
    std::shared_ptr<juce::dsp::ConvolutionMessageQueue> messageQueue;
};

/** Builds the engine for a request from the impulse response read out of its
    file: created with the request's mode and message queue, prepared with its
    spec, given its resampling mode, then loaded with the impulse response
    (stereo, untrimmed, normalised as the request says) and rebuilt. Null when
    it cannot. Installed by the project; worker thread. */
using ConvolutionBuilder = std::function<std::shared_ptr<dsp::Convolution> (
    const ConvolutionRequest& request, const juce::AudioBuffer<float>& impulse, double impulseSampleRate)>;

/** Why an impulse-response file could not be read as audio ("Impulse response error"). */
class ImpulseResponseErrorCode final : public std::error_category
{
public:
    enum : int
    {
        cannotOpen = 1,
        unknownFormat = 2,
        cannotRead = 3
    };

    /** The process's one instance. */
    static const ImpulseResponseErrorCode& get() noexcept;

    const char* name() const noexcept override { return "Impulse response error"; }
    std::string message (int code) const override;
};

/** Reads impulse responses and has the installed builder make engines of
    them, for ResourceCacheRealtimeSafeExecutor. A file that is not mono or
    stereo audio with samples is rejected with a line of its own on "lua". */
class ConvolutionCache
{
public:
    using Request = ConvolutionRequest;
    using Value = dsp::Convolution;

    static constexpr const char* accessErrorFormat = "Convolution IR '{}' could not be accessed: {}";

    /** Without a builder every load produces nothing; without formats every
        impulse response is a file no audio format reads. */
    explicit ConvolutionCache (ConvolutionBuilder engineBuilder = {}, AudioFormatsSource audioFormats = {});

    /** The path's hash, folded with the object id, the spec and the three settings. */
    static std::uint64_t getKey (const Request& request) noexcept;
    static const ResourceReference& getResource (const Request& request) noexcept { return request.ir; }

    /** The built engine, or null when the file cannot be read, is rejected or
        the builder gives nothing. Worker thread. */
    std::shared_ptr<Value> load (const Request& request) const;

private:
    ConvolutionBuilder builder;
    AudioFormatsSource formats;
};
} // namespace tolvin
