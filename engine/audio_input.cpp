#include "engine/audio_input.h"

#include <algorithm>

namespace tolvin
{
AudioInput::AudioInput (const juce::Identifier& name, std::initializer_list<ChannelLayout> layouts) : Port (name)
{
    jassert (layouts.size() <= acceptedLayouts.size());
    numAcceptedLayouts = std::min (layouts.size(), acceptedLayouts.size());
    std::copy_n (layouts.begin(), numAcceptedLayouts, acceptedLayouts.begin());
}

AudioInput::AudioInput (const juce::Identifier& name)
    : AudioInput (name, { ChannelLayout::mono, ChannelLayout::stereo })
{
}

ChannelLayout AudioInput::getChannelLayout() const
{
    if (numAcceptedLayouts == 1)
        return acceptedLayouts[0];

    // A source whose layout follows this very input (a node cabled to its own
    // input) asks this input again while it is being answered: the inner
    // question counts as mono, so the answer settles on the other sources.
    if (askingSources)
        return ChannelLayout::mono;

    const juce::ScopedValueSetter<bool> asking (askingSources, true);
    const auto& sources = getSources();
    const bool anyStereo =
        std::any_of (sources.begin(), sources.end(),
                     [] (const AudioOutput* source) { return source->getChannelLayout() == ChannelLayout::stereo; });
    return anyStereo ? ChannelLayout::stereo : ChannelLayout::mono;
}

ChannelLayout AudioInput::resolveLayout()
{
    if (resolvedLayout)
        return *resolvedLayout;

    // Asked back while its own sources are being asked: answer without keeping
    // the provisional layout, which the outer question settles.
    if (askingSources)
        return getChannelLayout();

    resolvedLayout = getChannelLayout();
    return *resolvedLayout;
}

void AudioInput::updateChannels (double, int)
{
    const auto layout = getChannelLayout();
    resolvedLayout = layout;
    numChannels = tolvin::getNumChannels (layout);
    silent = false;

    const auto& sources = getSources();
    directSource = sources.size() == 1 && sources.front()->getChannelLayout() == layout ? sources.front() : nullptr;
}

void AudioInput::beginBlock (const BlockContext& context)
{
    if (directSource != nullptr)
    {
        readInPlace (*directSource);
        return;
    }

    channels = assignedChannels;
    numSamples = static_cast<std::size_t> (context.numSamples);

    bool anyNonSilent = false;

    for (const auto* source : getSources())
    {
        if (source->isSilent())
            continue;

        if (anyNonSilent)
            addFrom (*source);
        else
            copyFrom (*source);

        anyNonSilent = true;
    }

    silent = ! anyNonSilent;
}
} // namespace tolvin
