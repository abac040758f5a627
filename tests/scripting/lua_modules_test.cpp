/*
 * Runs small scripts in a Lua runtime and checks what the built-in modules do for them. Output of
 * print and warn is read back from the captured log, while object lookup and the app table are
 * checked by evaluating Lua expressions against the globals that the loaded script left behind.
 * Those globals must therefore not be declared local in the scripts.
 */
#include "tests/support/scripting/lua_runtime_fixture.h"

#include <gtest/gtest.h>

namespace
{
using namespace tolvin;
using LuaModules = test::LuaRuntimeFixture;

TEST_F (LuaModules, PrintAndWarnLogEveryArgumentAtTheScriptsPosition)
{
    ASSERT_TRUE (load ("local function greet ()\n"
                       "  print ('hello', 1, nil)\n"
                       "end\n"
                       "greet ()\n"
                       "warn ('careful')")
                     .isValid());
    const auto& lines = log.lines();
    // Stops the test here when a line is missing, since the checks below index the first two.
    ASSERT_GE (lines.size(), 2u);
    EXPECT_EQ (lines[0].text, "hello\t1\tnil");
    EXPECT_EQ (lines[0].level, 2);
    EXPECT_EQ (lines[0].sourceFile, "[string \"main\"]");
    EXPECT_EQ (lines[0].sourceLine, 2);
    EXPECT_EQ (lines[0].sourceFunction, "greet");
    EXPECT_EQ (lines[1].text, "careful");
    EXPECT_EQ (lines[1].level, 3);
    EXPECT_EQ (lines[1].sourceLine, 5);
}

TEST_F (LuaModules, ObjectsFindClassMethodsThenPropertiesThenChildren)
{
    ASSERT_TRUE (load ("object = require ('tolvin.object')\n"
                       "Knob = object.class ('Knob', { describe = function (self) return 'knob ' .. self.value end })\n"
                       "knob = Knob { value = 3, cap = object.new ('Cap', {}) }")
                     .isValid());
    EXPECT_EQ (value<std::string> ("knob:describe ()"), "knob 3");
    EXPECT_EQ (value<std::string> ("object.typeOf (knob)"), "Knob");
    EXPECT_EQ (value<std::string> ("object.typeOf (knob.cap)"), "Cap");
    // rawget bypasses the metatable, so this shows where the value is stored and not just that a
    // lookup finds it.
    EXPECT_EQ (value<juce::int64> ("rawget (knob, '__props').value"), 3);
    EXPECT_TRUE (value<bool> ("rawget (knob, '__children').cap == knob.cap"));
    // A plain table does not pass for an object merely by having a __meta field.
    EXPECT_TRUE (value<bool> ("object.isObject (knob) and not object.isObject ({ __meta = {} })"));
    EXPECT_TRUE (value<bool> ("object.idOf (knob) ~= object.idOf (knob.cap)"));
}

TEST_F (LuaModules, AFunctionOfAnObjectReplacesItsClassMethodForItAloneAndOtherValuesDoNot)
{
    ASSERT_TRUE (load ("object = require ('tolvin.object')\n"
                       "Knob = object.class ('Knob', { describe = function () return 'class' end })\n"
                       "plain, own, valued = Knob {}, Knob {}, Knob { describe = 'text' }\n"
                       "own.describe = function () return 'own' end")
                     .isValid());
    EXPECT_EQ (value<std::string> ("plain:describe ()"), "class");
    EXPECT_EQ (value<std::string> ("own:describe ()"), "own");
    // The string is kept as a property, but a lookup still finds the class method first; only a
    // function takes its place.
    EXPECT_EQ (value<std::string> ("valued:describe ()"), "class");
    EXPECT_EQ (value<std::string> ("rawget (valued, '__props').describe"), "text");
}

TEST_F (LuaModules, TheAppTableIsTheGlobalAppAndListsItsFields)
{
    ASSERT_TRUE (load ("app.view = require ('tolvin.ui').Frame {}").isValid());
    EXPECT_TRUE (value<bool> ("app == require ('tolvin.app')"));
    // pairs promises no order, so the keys are sorted before they are joined. The name view is
    // listed because the script above assigned it.
    EXPECT_EQ (value<std::string> ("(function () local keys = {} for k in pairs (app) do keys[#keys + 1] = k end\n"
                                   "table.sort (keys) return table.concat (keys, ' ') end) ()"),
               "audio info quit snapshot toFront view");
}
} // namespace
