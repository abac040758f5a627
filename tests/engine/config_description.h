#pragma once

#include "engine/project_config.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvin::test
{
/** The five identity fields joined by "|". */
inline std::string describeInfo (const ProjectInfo& info)
{
    return juce::StringArray { info.root, info.name, info.companyName, info.bundleIdentifier, info.version }
        .joinIntoString ("|")
        .toStdString();
}

inline std::string describeSets (const juce::Array<juce::AudioChannelSet>& sets)
{
    juce::StringArray words;
    for (const auto& set : sets)
        words.add (set == juce::AudioChannelSet::mono()     ? "mono"
                   : set == juce::AudioChannelSet::stereo() ? "stereo"
                                                            : "?");
    return words.joinIntoString (",").toStdString();
}

inline std::string joinNames (const std::vector<juce::String>& names)
{
    juce::StringArray joined;
    for (const auto& name : names)
        joined.add (name);
    return joined.joinIntoString (",").toStdString();
}

/** "in[names] out[names]" and one "inputs>outputs" word list per layout, for example
    "in[audioIn] out[audioOut] stereo>stereo mono>mono". */
inline std::string describeAudio (const AudioIOConfig& config)
{
    juce::String text;
    text << "in[" << joinNames (config.inputBusNames) << "] out[" << joinNames (config.outputBusNames) << "]";
    for (const auto& layout : config.layouts)
        text << " " << describeSets (layout.inputSets) << ">" << describeSets (layout.outputSets);
    return text.toStdString();
}

/** The invariants of a loaded declaration: counts as the names, every layout with one
    set per bus, and the distinct sets exactly those of the bus lists. */
inline void expectConsistent (const AudioIOConfig& config, const std::string& title)
{
    ASSERT_FALSE (config.layouts.empty()) << title;
    EXPECT_EQ (config.numInputBuses, static_cast<int> (config.inputBusNames.size())) << title;
    EXPECT_EQ (config.numOutputBuses, static_cast<int> (config.outputBusNames.size())) << title;
    const auto distinct = [] (const juce::Array<juce::AudioChannelSet>& sets)
    {
        juce::SortedSet<juce::AudioChannelSet> kinds;
        for (const auto& set : sets)
            kinds.add (set);
        return kinds;
    };
    for (const auto& layout : config.layouts)
    {
        EXPECT_EQ (layout.inputSets.size(), config.numInputBuses) << title;
        EXPECT_EQ (layout.outputSets.size(), config.numOutputBuses) << title;
        EXPECT_TRUE (layout.inputSetKinds == distinct (layout.inputSets)) << title;
        EXPECT_TRUE (layout.outputSetKinds == distinct (layout.outputSets)) << title;
    }
}
} // namespace tolvin::test
