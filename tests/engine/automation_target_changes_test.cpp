/*
 * Pins how two states of the automation targets are compared and what is logged about the
 * difference. The parameterised cases hand one pair of trees to compareAutomationTarget and check
 * the text it appends to a list. The report tests pass whole snapshots, which map a name to a
 * tree, through a fixture that clears the log capture, reports and returns the captured lines. The
 * last test builds a parameter group and checks which trees a snapshot takes from it. Most texts
 * are compared whole, so a changed word, line break or number format fails here.
 */
#include "engine/automation_target_changes.h"
#include "engine/script_host_parameter.h"
#include "foundation/identifiers.h"
#include "foundation/logging.h"
#include "tests/engine/host_parameter_test_fixtures.h"
#include "tests/support/case_name.h"
#include "tests/support/log_capture.h"
#include "tests/support/lua_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

namespace
{
using tolvin::test::PrintTo;

using namespace tolvin;
using test::luaTable;
using ::testing::IsEmpty;

// Each value keeps the type it is written with: 0 is stored as an integer and 0.0 as a double, a
// difference that one of the comparison cases depends on.
DataTree number (std::initializer_list<juce::NamedValueSet::NamedValue> properties)
{
    return DataTree { ids::NumberParameter, properties };
}

DataTree choice (std::initializer_list<juce::NamedValueSet::NamedValue> properties)
{
    return DataTree { ids::ChoiceParameter, properties };
}

struct ComparisonCase
{
    const char* what;
    DataTree previous;
    DataTree current;
    // The texts the comparison should append; empty when the step from previous to current breaks
    // nothing.
    std::vector<juce::String> changes;
};

class AutomationTargetComparison : public ::testing::TestWithParam<ComparisonCase>
{
};

TEST_P (AutomationTargetComparison, AddsAtMostTheFirstBreakingChange)
{
    // The list starts with an entry, so a comparison that cleared it or inserted in front of what
    // earlier targets reported would fail.
    std::vector<juce::String> changes { "earlier\n" };
    compareAutomationTarget (GetParam().previous, GetParam().current, "Cutoff", changes);

    auto expected = GetParam().changes;
    expected.insert (expected.begin(), "earlier\n");
    EXPECT_EQ (changes, expected);
}

// The cases also fix which difference wins when several apply. A type change hides the differing
// lists beneath it, and a gained list hides the min that moved from 0 to 5 along with it. Two
// choices with equal lists report nothing although max went from 1 to 2. The text "1, 2" does not
// count as a list, so replacing {1, 2} with it is a disappearance. A bound that is absent prints
// as 0, which is why the added min of 0.1 reads "0 to 1" before and "0.1 to 1" after.
INSTANTIATE_TEST_SUITE_P (
    Targets, AutomationTargetComparison,
    ::testing::Values (
        ComparisonCase { "same range",
                         number ({ { ids::min, 0 }, { ids::max, 1 } }),
                         number ({ { ids::min, 0 }, { ids::max, 1 }, { ids::value, 0.5 } }),
                         {} },
        ComparisonCase { "no bounds on either side", number ({}), number ({ { ids::unit, "Hz" } }), {} },
        ComparisonCase { "an integer bound becomes the same double",
                         number ({ { ids::min, 0 }, { ids::max, 1 } }),
                         number ({ { ids::min, 0.0 }, { ids::max, 1.0 } }),
                         {} },
        ComparisonCase { "max from 1 to 2",
                         number ({ { ids::min, 0 }, { ids::max, 1 } }),
                         number ({ { ids::min, 0 }, { ids::max, 2 } }),
                         { "'Cutoff': target's range changed.\n  was: 0 to 1\n  now: 0 to 2\n" } },
        ComparisonCase { "a bound appears, printed in single precision",
                         number ({ { ids::max, 1 } }),
                         number ({ { ids::min, 0.1 }, { ids::max, 1 } }),
                         { "'Cutoff': target's range changed.\n  was: 0 to 1\n  now: 0.1 to 1\n" } },
        ComparisonCase { "type changes, whatever else does",
                         number ({ { ids::exposed, luaTable ({ 1, 2 }) } }),
                         choice ({ { ids::exposed, luaTable ({ "a", "b" }) } }),
                         { "'Cutoff': target's type changed.\n  was: 'NumberParameter'\n  now: 'ChoiceParameter'\n" } },
        ComparisonCase { "same list, other range",
                         choice ({ { ids::exposed, luaTable ({ "a", "b" }) }, { ids::max, 1 } }),
                         choice ({ { ids::exposed, luaTable ({ "a", "b" }) }, { ids::max, 2 } }),
                         {} },
        ComparisonCase {
            "list changes",
            choice ({ { ids::exposed, luaTable ({ "a", "b" }) } }),
            choice ({ { ids::exposed, luaTable ({ "a", "c" }) } }),
            { "'Cutoff': target's 'exposed' array changed.  was: {\"a\", \"b\"}\n  now: {\"a\", \"c\"}\n" } },
        ComparisonCase { "list disappears",
                         number ({ { ids::exposed, luaTable ({ 1, 2 }) } }),
                         number ({ { ids::exposed, "1, 2" } }),
                         { "'Cutoff': target's 'exposed' array disappeared.\n  was: {1, 2}\n" } },
        ComparisonCase { "list appears",
                         number ({ { ids::min, 0 } }),
                         number ({ { ids::min, 5 }, { ids::exposed, luaTable ({ 1, 2 }) } }),
                         { "'Cutoff': target gained a previously non-existent 'exposed' array.\n  now: {1, 2}\n" } }));

/** Two snapshots and what reporting them logged. */
struct ReportFixture
{
    // Clearing first means the result holds the lines of this call alone, so one test can report
    // several times. The lines are returned by value and stay valid after the next clear.
    std::vector<test::LogCapture::Line> report (const AutomationTargetSnapshot& previous,
                                                const AutomationTargetSnapshot& current)
    {
        log.clear();
        reportAutomationTargetChanges (previous, current);
        return log.lines();
    }

    // These bounds are the source of the "was: 0 to 1" and "now: 0 to 2" in the expected texts.
    // The same tree may stand under several names, because targets are paired by name.
    DataTree unitRange = number ({ { ids::min, 0 }, { ids::max, 1 } });
    DataTree wideRange = number ({ { ids::min, 0 }, { ids::max, 2 } });
    test::LuaLogCapture log;
};

// The copy is a different tree with equal content, so passing shows that targets are compared by
// their properties and not by identity. Two empty snapshots are no change either, and must not be
// taken for everything having been disabled.
TEST (AutomationTargetReport, UnchangedTargetsReportNothing)
{
    ReportFixture f;
    EXPECT_THAT (f.report ({}, {}), IsEmpty());
    EXPECT_THAT (f.report ({ { "Cutoff", f.unitRange } }, { { "Cutoff", f.unitRange.createCopy() } }), IsEmpty());
}

// Losing the last target replaces the list of removals: two targets go, yet neither "was removed"
// text appears.
TEST (AutomationTargetReport, EveryTargetGoneIsTheDisabledError)
{
    ReportFixture f;
    const auto lines = f.report ({ { "Cutoff", f.unitRange }, { "Gain", f.wideRange } }, {});
    ASSERT_EQ (lines.size(), 1u);
    EXPECT_EQ (lines[0].level, spdlog::level::err);
    EXPECT_EQ (lines[0].text, "All automation parameters have been disabled.\n"
                              "hint: A missing automation target causes all automation to be disabled.\n"
                              "      This is to prevent misuse that can cause issues in hosts.");
}

// The mirror case: starting from an empty snapshot, the two new targets are not listed as added,
// and the level is a warning instead of an error.
TEST (AutomationTargetReport, TargetsBackAfterNoneIsTheReEnabledWarning)
{
    ReportFixture f;
    const auto lines = f.report ({}, { { "Cutoff", f.unitRange }, { "Gain", f.wideRange } });
    ASSERT_EQ (lines.size(), 1u);
    EXPECT_EQ (lines[0].level, spdlog::level::warn);
    EXPECT_EQ (lines[0].text, "Automation has been re-enabled.");
}

// "Gain" is the same on both sides and must not be counted, which leaves one change and the
// heading without a number.
TEST (AutomationTargetReport, OneChangeIsTheSingleChangeError)
{
    ReportFixture f;
    const auto lines = f.report ({ { "Cutoff", f.unitRange }, { "Gain", f.unitRange } },
                                 { { "Cutoff", f.wideRange }, { "Gain", f.unitRange } });
    ASSERT_EQ (lines.size(), 1u);
    EXPECT_EQ (lines[0].level, spdlog::level::err);
    EXPECT_EQ (lines[0].text, "An automation target changed in a way that would break a user's automation in a host.\n"
                              "'Cutoff': target's range changed.\n  was: 0 to 1\n  now: 0 to 2\n");
}

// The count of 4 is one removal, two range changes and one addition. Removals come first, so "Old"
// stands ahead of "Cutoff"; the changed and added names follow together in name order.
TEST (AutomationTargetReport, SeveralChangesAreCountedInOneErrorWithEveryText)
{
    ReportFixture f;
    const auto lines = f.report ({ { "Cutoff", f.unitRange }, { "Gain", f.unitRange }, { "Old", f.unitRange } },
                                 { { "Cutoff", f.wideRange }, { "Gain", f.wideRange }, { "New", f.unitRange } });
    ASSERT_EQ (lines.size(), 1u);
    EXPECT_EQ (lines[0].level, spdlog::level::err);
    EXPECT_EQ (lines[0].text, "4 automation targets changed in a way that would break a user's automation in a host.\n"
                              "'Old' was removed\n"
                              "'Cutoff': target's range changed.\n  was: 0 to 1\n  now: 0 to 2\n"
                              "'Gain': target's range changed.\n  was: 0 to 1\n  now: 0 to 2\n"
                              "'New' was added\n");
}

// Targets are matched by name alone, so a rename with an identical tree is a removal plus an
// addition. Neither snapshot is empty, so the disabled and re-enabled messages do not apply.
TEST (AutomationTargetReport, ARemovedAndAnAddedTargetAreTwoChanges)
{
    ReportFixture f;
    const auto lines = f.report ({ { "Cutoff", f.unitRange } }, { { "Resonance", f.unitRange } });
    ASSERT_EQ (lines.size(), 1u);
    EXPECT_THAT (lines[0].text, ::testing::StartsWith ("2 automation targets changed"));
    EXPECT_THAT (lines[0].text, ::testing::EndsWith ("'Cutoff' was removed\n'Resonance' was added\n"));
}
TEST (AutomationTargetReport, ChangesAreListedInTheCodePointOrderOfTheirNames)
{
    // Upper case before lower case, a prefix before its extensions, and a name
    // beyond ASCII after them all; kept and changed, removed and added names interleave.
    ReportFixture f;
    // The names with bytes beyond ASCII need the explicit UTF-8 pointer, since a juce::String
    // built from a plain char pointer expects ASCII.
    const auto name = [] (const char* utf8) { return juce::String (juce::CharPointer_UTF8 (utf8)); };
    AutomationTargetSnapshot previous, current;
    // Each kept name goes from the unit to the wide range, giving 3 changes; with the 4 removed
    // and 4 added names below, that makes the 11 in the heading.
    for (const auto* kept : { "Gain", "gain", "G" })
        previous.emplace (name (kept), f.unitRange), current.emplace (name (kept), f.wideRange);
    for (const auto* removed : { "\xc3\xa4rger", "b", "Gain2", "A" })
        previous.emplace (name (removed), f.unitRange);
    // "Gain1" falls between the kept "Gain" and "gain", so a report that listed all changed names
    // before the added ones would fail.
    for (const auto* added : { "gai", "\xc3\xa9", "Z", "Gain1" })
        current.emplace (name (added), f.unitRange);

    const auto lines = f.report (previous, current);
    ASSERT_EQ (lines.size(), 1u);
    const auto range = [] (const char* n)
    { return std::string ("'") + n + "': target's range changed.\n  was: 0 to 1\n  now: 0 to 2\n"; };
    EXPECT_EQ (lines[0].text, "11 automation targets changed in a way that would break a user's automation in a host.\n"
                              "'A' was removed\n'Gain2' was removed\n'b' was removed\n'\xc3\xa4rger' was removed\n"
                                  + range ("G") + range ("Gain") + "'Gain1' was added\n'Z' was added\n'gai' was added\n"
                                  + range ("gain") + "'\xc3\xa9' was added\n");
}

/** A host group of a bound "Cutoff", a second "Cutoff" and an unbound "Idle". */
struct SnapshotFixture
{
    // The group takes ownership of the three parameters, and the raw pointers stay usable as long
    // as the group lives. The two bound parameters get different trees, so the test can tell which
    // one was copied.
    SnapshotFixture()
    {
        for (auto* parameter : { cutoff, secondCutoff, idle })
            group.addChild (std::unique_ptr<ScriptHostParameter> (parameter));
        test::bindTo (*cutoff, target);
        test::bindTo (*secondCutoff, number ({ { ids::max, 9 } }));
    }

    DataTree target = number ({ { ids::min, 0 }, { ids::max, 1 }, { ids::value, 0.5 } });
    juce::AudioProcessorParameterGroup group { "", "Root Group", " > " };
    ScriptHostParameter* cutoff = new ScriptHostParameter (juce::ParameterID { "Cutoff", 1 }, "Cutoff");
    // Its ID differs but its name repeats "Cutoff". Snapshots are keyed by name, so this one
    // competes with the first for a single entry.
    ScriptHostParameter* secondCutoff = new ScriptHostParameter (juce::ParameterID { "Cutoff2", 1 }, "Cutoff");
    ScriptHostParameter* idle = new ScriptHostParameter (juce::ParameterID { "Idle", 1 }, "Idle");
};

// One entry remains of three parameters: the second "Cutoff" loses to the first, and "Idle" has no
// target to copy.
TEST (AutomationTargetSnapshot, CopiesTheFirstBoundTargetOfEachName)
{
    SnapshotFixture f;
    const auto snapshot = snapshotAutomationTargets (f.group);
    ASSERT_EQ (snapshot.size(), 1u);
    const auto& copy = snapshot.at ("Cutoff");
    // Inequality here means a separate tree, while the next check compares content. A shared tree
    // would change along with later edits, leaving nothing to compare against.
    EXPECT_NE (copy, f.target);
    EXPECT_TRUE (copy.isEquivalentTo (f.target));
}
} // namespace
