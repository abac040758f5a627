/*
 * Turns the "audioIO" table of a configuration into bus names and the channel sets those buses may
 * take. parseAudioIOConfig drives the rest: it reads the names, checks how many there are, then
 * hands the elements of "layouts" one by one to parseLayoutAlternative, which appends those that
 * fit. How far a declaration gets decides what is kept: if the names are missing or their counts
 * are refused, names and layouts are both default; after that the declared names stay and only the
 * layouts can be default. No state outlives a call.
 */
#include "engine/audio_io_config.h"

#include "foundation/identifiers.h"
#include "foundation/logging.h"
#include "foundation/value_helpers.h"

namespace tolvin
{
namespace
{
    constexpr const char* monoWord = "mono";
    constexpr const char* stereoWord = "stereo";

    // Message text of a list element: strings as they are, anything else as the value's text.
    juce::String elementText (const juce::var& element)
    {
        return element.isString() ? element.toString() : valueToText (element);
    }

    // Splits each pair into the per-bus array (first) and the distinct sets (second). The
    // parameters are taken by value, so a caller can move a list in or pass a const one to be
    // copied.
    AudioIOLayout makeLayout (ChannelList inputs, ChannelList outputs)
    {
        return { std::move (inputs.first), std::move (inputs.second), std::move (outputs.first),
                 std::move (outputs.second) };
    }

    // The array keeps one entry per bus while the sorted set drops duplicates: a count of 3 with
    // stereo gives three entries and one kind. A count of 0 leaves both empty, as for an
    // instrument without inputs.
    ChannelList repeatedSet (std::size_t count, const juce::AudioChannelSet& set)
    {
        ChannelList list;
        for (std::size_t bus = 0; bus < count; ++bus)
        {
            list.first.add (set);
            list.second.add (set);
        }
        return list;
    }

    // Declared counts a set of buses must have; reports the first broken rule.
    bool busCountsAllowed (std::size_t numInputs, std::size_t numOutputs, bool isEffect)
    {
        const auto key = ids::audioIO.toString();
        if (isEffect)
        {
            // The rules form one chain, so a single message is logged: an effect with 3 inputs and
            // no outputs hears only about its inputs.
            if (numInputs == 0 || numInputs > 2)
                luaError ("'{}': effects may only specify 1 or 2 input buses, got: {}", key, numInputs);
            else if (numOutputs < 1)
                luaError ("'{}': effects must specify at least 1 output bus, got: {}", key, numOutputs);
            else
                return true;
        }
        else
        {
            if (numInputs > 1)
                luaError ("'{}': instruments may only specify 0 or 1 input buses, got: {}", key, numInputs);
            else if (numOutputs < 1)
                luaError ("'{}': instruments must specify at least 1 output bus, got: {}", key, numOutputs);
            else
                return true;
        }
        return false;
    }

    void reportInputCount (int numInputs)
    {
        luaError ("'{}.layouts': each alternative must have {} inputs, as defined by 'audio.inputs'",
                  ids::audioIO.toString(), numInputs);
    }

    void reportOutputCount (int numOutputs)
    {
        luaError ("'{}.layouts': each alternative must have {} outputs, as defined by 'audio.outputs'",
                  ids::audioIO.toString(), numOutputs);
    }
} // namespace

// No list and an empty list are different results. An empty one counts as a declaration of zero
// buses and goes on to the count check, while two absent lists lead straight to the defaults.
std::optional<std::vector<juce::String>> parseBusNames (const var::ArrayMap& table, const juce::Identifier& key)
{
    const auto* list = var::ArrayMap::fromVar (table.named[key]);
    if (list == nullptr)
        return std::nullopt;

    std::vector<juce::String> names;
    for (const auto& element : list->array)
    {
        // A skipped element takes no bus position: a list of "a", 5, "b" gives two names, and the
        // layouts must then describe two buses.
        if (element.isString())
            names.push_back (element.toString());
        else
            luaError ("'audioIO': non-string element ignored in '{}' list: {}", key.toString(), elementText (element));
    }
    return names;
}

std::optional<ChannelList> parseChannelList (const var::ArrayMap& alternative, const juce::Identifier& key)
{
    const auto* list = var::ArrayMap::fromVar (alternative.named[key]);
    if (list == nullptr)
        return std::nullopt;

    ChannelList channels;
    for (const auto& element : list->array)
    {
        // The comparison is exact and case-sensitive, so "Stereo" is refused.
        const auto word = element.toString();
        const auto set = word == monoWord     ? std::optional (juce::AudioChannelSet::mono())
                         : word == stereoWord ? std::optional (juce::AudioChannelSet::stereo())
                                              : std::nullopt;
        if (! set)
        {
            luaError ("'audioIO.{}': Invalid channel element found: {}.\nhint: Should be \"mono\" or \"stereo\".",
                      key.toString(), elementText (element));
            // Skipping makes the list shorter, which parseLayoutAlternative then notices: with two
            // declared inputs, "mono" and "quad" leave one entry, and the whole alternative is
            // dropped.
            continue;
        }
        channels.first.add (*set);
        channels.second.add (*set);
    }
    return channels;
}

void parseLayoutAlternative (int numInputs, int numOutputs, const juce::var& alternative,
                             std::vector<AudioIOLayout>& layouts)
{
    const auto* table = var::ArrayMap::fromVar (alternative);
    if (table == nullptr)
    {
        luaError ("'{}.layouts': element is invalid (should be a table): {}", ids::audioIO.toString(),
                  elementText (alternative));
        return;
    }

    // Both directions are parsed before either is checked, so unknown words in both lists are
    // logged even when the alternative is refused for its inputs.
    auto inputs = parseChannelList (*table, ids::inputs);
    const auto outputs = parseChannelList (*table, ids::outputs);

    if (! inputs)
    {
        // The inputs list may be left out only when no input bus is declared, which the count
        // rules permit for instruments.
        if (numInputs > 0)
        {
            reportInputCount (numInputs);
            return;
        }
        // An empty list stands in for the missing one, so the dereferences below are valid and its
        // size of 0 matches numInputs.
        inputs.emplace();
    }

    // There is no such exception for outputs, since busCountsAllowed demands at least one output
    // bus of effects and instruments alike.
    if (! outputs)
    {
        reportOutputCount (numOutputs);
        return;
    }

    // Both sizes are compared before anything is reported, so an alternative wrong in both
    // directions logs both messages.
    const bool inputsMatch = inputs->first.size() == numInputs;
    const bool outputsMatch = outputs->first.size() == numOutputs;
    if (! inputsMatch)
        reportInputCount (numInputs);
    if (! outputsMatch)
        reportOutputCount (numOutputs);
    if (inputsMatch && outputsMatch)
        layouts.push_back (makeLayout (std::move (*inputs), *outputs));
}

AudioIOConfig makeDefaultLayouts (std::vector<juce::String> inputNames, std::vector<juce::String> outputNames,
                                  bool isEffect)
{
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    // The counts are taken here because the names are moved away in the return statement.
    const auto numInputs = inputNames.size();
    const auto numOutputs = outputNames.size();

    std::vector<AudioIOLayout> layouts;
    // The order of these entries is the order of the result. An effect with one input and two
    // outputs gets stereo to two stereo, mono to two mono, then mono to two stereo; an instrument
    // gets the first two.
    layouts.push_back (makeLayout (repeatedSet (numInputs, stereo), repeatedSet (numOutputs, stereo)));
    layouts.push_back (makeLayout (repeatedSet (numInputs, mono), repeatedSet (numOutputs, mono)));
    if (isEffect)
        layouts.push_back (makeLayout (repeatedSet (numInputs, mono), repeatedSet (numOutputs, stereo)));

    return { std::move (layouts), std::move (inputNames), std::move (outputNames), static_cast<int> (numInputs),
             static_cast<int> (numOutputs) };
}

AudioIOConfig makeDefaultAudioIO (bool isEffect)
{
    std::vector<juce::String> inputs;
    if (isEffect)
        inputs.push_back ("audioIn");
    return makeDefaultLayouts (std::move (inputs), { "audioOut" }, isEffect);
}

AudioIOConfig parseAudioIOConfig (const var::ArrayMap* audioIO, bool isEffect)
{
    if (audioIO == nullptr)
        return makeDefaultAudioIO (isEffect);

    auto inputs = parseBusNames (*audioIO, ids::inputs);
    auto outputs = parseBusNames (*audioIO, ids::outputs);
    if (! inputs && ! outputs)
        return makeDefaultAudioIO (isEffect);

    // One list is enough to get here, and the absent one counts as zero buses. An instrument may
    // therefore name only its outputs, whereas an effect that does so fails the check below.
    auto inputNames = inputs.value_or (std::vector<juce::String> {});
    auto outputNames = outputs.value_or (std::vector<juce::String> {});
    // A refusal discards the declared names too, and "layouts" is not looked at. Past this point
    // there is at least one output and there are at most two inputs.
    if (! busCountsAllowed (inputNames.size(), outputNames.size(), isEffect))
        return makeDefaultAudioIO (isEffect);

    const auto& layoutsValue = audioIO->named[ids::layouts];
    // Layouts are optional: without a table here the declared names are kept and no message is
    // logged.
    const auto* layoutList = var::ArrayMap::fromVar (layoutsValue);
    if (layoutList == nullptr)
        return makeDefaultLayouts (std::move (inputNames), std::move (outputNames), isEffect);

    // juce::Array counts in int, so the sizes are converted once here, before the names are moved
    // into the result.
    const auto numInputs = static_cast<int> (inputNames.size());
    const auto numOutputs = static_cast<int> (outputNames.size());
    std::vector<AudioIOLayout> layouts;
    for (const auto& alternative : layoutList->array)
        parseLayoutAlternative (numInputs, numOutputs, alternative, layouts);

    // One fitting alternative is enough to go on. An empty table ends up here as well as one whose
    // elements were all refused, which keeps the result from ever having no layouts.
    if (layouts.empty())
    {
        luaError ("'{}.layouts' contains no valid declarations: {}", ids::audioIO.toString(), layoutList->toString());
        return makeDefaultLayouts (std::move (inputNames), std::move (outputNames), isEffect);
    }

    return { std::move (layouts), std::move (inputNames), std::move (outputNames), numInputs, numOutputs };
}
} // namespace tolvin
