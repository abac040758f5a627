#include "engine/automation_target_index.h"
#include "foundation/identifiers.h"

#include <gtest/gtest.h>

namespace
{
using namespace tolvin;

DataTree named (const juce::var& objectName, std::initializer_list<DataTree> children = {})
{
    return DataTree { ids::Node, { { ids::objectName, objectName } }, children };
}

/** What a search of each level's children in order finds, one var comparison
    at a time; every dot starts a level, so "" and "a." name a child "". */
DataTree searchInOrder (const DataTree& tree, juce::String path)
{
    auto current = tree.getChildWithProperty (ids::objectName, path.upToFirstOccurrenceOf (".", false, false));
    while (path.containsChar ('.'))
    {
        path = path.fromFirstOccurrenceOf (".", false, false);
        current = current.getChildWithProperty (ids::objectName, path.upToFirstOccurrenceOf (".", false, false));
    }
    return current;
}

/** Levels with a name given twice, children without a name, and a level whose
    names include numbers, which equal several texts. */
DataTree makeAudio()
{
    DataTree audio { ids::AudioGraph };
    for (auto child : { named ("filter", { named ("cutoff"), named ("q") }), DataTree (ids::Node),
                        named ("filter", { named ("gain") }), named ("amp", { named ("gain"), named ("gain") }),
                        named ("numbers", { named (7), named ("7"), named (3.0), named ("x") }), named ("") })
        audio.addChild (child, -1, nullptr);
    return audio;
}

TEST (AutomationTargetIndex, FindsWhatASearchInOrderFinds)
{
    const auto audio = makeAudio();
    const AutomationTargetIndex index (audio);

    // Twice each, so the second answer comes from the levels already indexed.
    for (int pass = 0; pass < 2; ++pass)
        for (const auto* path :
             { "filter.cutoff", "filter.q", "filter.gain", "amp.gain", "amp", "numbers.7", "numbers.3", "numbers.x",
               "numbers.y", "", "amp.", "missing.gain", "filter.cutoff.more" })
            EXPECT_EQ (index.find (path), searchInOrder (audio, path)) << path << " in pass " << pass;

    EXPECT_EQ (index.find ("filter.cutoff"), audio.getChild (0).getChild (0));
    EXPECT_FALSE (index.find ("filter.gain").isValid());
    EXPECT_EQ (index.find ("amp.gain"), audio.getChild (3).getChild (0));
    EXPECT_EQ (index.find ("numbers.7"), audio.getChild (4).getChild (0));
    EXPECT_EQ (index.find ("numbers.3"), audio.getChild (4).getChild (2));
    EXPECT_EQ (index.find (""), audio.getChild (5));
}

TEST (AutomationTargetIndex, ANullTreeHoldsNothing)
{
    const AutomationTargetIndex index { DataTree() };
    EXPECT_FALSE (index.find ("filter").isValid());
    EXPECT_FALSE (index.getTree().isValid());
}
} // namespace
