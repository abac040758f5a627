/*
 * Checks how a choice parameter maps a name in the tree to an index into the engine's own list,
 * and how an array parameter holds on to the array it was given. A choice parameter finds its
 * child by name when built, or appends one, then follows the child's value while the exposed list
 * stays fixed. Names that are unknown or not exposed lead to a warning and a fallback. The fixture
 * must exist before the parameter, so that its log catches the messages of construction.
 */
#include "engine/choice_parameter.h"
#include "engine/immutable_array_parameter.h"
#include "foundation/array_map.h"
#include "foundation/identifiers.h"
#include "foundation/logging.h"
#include "tests/support/log_capture.h"
#include "tests/support/lua_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace
{
using namespace tolvin;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Indices in the tests refer to this order, lowShelf 0 and highShelf 1, even where a tree exposes
// just one of them.
const std::vector<juce::Identifier> shelves { "lowShelf", "highShelf" };

using test::luaTable;

/** A node "eq" with a "mode" child holding the given properties (no child when there are none). */
struct ChoiceFixture
{
    explicit ChoiceFixture (std::initializer_list<juce::NamedValueSet::NamedValue> properties = {})
    {
        // Returning early leaves the node childless, the case in which the parameter has to append
        // the child itself.
        if (properties.size() == 0)
            return;

        DataTree child (ids::ChoiceParameter, properties);
        child.setProperty (ids::objectName, "mode", nullptr);
        node.addChild (child, -1, nullptr);
    }

    // Looked up at each call because the child may not exist until the parameter is built. The
    // returned handle shares the node's data, so a property set through it reaches the parameter.
    DataTree child() const { return node.getChildWithProperty (ids::objectName, "mode"); }

    DataTree node { ids::Node, { { ids::objectName, "eq" } } };
    test::LogCapture log { getLuaLogger() };
};

TEST (ChoiceParameter, MissingChildIsAppendedWithEveryChoiceExposed)
{
    ChoiceFixture f;
    ChoiceParameterOptionalCallback<0> mode { "mode", shelves, f.node, "lowShelf" };

    const auto child = f.child();
    EXPECT_EQ (child.getType(), ids::ChoiceParameter);
    EXPECT_EQ (child.getProperty (ids::defaultValue), juce::var ("lowShelf"));
    EXPECT_EQ (child.getProperty (ids::value), juce::var ("lowShelf"));
    EXPECT_EQ (var::ArrayMap::fromVar (child.getProperty (ids::exposed))->toString(), "{\"lowShelf\", \"highShelf\"}");
    EXPECT_EQ (mode.getIndex(), 0);
    EXPECT_THAT (f.log.texts(), IsEmpty());

    f.child().setProperty (ids::value, "highShelf", nullptr);
    EXPECT_EQ (mode.getIndex(), 1);
}

TEST (ChoiceParameter, ValueThatIsNotExposedFallsBackToTheFirstExposedChoice)
{
    // Both names exist in the engine, but just highShelf is exposed. The class default fails
    // first, then the value, and the first exposed choice is used: position 0 in the exposed list,
    // engine index 1.
    ChoiceFixture f { { ids::exposed, luaTable ({ "highShelf" }) }, { ids::value, "lowShelf" } };
    ChoiceParameterOptionalCallback<0> mode { "mode", shelves, f.node, "lowShelf" };

    EXPECT_THAT (f.log.texts(), ElementsAre ("eq.mode.defaultValue: value 'lowShelf' is not an exposed value",
                                             "eq.mode.value: value 'lowShelf' is not an exposed value"));
    EXPECT_EQ (mode.getIndex(), 1);
    EXPECT_EQ (f.child().getProperty (ids::value), juce::var ("lowShelf")) << "nothing is written back";
}

TEST (ChoiceParameter, ExposedTextsMustMatchTheEngineExactlyAndOnce)
{
    // Non-strings are removed before names are matched, so the message about 3 comes first
    // although 3 stands last. "HighShelf" differs in case, the second "highShelf" is a repeat, and
    // one of four entries remains.
    ChoiceFixture f { { ids::exposed, luaTable ({ "HighShelf", "highShelf", "highShelf", 3 }) } };
    ChoiceParameterOptionalCallback<0> mode { "mode", shelves, f.node, "highShelf" };

    EXPECT_THAT (f.log.texts(),
                 ElementsAre ("eq.mode.exposed: should contain only strings, ignoring '3'.",
                              "eq.mode.exposed: value 'HighShelf' cannot be matched in the engine, ignoring.",
                              "eq.mode.exposed: value 'highShelf' cannot be used more than once, ignoring."));
    ASSERT_EQ (mode.getExposedChoices().size(), 1u);
    EXPECT_EQ (mode.getExposedChoices()[0].index, 1);
    EXPECT_EQ (mode.getIndex(), 1);
}

TEST (ChoiceParameter, NothingExposedGivesIndexZeroWhateverTheValue)
{
    // The one exposed name matches nothing, so no choice is left to fall back to. The index
    // becomes 0 although the value names highShelf, which is 1 in the engine, and the value itself
    // gets no message.
    ChoiceFixture f { { ids::exposed, luaTable ({ "HighShelf" }) }, { ids::value, "highShelf" } };
    ChoiceParameterOptionalCallback<0> mode { "mode", shelves, f.node, "lowShelf" };

    EXPECT_TRUE (mode.getExposedChoices().empty());
    EXPECT_EQ (mode.getIndex(), 0);
    EXPECT_THAT (f.log.texts(),
                 ElementsAre ("eq.mode.exposed: value 'HighShelf' cannot be matched in the engine, ignoring.",
                              "eq.mode.defaultValue: value 'lowShelf' is not an exposed value"));
}

TEST (ChoiceParameter, UnknownTextIsReplacedByTheClassDefaultWithAListingWarning)
{
    ChoiceFixture f;
    ChoiceParameterOptionalCallback<0> mode { "mode", shelves, f.node, "lowShelf" };
    // A name outside the engine's list takes another path than one that is merely not exposed: it
    // resolves to the class default, and the warning lists what was expected.
    f.child().setProperty (ids::value, "bandPass", nullptr);

    EXPECT_EQ (mode.getIndex(), 0);
    ASSERT_EQ (f.log.lines().size(), 1u);
    EXPECT_EQ (f.log.lines()[0].level, spdlog::level::warn);
    EXPECT_EQ (f.log.texts()[0], "eq.mode.value: value 'bandPass' is not an expected value.\n"
                                 "  Expected values:\n"
                                 "    'lowShelf'\n"
                                 "    'highShelf'\n"
                                 "  using value 'lowShelf' instead\n");
}

TEST (ChoiceParameter, WarningListsAtMostFiftyChoices)
{
    ChoiceList list;
    for (int i = 0; i < 60; ++i)
        list.choices.push_back (juce::Identifier ("c" + juce::String (i)));
    list.defaultChoice = "c0";

    test::LogCapture log { getLuaLogger() };
    int providerCalls = 0;
    const auto provider = [&]
    {
        ++providerCalls;
        return juce::String ("x.mode");
    };

    // c59 lies past the 50 names a warning lists, so finding it shows that the limit applies to
    // the message and not to the search.
    EXPECT_EQ (findChoice (list, "c59", provider), juce::Identifier ("c59"));
    EXPECT_EQ (providerCalls, 0) << "the name is only worked out for a warning";
    EXPECT_EQ (findChoice (list, "nope", provider), juce::Identifier ("c0"));

    const auto text = log.texts().at (0);
    // Of 60 choices the message names c0 to c49 and sums up the other 60 - 50 = 10.
    EXPECT_NE (text.find ("    'c49'\n    ... and 10 more\n  using value 'c0' instead\n"), std::string::npos);
    EXPECT_EQ (text.find ("'c50'"), std::string::npos);
}

TEST (ChoiceParameter, CallbackRunsAtEveryValueNotification)
{
    ChoiceFixture f;
    ChoiceParameterOptionalCallback<1> mode { "mode", shelves, f.node, "lowShelf" };
    int calls = 0;
    mode.setCallback ([&] { ++calls; });

    f.child().setProperty (ids::value, "highShelf", nullptr);
    f.child().setProperty (ids::value, "lowShelf", nullptr);
    EXPECT_EQ (calls, 2);

    // An unknown text resolves to the default, the index already in force: the callback still runs.
    f.child().setProperty (ids::value, "bandPass", nullptr);
    EXPECT_EQ (mode.getIndex(), 0);
    EXPECT_EQ (calls, 3);

    f.child().setProperty (ids::exposed, luaTable ({ "lowShelf" }), nullptr);
    // The unknown "bandPass" has already left a warning in the log, so the refusal is the last
    // message.
    EXPECT_EQ (f.log.texts().back(), "eq.mode.exposed cannot be modified, ignoring.");
}

TEST (ImmutableArrayParameter, ReadsTheArrayOnceAndRefusesChanges)
{
    const DataTree addressesChild { ids::ArrayParameter,
                                    { { ids::objectName, "addresses" }, { ids::value, luaTable ({ "/a" }) } } };
    // The number 3 makes the child present but without an array, which is reported differently
    // from a missing child, as with "bands"; both give a null pointer.
    const DataTree propertiesChild { ids::ArrayParameter, { { ids::objectName, "properties" }, { ids::value, 3 } } };
    DataTree node { ids::Node, { { ids::objectName, "monitor" } }, { addressesChild, propertiesChild } };
    test::LogCapture log { getLuaLogger() };

    ImmutableArrayParameter addresses { "EventMonitor", node, "addresses" };
    ImmutableArrayParameter properties { "EventMonitor", node, "properties" };
    ImmutableArrayParameter missing { "EventMonitor", node, "bands" };

    ASSERT_NE (addresses.getArray(), nullptr);
    EXPECT_EQ (properties.getArray(), nullptr);
    EXPECT_EQ (missing.getArray(), nullptr);

    const auto* first = addresses.getArray();
    // Child 0 is "addresses". The parameter keeps its array, so the pointer taken before stays
    // valid and still shows "/a" after this write of "/b".
    node.getChild (0).setProperty (ids::value, luaTable ({ "/b" }), nullptr);
    EXPECT_EQ (addresses.getArray(), first);
    EXPECT_EQ (addresses.getArray()->array[0], juce::var ("/a"));

    EXPECT_THAT (log.texts(), ElementsAre ("EventMonitor 'monitor' has no 'properties' array",
                                           "EventMonitor 'monitor' has no 'bands' parameter",
                                           "EventMonitor 'monitor' array parameter 'addresses' may not change"));
}
} // namespace
