/*
 * Checks how ChoiceParameterMainTreeBinding presents a list of internal names to a host as
 * normalised floats, with display names taken from a "text" child. The tests fill the fixture's
 * target before building the binding, because the list and the display names are read at
 * construction and later edits to them are refused. Changes to the value and default properties do
 * reach the live binding. The log is checked along with many of the answers, since bad input is
 * reported there and replaced by a fallback.
 */
#include "engine/choice_parameter_main_tree_binding.h"
#include "tests/engine/host_binding_fixture.h"
#include "tests/support/lua_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace tolvin;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Fixture = test::HostBindingFixture;

// The order sets the numbers used below: with three choices, index / (3 - 1) puts low at 0.0, mid
// at 0.5 and high at 1.0.
const auto lowMidHigh = test::luaTable ({ "low", "mid", "high" });

/** A "text" child of the target with these display names. */
DataTree addDisplayNames (Fixture& f, const std::vector<juce::NamedValueSet::NamedValue>& entries)
{
    DataTree texts (ids::text, { { ids::objectName, "text" } });
    for (const auto& entry : entries)
        texts.setProperty (entry.name, entry.value, nullptr);
    f.target.addChild (texts, -1, nullptr);
    // The returned handle refers to the node just added, so a test can edit the display names
    // after the binding exists.
    return texts;
}

TEST (ChoiceParameterMainTreeBinding, DisplayNamesShowChoicesAndTranslateTypedTextsBack)
{
    Fixture f { ids::ChoiceParameter, { { ids::exposed, lowMidHigh }, { ids::value, "high" } } };
    addDisplayNames (f, { { "low", "Low Shelf" }, { "high", "High Shelf" } });
    ChoiceParameterMainTreeBinding binding { f.target };

    EXPECT_THAT (f.log.texts(), ElementsAre ("Could not find entry for 'mid' in the filter.cutoff.text property, host "
                                             "automation will show internal name."));
    EXPECT_EQ (f.log.lines()[0].level, spdlog::level::warn);
    EXPECT_EQ (binding.getNumChoices(), 3);
    EXPECT_EQ (binding.getValue(), 1.0f);
    EXPECT_EQ (binding.getDefaultValue(), 1.0f) << "no default: the listed value";

    EXPECT_EQ (binding.getText (0.0f), "Low Shelf");
    EXPECT_EQ (binding.getText (0.5f), "mid");
    EXPECT_EQ (binding.getText (1.0f), "High Shelf");
    // Texts are looked up among the shown names. "mid" is found because, without an entry, its
    // internal name is what is shown.
    EXPECT_EQ (binding.getValueForText ("High Shelf"), 1.0f);
    EXPECT_EQ (binding.getValueForText ("mid"), 0.5f);
    // Both unmatched texts give 1.0, where value and default stand (index 2 of 0 to 2). "Low
    // shelf" would give 0.0 if case were ignored.
    EXPECT_EQ (binding.getValueForText ("high"), 1.0f) << "an internal name with a display name matches nothing";
    EXPECT_EQ (binding.getValueForText ("Low shelf"), 1.0f) << "texts compare exactly";
    EXPECT_EQ (binding.getUnit(), "");
}

TEST (ChoiceParameterMainTreeBinding, NormalisedValuesPickChoicesByFloor)
{
    Fixture f { ids::ChoiceParameter, { { ids::exposed, lowMidHigh } } };
    addDisplayNames (f, { { "low", "L" }, { "mid", "M" }, { "high", "H" } });
    ChoiceParameterMainTreeBinding binding { f.target };

    // The index is the floor of normalised * 3, held within 0 to 2: 0.333 gives 0.999 and so 0,
    // 0.334 gives 1.002 and so 1, 0.67 gives 2.01 and so 2. At 1.0 the product is 3, one past the
    // end, hence the upper limit; -0.5 needs the lower one. NaN has to be dealt with before a
    // conversion to an integer, which C++ leaves undefined for it.
    const std::pair<float, const char*> cases[] = {
        { 0.0f, "low" },   { 0.333f, "low" }, { 0.334f, "mid" }, { 0.66f, "mid" },
        { 0.67f, "high" }, { 1.0f, "high" },  { -0.5f, "low" },  { std::nanf (""), "low" },
    };
    for (const auto& [normalised, name] : cases)
    {
        EXPECT_EQ (binding.getChoiceName (normalised), name) << normalised;
        EXPECT_EQ (binding.getTargetValue (normalised), juce::var (name)) << normalised;
    }
    EXPECT_THAT (f.log.texts(), IsEmpty());
}

TEST (ChoiceParameterMainTreeBinding, MissingOrBadDisplayNamesShowInternalNames)
{
    {
        Fixture f { ids::ChoiceParameter, { { ids::exposed, lowMidHigh } } };
        ChoiceParameterMainTreeBinding binding { f.target };
        EXPECT_THAT (f.log.texts(), ElementsAre ("No 'text' property found for the 'filter.cutoff' parameter, host "
                                                 "automation will show internal names."));
        EXPECT_EQ (binding.getText (0.5f), "mid");
    }
    {
        Fixture f { ids::ChoiceParameter, { { ids::exposed, lowMidHigh } } };
        // A number is not turned into the text "1": that entry falls back by itself, without a
        // warning for the other two.
        addDisplayNames (f, { { "low", 1 }, { "mid", "Mid" }, { "high", "High" } });
        ChoiceParameterMainTreeBinding binding { f.target };
        EXPECT_THAT (f.log.texts(), ElementsAre ("Non-string entry found for 'low' in the filter.cutoff.text "
                                                 "property, host automation will show internal name."));
        EXPECT_EQ (binding.getText (0.0f), "low");
    }
}

TEST (ChoiceParameterMainTreeBinding, InitialDefaultIsTheFirstListedOfDefaultValueAndValue)
{
    struct Case
    {
        const char* what;
        std::vector<juce::NamedValueSet::NamedValue> properties;
        float defaultNormalised;
    };
    // defaultValue is tried first, then value, then the first choice. In the second row "top" is
    // not listed, so "high" at index 2 gives 2 / 2 = 1.0; in the third neither name is listed and
    // index 0 gives 0.0.
    const Case cases[] = {
        { "listed default", { { ids::defaultValue, "mid" }, { ids::value, "high" } }, 0.5f },
        { "unlisted default, listed value", { { ids::defaultValue, "top" }, { ids::value, "high" } }, 1.0f },
        { "neither listed", { { ids::defaultValue, "top" }, { ids::value, "peak" } }, 0.0f },
        { "nothing", {}, 0.0f },
    };

    for (const auto& c : cases)
    {
        Fixture f { ids::ChoiceParameter, c.properties };
        f.target.setProperty (ids::exposed, lowMidHigh, nullptr);
        addDisplayNames (f, {});
        f.log.clear();
        ChoiceParameterMainTreeBinding binding { f.target };
        EXPECT_EQ (binding.getDefaultValue(), c.defaultNormalised) << c.what;
    }
}

TEST (ChoiceParameterMainTreeBinding, UnlistedTextsFallBackToTheCurrentDefault)
{
    Fixture f { ids::ChoiceParameter, { { ids::exposed, lowMidHigh }, { ids::defaultValue, "mid" } } };
    addDisplayNames (f, { { "low", "L" }, { "mid", "M" }, { "high", "H" } });
    ChoiceParameterMainTreeBinding binding { f.target, f.counter() };

    f.target.setProperty (ids::value, "peak", nullptr);
    EXPECT_EQ (binding.getValueText(), "mid");
    EXPECT_EQ (binding.getValue(), 0.5f);
    EXPECT_EQ (f.calls, 1);
    EXPECT_THAT (f.log.texts(), ElementsAre ("filter.cutoff.value: value 'peak' is not an expected value.\n"
                                             "  Expected values:\n"
                                             "    'low'\n"
                                             "    'mid'\n"
                                             "    'high'\n"
                                             "  using value 'mid' instead\n"));
    EXPECT_EQ (f.target.getProperty (ids::value), juce::var ("peak")) << "nothing is written back";

    f.log.clear();
    // "high" is listed and becomes the default without a message. "top" is not, so it resolves to
    // the default of that moment, now "high" rather than the initial "mid".
    f.target.setProperty (ids::defaultValue, "high", nullptr);
    f.target.setProperty (ids::defaultValue, "top", nullptr);
    EXPECT_EQ (binding.getDefaultText(), "high") << "an unlisted default keeps the previous one";
    EXPECT_EQ (binding.getDefaultValue(), 1.0f);
    EXPECT_EQ (f.log.count ("using value 'high' instead"), 1);
    EXPECT_EQ (f.calls, 1) << "with a value, default changes do not re-read it";
}

TEST (ChoiceParameterMainTreeBinding, WithoutValueTheChoiceFollowsTheDefault)
{
    Fixture f { ids::ChoiceParameter, { { ids::exposed, lowMidHigh } } };
    addDisplayNames (f, { { "low", "L" }, { "mid", "M" }, { "high", "H" } });
    ChoiceParameterMainTreeBinding binding { f.target, f.counter() };
    EXPECT_EQ (f.calls, 0);

    // With no value property to hold the choice, a new default moves it and counts as a change of
    // value, so the callback runs.
    f.target.setProperty (ids::defaultValue, "mid", nullptr);
    EXPECT_EQ (binding.getValueText(), "mid");
    EXPECT_EQ (binding.getValue(), 0.5f);
    EXPECT_EQ (f.calls, 1);
}

TEST (ChoiceParameterMainTreeBinding, EmptyListNamesItsOnlyChoiceError)
{
    Fixture f { ids::ChoiceParameter, { { ids::exposed, test::luaTable ({ 4 }) }, { ids::value, "low" } } };
    ChoiceParameterMainTreeBinding binding { f.target };

    // The number 4 is dropped as a non-string and reported first, then the list it left empty.
    // Messages after these two are not checked.
    EXPECT_EQ (f.log.texts()[0], "filter.cutoff.exposed: should contain only strings, ignoring '4'.");
    EXPECT_EQ (f.log.texts()[1], "The filter.cutoff.exposed property should contain at least one value.");
    // The count stays 0 while lookups still answer with the placeholder name "error", so a
    // position such as 0.3 yields a text; the way back gives 0.0.
    EXPECT_EQ (binding.getNumChoices(), 0);
    EXPECT_EQ (binding.getText (0.3f), "error");
    EXPECT_EQ (binding.getTargetValue (0.3f), juce::var ("error"));
    EXPECT_EQ (binding.getValue(), 0.0f);
    EXPECT_EQ (binding.getValueForText ("error"), 0.0f);
}

TEST (ChoiceParameterMainTreeBinding, MoreThanTheLimitIsAnErrorYetEveryChoiceStays)
{
    var::ArrayMap table;
    for (int i = 0; i < 2049; ++i)
        table.array.add ("c" + juce::String (i));
    Fixture f { ids::ChoiceParameter, { { ids::exposed, var::ArrayMap::clone (table) } } };
    addDisplayNames (f, {});
    f.log.clear();
    ChoiceParameterMainTreeBinding binding { f.target };

    EXPECT_EQ (f.log.texts()[0], "The filter.cutoff.exposed property cannot contain more than 2048 values.");
    EXPECT_EQ (binding.getNumChoices(), 2049);
    // Names c0 to c2048 are one more than the limit. The product 1.0 * 2049 is held to the last
    // index, 2048, so the name past the limit can still be chosen.
    EXPECT_EQ (binding.getChoiceName (1.0f), "c2048");
}

TEST (ChoiceParameterMainTreeBinding, EditsOfTheDisplayNamesAreRefusedWithAWarning)
{
    Fixture f { ids::ChoiceParameter, { { ids::exposed, lowMidHigh } } };
    auto texts = addDisplayNames (f, { { "low", "L" }, { "mid", "M" }, { "high", "H" } });
    ChoiceParameterMainTreeBinding binding { f.target, f.counter() };

    // This property is named like the target's value but sits on the text child, so it must be
    // refused as a display name edit and not taken for a new choice.
    texts.setProperty (ids::value, "x", nullptr);
    texts.setProperty ("mid", "Middle", nullptr);
    f.target.removeChild (f.target.indexOf (texts), nullptr);
    f.target.addChild (DataTree (ids::text), -1, nullptr);
    f.target.setProperty (ids::exposed, test::luaTable ({ "low" }), nullptr);

    EXPECT_THAT (f.log.texts(), ElementsAre ("filter.cutoff.text cannot be modified, ignoring.",
                                             "filter.cutoff.text cannot be modified, ignoring.",
                                             "filter.cutoff.text cannot be removed, ignoring.",
                                             "filter.cutoff.text cannot be added, ignoring.",
                                             "filter.cutoff.exposed cannot be modified, ignoring."));
    EXPECT_EQ (binding.getText (0.5f), "M");
    EXPECT_EQ (binding.getNumChoices(), 3);
    EXPECT_EQ (f.calls, 0) << "the text child's \"value\" is not the target's";
}
} // namespace
