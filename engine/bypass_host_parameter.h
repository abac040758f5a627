#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace tolvin
{
/** The host's bypass switch that every project offers, last in its host
    parameter tree: id "byps" (version hint 1), name "Bypass", off by default. */
class BypassHostParameter final : public juce::AudioParameterBool
{
public:
    /** The id a script parameter may never take. */
    static constexpr const char* parameterId = "byps";

    BypassHostParameter();

    /** Whether the host ever turned the switch on; turning it off again leaves this set. Any thread. */
    bool isBypassRequested() const noexcept { return bypassRequested.load(); }

protected:
    void valueChanged (bool newValue) override;

private:
    std::atomic<bool> bypassRequested { false };
};
} // namespace tolvin
