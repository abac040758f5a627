#pragma once

#include "foundation/array_map.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>
#include <utility>
#include <vector>

namespace tolvin
{
/** One supported arrangement of all buses: a channel set per bus, and the
    distinct sets of each direction. Only mono (centre) and stereo occur. */
struct AudioIOLayout
{
    /** The channel set of every input bus, in bus order. */
    juce::Array<juce::AudioChannelSet> inputSets;
    /** The distinct sets among inputSets. */
    juce::SortedSet<juce::AudioChannelSet> inputSetKinds;
    /** The channel set of every output bus, in bus order. */
    juce::Array<juce::AudioChannelSet> outputSets;
    /** The distinct sets among outputSets. */
    juce::SortedSet<juce::AudioChannelSet> outputSetKinds;
};

/** The validated audio declaration of a project configuration. Every layout
    holds exactly numInputBuses input sets and numOutputBuses output sets. */
struct AudioIOConfig
{
    /** Supported layouts in declaration order; never empty after loading. */
    std::vector<AudioIOLayout> layouts;
    std::vector<juce::String> inputBusNames;
    std::vector<juce::String> outputBusNames;
    /** inputBusNames' size when there are layouts, else 0. */
    int numInputBuses = 0;
    /** outputBusNames' size when there are layouts, else 0. */
    int numOutputBuses = 0;
};

/** The channel sets of one direction of an alternative, in bus order, and the distinct ones. */
using ChannelList = std::pair<juce::Array<juce::AudioChannelSet>, juce::SortedSet<juce::AudioChannelSet>>;

/** Validates the configuration's "audioIO" table (null when it has none) under
    the effect or the instrument rules. Faults are logged on "lua" and fall back
    to defaults; the result always has layouts. */
AudioIOConfig parseAudioIOConfig (const var::ArrayMap* audioIO, bool isEffect);

/** The string elements of the list under key; nothing when it is missing or not
    a table. Other elements are logged and skipped. */
std::optional<std::vector<juce::String>> parseBusNames (const var::ArrayMap& table, const juce::Identifier& key);

/** The "mono" and "stereo" words of the list under key; nothing when it is
    missing or not a table. Other words are logged and skipped. */
std::optional<ChannelList> parseChannelList (const var::ArrayMap& alternative, const juce::Identifier& key);

/** Appends the alternative to layouts when it is a table with one known channel
    word per declared bus in each direction; else logs why and skips it. */
void parseLayoutAlternative (int numInputs, int numOutputs, const juce::var& alternative,
                             std::vector<AudioIOLayout>& layouts);

/** The buses of a configuration without a usable declaration: "audioIn" (effects
    only) and "audioOut", with the default layouts. */
AudioIOConfig makeDefaultAudioIO (bool isEffect);

/** The declared names with the default layouts, every bus of a direction alike:
    stereo to stereo and mono to mono, and for effects also mono to stereo. */
AudioIOConfig makeDefaultLayouts (std::vector<juce::String> inputNames, std::vector<juce::String> outputNames,
                                  bool isEffect);
} // namespace tolvin
