/*
 * Checks that Lua objects and the nodes of a DataTree stay in step when either side changes. The
 * fixture loads a script whose view has one button, then each test changes one side through eval
 * or a DataTree call and reads the other. A listener on the tree counts announcements, and the
 * script records broadcastChange and addChildSilent calls, so that an echo or a repeated update
 * shows up as a wrong count. Further tests load their own scripts to pin the order of children and
 * properties, the nesting limit and the refusal of unusable names.
 */
#include "foundation/array_map.h"
#include "foundation/value_helpers.h"
#include "tests/support/lua_table.h"
#include "tests/support/scripting/lua_runtime_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
using namespace tolvin;

// Counts what the tree announces, per node type and property.
struct CountingListener : DataTree::Listener
{
    // The key joins node type and property name, as in "Frame.x". Nodes of the same type share a
    // counter, and reading a key that was never announced gives 0.
    void propertyChanged (DataTree& tree, const juce::Identifier& property) override
    {
        ++properties[tree.getType().toString().toStdString() + "." + property.toString().toStdString()];
    }
    void childAdded (DataTree&, DataTree&) override { ++added; }
    void childRemoved (DataTree&, DataTree&, int) override { ++removed; }

    std::map<std::string, int> properties;
    int added = 0, removed = 0;
};

// A view with a button, every broadcastChange of the view recorded in "changes",
// and every addChildSilent counted in "silentAdds".
constexpr const char* viewScript = R"lua(
local ui = require ('tolvin.ui')
object = require ('tolvin.object')
connect = require ('tolvin.engine.connect')

changes = {}
silentAdds = 0
local addChildSilent = connect.addChildSilent
connect.addChildSilent = function (...)
    silentAdds = silentAdds + 1
    return addChildSilent (...)
end

app.view = ui.Frame { x = 1, title = 't', button = object.new ('Button', { label = 'ok' }) }
app.view.broadcastChange = function (self, name, new, old)
    changes[#changes + 1] = string.format ('%s %s %s', name, tostring (new), tostring (old))
end
)lua";

// Holds the loaded tree, its view and a listener that starts counting only once the script has
// been loaded.
class LuaObjectMirror : public test::LuaRuntimeFixture
{
protected:
    // The listener is attached and the log emptied after loading, so the nodes, properties and
    // messages of the initial build do not enter the counts that the tests compare.
    void SetUp() override
    {
        tree = load (viewScript);
        ASSERT_TRUE (tree.isValid());
        view = childNamed (tree, "view");
        ASSERT_TRUE (view.isValid());
        tree.addListener (&listener);
        log.clear();
    }

    // Each entry reads "name new old", the order in which the script's broadcastChange formats its
    // arguments.
    std::vector<std::string> changes() const { return strings ("changes"); }

    // The names that read gives of the script's view, once for each of 20 runtimes kept
    // alive together: Lua seeds its string hashes per state, from the state's address among
    // others, so the runtimes get different seeds and with them different traversal orders.
    template <typename ReadNames>
    std::set<std::vector<std::string>> viewNamesInEveryState (const char* script, ReadNames read)
    {
        constexpr int runs = 20;
        std::vector<std::unique_ptr<LuaRuntime>> runtimes;
        std::set<std::vector<std::string>> orders;
        for (int run = 0; run < runs; ++run)
        {
            runtimes.push_back (std::make_unique<LuaRuntime> (modules.finder, projectInfo, LuaRuntime::Addons {}));
            // The length comes from strlen, so the block holds the script's text without the
            // terminating NUL.
            const auto loaded = runtimes.back()->loadScript (juce::MemoryBlock (script, std::strlen (script)), "main");
            const auto scriptView = childNamed (loaded, "view");
            EXPECT_TRUE (scriptView.isValid());
            // Equal orders collapse into one entry of the set. A result with a single entry
            // therefore means that all 20 runtimes agreed, and a second entry shows an order that
            // depends on the hash seed.
            orders.insert (read (scriptView));
        }
        return orders;
    }

    DataTree tree, view;
    CountingListener listener;
};

TEST_F (LuaObjectMirror, ScriptObjectsBecomeNodesWithNameIdAndProperties)
{
    EXPECT_EQ (view.getType().toString(), "Frame");
    // The kind is checked apart from the value, because the comparison below also accepts a 32-bit
    // 1 or a 1.0.
    EXPECT_TRUE (view.getProperty ("x").isInt64());
    EXPECT_EQ (view.getProperty ("x"), juce::var (1));
    EXPECT_EQ (view.getProperty ("title"), juce::var ("t"));
    EXPECT_FALSE (view.hasProperty ("broadcastChange")); // functions stay in Lua
    // The node carries the id of its Lua object, and this shared number is what links the two
    // sides.
    EXPECT_EQ (idOf (view), value<juce::int64> ("app.view.__meta.id"));

    const auto button = childNamed (view, "button");
    ASSERT_TRUE (button.isValid());
    EXPECT_EQ (button.getType().toString(), "Button");
    EXPECT_EQ (button.getProperty ("label"), juce::var ("ok"));
    // The registry leads from the id back to this very node, not to a copy with equal contents.
    EXPECT_EQ (runtime->findCallbackObject (idOf (button))->tree, button);
}

TEST_F (LuaObjectMirror, ALuaChangeReachesTheTreeOnceAndIsNotEchoed)
{
    eval ("app.view.x = 5");
    EXPECT_EQ (view.getProperty ("x"), juce::var (5));
    // An echo from the tree into Lua and back would announce the property a second time.
    EXPECT_EQ (listener.properties["Frame.x"], 1);
    // A table would come back as a new table, so an echo could not hide behind equality.
    eval ("app.view.list = {1, 2}");
    EXPECT_EQ (listener.properties["Frame.list"], 1);
    // broadcastChange is for changes that come from native code; the script's own writes do not
    // trigger it.
    EXPECT_TRUE (changes().empty());

    // Removing from Lua removes the property.
    eval ("app.view.title = nil");
    EXPECT_FALSE (view.hasProperty ("title"));
    EXPECT_TRUE (changes().empty());
    EXPECT_TRUE (log.texts().empty());
}

TEST_F (LuaObjectMirror, ANativeChangeReachesBroadcastChangeOnce)
{
    view.setProperty ("x", 7, nullptr);
    // The view starts with x = 1, so the record holds the new value 7 and then the old value 1.
    EXPECT_EQ (changes(), (std::vector<std::string> { "x 7 1" }));
    EXPECT_EQ (value<juce::int64> ("app.view.x"), 7);

    // A new property has no previous value; a removed one arrives as nil.
    view.setProperty ("y", "high", nullptr);
    // Removing the property natively must also clear it in Lua, with its last value 't' passed on
    // as the old one.
    view.removeProperty ("title", nullptr);
    EXPECT_EQ (changes(), (std::vector<std::string> { "x 7 1", "y high nil", "title nil t" }));
}

TEST_F (LuaObjectMirror, SettingAnEqualValueNativelyBroadcastsNothing)
{
    eval ("app.view.x = 7");
    // Lua stored a 64-bit 7 and this passes a 32-bit one. The two count as equal, so the
    // difference in width alone must not cause a broadcast.
    view.setProperty ("x", 7, nullptr);
    EXPECT_TRUE (changes().empty());
}

// One value in its three forms. For the expression 3 the node holds a 64-bit integer and Lua reads
// back "integer 3", whereas 3.0 must come back as "float 3.0".
struct RoundTrip
{
    const char* lua;       // a Lua expression
    juce::var tree;        // what the node then holds
    const char* backInLua; // the value that getProperty gives back, as Lua text
};

class LuaObjectMirrorRoundTrips : public LuaObjectMirror, public ::testing::WithParamInterface<RoundTrip>
{
};

// Lua integers arrive as 64-bit ints.
juce::var int64 (int value)
{
    // The cast selects the 64-bit constructor of juce::var; a plain int would make a value of the
    // 32-bit kind.
    return juce::var (static_cast<juce::int64> (value));
}

TEST_P (LuaObjectMirrorRoundTrips, ValuesKeepTheirKindBothWays)
{
    const auto& trip = GetParam();
    // The assignment takes the value from Lua to the node, the first half of the round trip.
    eval (std::string ("app.view.v = ") + trip.lua);
    EXPECT_TRUE (valuesEqual (view.getProperty ("v"), trip.tree)) << valueToText (view.getProperty ("v"));

    // Back through the engine callback, and from native code into a fresh property.
    const auto back = "local connect = require ('tolvin.engine.connect')\n"
                      "local function text (v)\n"
                      "  if type (v) ~= 'table' then return math.type (v) or type (v), tostring (v) end\n"
                      "  local keys = {}\n"
                      "  for k, e in pairs (v) do keys[#keys + 1] = tostring (k) .. '=' .. select (2, text (e)) end\n"
                      "  table.sort (keys)\n"
                      "  return 'table', table.concat (keys, ',')\n"
                      "end\n"
                      "return table.concat ({text (connect.getProperty (app.view.__meta.id, '";
    // The script text breaks off inside the quoted property name, and the piece added here
    // supplies the name and closes the expression. The helper returns a kind and a text: {10, 20,
    // x = 1} gives the entries "1=10", "2=20" and "x=1", which are sorted and joined to "table
    // 1=10,2=20,x=1". An empty inner table has an empty text, hence "table 1=".
    EXPECT_EQ (eval (back + std::string ("v'))}, ' ')")).as<std::string>(), trip.backInLua);
    // Here the value starts in native code under a name that Lua has not used, so the result
    // cannot come from the earlier assignment to v.
    view.setProperty ("w", trip.tree, nullptr);
    EXPECT_EQ (eval (back + std::string ("w'))}, ' ')")).as<std::string>(), trip.backInLua);
}

INSTANTIATE_TEST_SUITE_P (
    Values, LuaObjectMirrorRoundTrips,
    ::testing::Values (RoundTrip { "3", int64 (3), "integer 3" }, RoundTrip { "3.0", juce::var (3.0), "float 3.0" },
                       RoundTrip { "-0.5", juce::var (-0.5), "float -0.5" },
                       RoundTrip { "'text'", juce::var ("text"), "string text" },
                       RoundTrip { "true", juce::var (true), "boolean true" },
                       RoundTrip { "{10, 20, x = 1}",
                                   test::luaTable ({ int64 (10), int64 (20) }, { { "x", int64 (1) } }),
                                   "table 1=10,2=20,x=1" },
                       RoundTrip { "{ {} }", test::luaTable ({ test::luaTable ({}) }), "table 1=" }));

TEST_F (LuaObjectMirror, AValueWithoutATreeFormIsLoggedAndLeavesTheOldValue)
{
    // A coroutine is a Lua thread, which has no counterpart in the tree. The engine callback is
    // called directly, so the check on the value is the one made there.
    eval ("connect.setProperty (app.view.__meta.id, 'x', coroutine.create (print))");
    // The refused write leaves the 1 from the script in place; it neither clears the property nor
    // stores an empty value.
    EXPECT_EQ (view.getProperty ("x"), juce::var (1));
    EXPECT_EQ (log.texts(), (std::vector<std::string> { "Type error in property assignment: \nFrame view.x\nExpected "
                                                        "number, boolean, string, table, or nil, got: thread" }));
}

TEST_F (LuaObjectMirror, APropertyWithoutALuaFormIsLoggedOnLookup)
{
    view.setProperty ("list", juce::Array<juce::var> { 1, 2 }, nullptr);
    // Setting the array may log something by itself, so the log is emptied to leave only the
    // message of the lookup.
    log.clear();
    EXPECT_EQ (value<std::string> ("type (connect.getProperty (app.view.__meta.id, 'list'))"), "nil");
    EXPECT_EQ (log.texts(), (std::vector<std::string> {
                                "Type error in property lookup: Frame view: list has incompatible type nil" }));

    // Unknown ids and missing properties give nil silently.
    log.clear();
    // A missing property is an ordinary nil to the script, unlike the array above, which exists
    // but cannot be converted.
    EXPECT_EQ (value<std::string> ("type (connect.getProperty (app.view.__meta.id, 'missing'))"), "nil");
    EXPECT_EQ (value<std::string> ("type (connect.getProperty (123456, 'x'))"), "nil");
    EXPECT_TRUE (log.texts().empty());
}

TEST_F (LuaObjectMirror, ANativeChildIsMirroredWithItsSubtreeAndGetsTheSilentId)
{
    // The label is already inside the button when the button is added, so a single addChild has to
    // mirror both levels.
    DataTree cancel ("Button", { { "__objectName", "cancel" }, { "label", "no" } },
                     { DataTree ("Label", { { "text", "hi" } }) });
    view.addChild (cancel, -1, nullptr);

    // One call for the button and one for the label inside it: each node of the added subtree gets
    // its own Lua object.
    EXPECT_EQ (value<juce::int64> ("silentAdds"), 2);
    EXPECT_EQ (value<std::string> ("object.typeOf (app.view.cancel)"), "Button");
    EXPECT_EQ (value<std::string> ("app.view.cancel.label"), "no");
    // The id comes from the object that addChildSilent made and is written onto the native node,
    // which had none before.
    EXPECT_EQ (idOf (cancel), value<juce::int64> ("app.view.cancel.__meta.id"));
    EXPECT_EQ (runtime->findCallbackObject (idOf (cancel))->tree, cancel);

    // The unnamed grandchild sits under its 1-based index.
    const auto label = cancel.getChild (0);
    EXPECT_EQ (value<std::string> ("app.view.cancel[1].text"), "hi");
    EXPECT_EQ (idOf (label), value<juce::int64> ("app.view.cancel[1].__meta.id"));
    EXPECT_EQ (runtime->findCallbackObject (idOf (label))->tree, label);

    // From now on the pair is mirrored both ways.
    eval ("app.view.cancel.label = 'yes'");
    EXPECT_EQ (cancel.getProperty ("label"), juce::var ("yes"));
    EXPECT_TRUE (log.texts().empty());
}

TEST_F (LuaObjectMirror, ALuaChildIsNotAnnouncedBack)
{
    eval ("app.view.extra = object.new ('Button', { label = 'more' })");
    const auto extra = childNamed (view, "extra");
    ASSERT_TRUE (extra.isValid());
    EXPECT_EQ (extra.getProperty ("label"), juce::var ("more"));
    // The script's wrapper counts the calls that mirror native children. Zero means that the node
    // made for this Lua object was not taken for a new native child.
    EXPECT_EQ (value<juce::int64> ("silentAdds"), 0);
    // The object arrives as a single new node, announced once.
    EXPECT_EQ (listener.added, 1);
    EXPECT_EQ (runtime->findCallbackObject (idOf (extra))->tree, extra);
}

TEST_F (LuaObjectMirror, NativeChildrenThatCannotBeMirroredAreLeftAlone)
{
    // Under the root, which has no Lua object.
    DataTree orphan ("Button", { { "__objectName", "orphan" } });
    tree.addChild (orphan, -1, nullptr);
    EXPECT_EQ (value<juce::int64> ("silentAdds"), 0);
    // Without a Lua object there is no id to hand out, so the node stays unmarked.
    EXPECT_FALSE (orphan.hasProperty ("__objectId"));

    // When addChildSilent makes nothing.
    eval ("connect.addChildSilent = function () end");
    // The replacement above also drops the counting wrapper, so from here on the missing id and
    // the missing Lua field are what show the result.
    DataTree ignored ("Button", { { "__objectName", "ignored" } });
    view.addChild (ignored, -1, nullptr);
    // No object came back, so the node is not given an id that would lead nowhere.
    EXPECT_FALSE (ignored.hasProperty ("__objectId"));
    EXPECT_EQ (value<std::string> ("type (app.view.ignored)"), "nil");

    // When addChildSilent fails: logged once.
    eval ("connect.addChildSilent = function () error ('cannot') end");
    view.addChild (DataTree ("Button", { { "__objectName", "failed" } }), -1, nullptr);
    // Guards the index below, and shows that the error is reported a single time.
    ASSERT_EQ (log.texts().size(), 1u);
    // Only the script's own word is searched for, because the message may also hold a position or
    // a traceback.
    EXPECT_NE (log.texts()[0].find ("cannot"), std::string::npos);
}

TEST_F (LuaObjectMirror, ANativeRemovalIsAnInternalError)
{
    // The removal starts in native code, whereas children are normally removed by the script.
    view.removeChild (view.indexOf (childNamed (view, "button")), nullptr);
    EXPECT_EQ (log.texts(),
               (std::vector<std::string> { "Internal error: Engine removed Button fron Frame unexpectedly." }));
    // Lua keeps its object: the removal is reported but not carried over to the script's side.
    EXPECT_EQ (value<std::string> ("object.typeOf (app.view.button)"), "Button");
}

TEST_F (LuaObjectMirror, ALuaRemovalUnregistersTheWholeSubtree)
{
    eval ("app.view.panel = require ('tolvin.ui').Frame { inner = object.new ('Button', {}) }");
    // These handles keep the detached nodes readable, so their ids can still be looked up after
    // the removal.
    const auto panel = childNamed (view, "panel");
    const auto inner = childNamed (panel, "inner");
    // The inner button must be registered first, or its absence after the removal would prove
    // nothing.
    ASSERT_NE (runtime->findCallbackObject (idOf (inner)), nullptr);

    eval ("app.view.panel = nil");
    EXPECT_FALSE (childNamed (view, "panel").isValid());
    EXPECT_EQ (runtime->findCallbackObject (idOf (panel)), nullptr);
    EXPECT_EQ (runtime->findCallbackObject (idOf (inner)), nullptr);
    // The tree announces the removal of the panel alone; the inner button leaves with it and is
    // not announced separately.
    EXPECT_EQ (listener.removed, 1);
    EXPECT_TRUE (log.texts().empty());
}

TEST_F (LuaObjectMirror, ReplacingAChildInLuaReplacesItsNode)
{
    eval ("app.view.button = object.new ('Toggle', { on = true })");
    // The key button was already taken, so one child means that the old node was removed and the
    // new one did not simply join it.
    ASSERT_EQ (view.getNumChildren(), 1);
    EXPECT_EQ (view.getChild (0).getType().toString(), "Toggle");
    EXPECT_EQ (view.getChild (0).getProperty ("on"), juce::var (true));
    EXPECT_TRUE (log.texts().empty());
}

TEST_F (LuaObjectMirror, ReplaceTopLevelKeepsTheNodeItsListenersAndItsId)
{
    CountingListener viewListener;
    // This listener sits on the view itself, so it goes on hearing changes only if the node is
    // kept when its object is replaced.
    view.addListener (&viewListener);
    // The id and the old button are fetched before the replacement, as neither could be found
    // through the view's contents afterwards.
    const auto id = idOf (view);
    const auto oldButton = childNamed (view, "button");
    eval ("old = app.view\n"
          "app.view = require ('tolvin.ui').Frame { x = 2, object.new ('A', {}), object.new ('B', {}) }");

    EXPECT_EQ (childNamed (tree, "view"), view);
    EXPECT_EQ (idOf (view), id);
    EXPECT_EQ (view.getProperty ("x"), juce::var (2));
    // The new object has no title, so a property left over from the old one must go.
    EXPECT_FALSE (view.hasProperty ("title"));
    // The value goes from 1 to 2 in one step. Clearing the property first and setting it again
    // would be announced twice.
    EXPECT_EQ (viewListener.properties["Frame.x"], 1);

    // The new children, in the new object's order; the old ones are gone.
    ASSERT_EQ (view.getNumChildren(), 2);
    // Both children are unnamed, so their places in the table constructor, 1 and 2, decide their
    // order.
    EXPECT_EQ (view.getChild (0).getType().toString(), "A");
    EXPECT_EQ (view.getChild (1).getType().toString(), "B");
    // The old button's registration has to end with its object, even though the handle here still
    // keeps the node alive.
    EXPECT_EQ (runtime->findCallbackObject (idOf (oldButton)), nullptr);
    EXPECT_EQ (runtime->findCallbackObject (idOf (view.getChild (1)))->tree, view.getChild (1));

    // The id now pairs the old node with the new object.
    const auto* entry = runtime->findCallbackObject (id);
    // Stops before the entry is used below if the id was dropped during the replacement.
    ASSERT_NE (entry, nullptr);
    EXPECT_EQ (entry->tree, view);
    EXPECT_EQ (value<juce::int64> ("app.view.__meta.id"), id);
    view.setProperty ("x", 3, nullptr);
    EXPECT_EQ (value<juce::int64> ("app.view.x"), 3);

    // The replaced object no longer reaches the node.
    eval ("old.x = 99");
    // The script still holds the old object in a global and can write to it. Since its id now
    // belongs to the new object, the write must not get through as 99.
    EXPECT_EQ (view.getProperty ("x"), juce::var (3));
    EXPECT_TRUE (log.texts().empty());
}

// Named and indexed children mixed, so that a traversal order shows through: integers
// ascend (9 before 10, negatives first), strings go by their bytes ("Z" before "a",
// "item10" before "item9", the two bytes of "é" after "z").
constexpr const char* mixedChildrenScript = R"lua(
local ui = require ('tolvin.ui')
app.audio = require ('tolvin.audio').AudioGraph {}
app.view = ui.Frame {
    zeta = ui.Frame {}, alpha = ui.Frame {}, Zulu = ui.Frame {}, item9 = ui.Frame {}, item10 = ui.Frame {},
    ["é"] = ui.Frame {}, ["10"] = ui.Frame {}, ui.Frame {}, ui.Frame {}, [10] = ui.Frame {}, [9] = ui.Frame {},
    [0] = ui.Frame {}, [-3] = ui.Frame {}, mid = ui.Frame {}, b = ui.Frame {}, a = ui.Frame {},
}
)lua";

TEST_F (LuaObjectMirror, ChildrenComeIntegersAscendingThenStringsInByteOrderInEveryState)
{
    const auto orders = viewNamesInEveryState (
        mixedChildrenScript,
        [] (const DataTree& node)
        {
            // The names are taken in the order of the nodes, without sorting, because that order
            // is what is being compared.
            std::vector<std::string> names;
            for (int i = 0; i < node.getNumChildren(); ++i)
                names.push_back (node.getChild (i).getProperty ("__objectName").toString().toStdString());
            return names;
        });
    // A single expected order for all the runtimes. The name "10" appears twice: first the integer
    // key 10, after 9, and then the string key "10", which leads the strings because the byte of
    // "1" comes before that of "Z".
    EXPECT_EQ (orders,
               (std::set<std::vector<std::string>> { { "-3", "0", "1", "2", "9", "10", "10", "Zulu", "a", "alpha", "b",
                                                       "item10", "item9", "mid", "zeta", "é" } }));
    EXPECT_TRUE (log.texts().empty());
}

TEST_F (LuaObjectMirror, PropertiesOfANewObjectComeInByteOrderInEveryState)
{
    // The keys are written out of order on purpose, and the capital, the digits and the accented
    // letter tell byte order from alphabetical or numeric order.
    constexpr const char* script = R"lua(
app.audio = require ('tolvin.audio').AudioGraph {}
app.view = require ('tolvin.ui').Frame {
    zeta = 1, alpha = 2, Zulu = 3, item9 = 4, item10 = 5, ["é"] = 6, mid = 7, b = 8, a = 9, title = 't',
}
)lua";
    const auto orders =
        viewNamesInEveryState (script,
                               [] (const DataTree& node)
                               {
                                   std::vector<std::string> names;
                                   // Properties are read by index, which shows the order in which
                                   // the node holds them.
                                   for (int i = 0; i < node.getNumProperties(); ++i)
                                       names.push_back (node.getPropertyName (i).toString().toStdString());
                                   return names;
                               });
    // The name and id come first, as the node is made.
    EXPECT_EQ (orders, (std::set<std::vector<std::string>> { { "__objectName", "__objectId", "Zulu", "a", "alpha", "b",
                                                               "item10", "item9", "mid", "title", "zeta", "é" } }));
    EXPECT_TRUE (log.texts().empty());
}

TEST_F (LuaObjectMirror, AChildKeyThatIsNoNameLeavesTheChildOut)
{
    // The fixture has already loaded its own script, so the runtime is reset before this one is
    // loaded in its place.
    runtime->resetState();
    const auto reloaded = load ("local ui = require ('tolvin.ui')\n"
                                "app.view = ui.Frame {}\n"
                                "rawget (app.view, '__children')[1.5] = ui.Frame {}\n"
                                "rawget (app.view, '__children')[true] = ui.Frame {}");
    ASSERT_TRUE (reloaded.isValid());
    // Neither frame turns into a node, yet the view itself is still built.
    EXPECT_EQ (childNamed (reloaded, "view").getNumChildren(), 0);
    const auto texts = log.texts();
    // Counts exact matches instead of comparing the whole log, so the test does not depend on what
    // else was logged.
    const auto count = [&texts] (const std::string& text) { return std::count (texts.begin(), texts.end(), text); };
    EXPECT_EQ (count ("Child objects and properties may only be referenced by strings or integers. You used a "
                      "fractional number"),
               1);
    EXPECT_EQ (count ("Child objects and properties may only be referenced by strings or integers. You used a "
                      "boolean"),
               1);
    // Each of the two bad keys ends up as an empty name, so this message follows once for each,
    // besides the one that states the key's type.
    EXPECT_EQ (count ("Child object can't have an empty name."), 2);
}

// Defines chain (levels): a chain of frames, each the child "next" of the one before.
constexpr const char* chainFunction = R"lua(
ui = require ('tolvin.ui')
function chain (levels)
    local top = ui.Frame {}
    local last = top
    for i = 2, levels do
        local next = ui.Frame {}
        rawget (last, '__children').next = next
        last = next
    end
    return top
end
)lua";

constexpr const char* tooDeep = "Child objects may not be nested more than 100 levels deep.";

// Counts the levels under a node: 0 for one without children, 2 for the top of chain (3). It
// recurses once per level, which stays cheap because the trees it is given are cut at the nesting
// limit.
int levelsBelow (const DataTree& node)
{
    int deepest = 0;
    for (int i = 0; i < node.getNumChildren(); ++i)
        deepest = std::max (deepest, 1 + levelsBelow (node.getChild (i)));
    return deepest;
}

// An object to build, the exact messages expected while building it, and the depth that remains
// afterwards. An empty list of refusals means that nothing may be logged.
struct NestingCase
{
    const char* name;
    const char* make; // a Lua expression: the object that becomes the view's child "made"
    std::vector<std::string> refusals;
    int levelsBelowMade;
};

void PrintTo (const NestingCase& c, std::ostream* os)
{
    *os << c.name;
}

// Derives from the plain runtime fixture, not from LuaObjectMirror, because each case loads a
// whole script of its own.
class LuaObjectMirrorNesting : public test::LuaRuntimeFixture, public ::testing::WithParamInterface<NestingCase>
{
};

TEST_P (LuaObjectMirrorNesting, AChildOnItsOwnPathOrTooDeepIsLeftOutAndTheRestBuilt)
{
    const auto& c = GetParam();
    // The chain function comes first because it also defines the global ui, which the expressions
    // in the cases use. The object under test is built as part of the view, so it starts at level
    // 1.
    const auto tree = load (std::string (chainFunction) + "app.audio = require ('tolvin.audio').AudioGraph {}\n"
                            + "app.view = ui.Frame { kept = ui.Frame {}, made = " + c.make + " }");
    ASSERT_TRUE (tree.isValid());
    const auto view = childNamed (tree, "view");
    // A sibling of the refused object must survive; a refusal leaves out one child and does not
    // abandon the view.
    EXPECT_TRUE (childNamed (view, "kept").isValid());
    const auto made = childNamed (view, "made");
    ASSERT_TRUE (made.isValid());
    // With the made object at level 1 and the last level at 99, at most 98 levels fit below it.
    // chain (99) fills them exactly, while chain (100) loses its last frame.
    EXPECT_EQ (levelsBelow (made), c.levelsBelowMade);
    // The whole log is compared, so a repeated message fails the test just as a missing one does.
    EXPECT_EQ (log.texts(), c.refusals);
}

// The view is the top of the conversion: level 0; the last level kept is 99.
INSTANTIATE_TEST_SUITE_P (
    Objects, LuaObjectMirrorNesting,
    ::testing::Values (
        NestingCase { "ContainsItself",
                      "(function () local f = ui.Frame { inner = ui.Frame {} }\n"
                      "    rawget (f, '__children').self = f\n"
                      "    return f end) ()",
                      { "Child objects may not contain circular references. Child 'self' points to an object that "
                        "contains it." },
                      1 },
        NestingCase { "ContainsItsParent",
                      "(function () local a, b = ui.Frame {}, ui.Frame {}\n"
                      "    rawget (a, '__children').b = b\n"
                      "    rawget (b, '__children').back = a\n"
                      "    return a end) ()",
                      { "Child objects may not contain circular references. Child 'back' points to an object that "
                        "contains it." },
                      1 },
        // Twice in the tree, but never inside itself.
        NestingCase {
            "SharesAChild", "(function () local s = ui.Frame {} return ui.Frame { one = s, two = s } end) ()", {}, 1 },
        NestingCase { "HundredLevels", "chain (99)", {}, 98 },
        NestingCase { "HundredAndOneLevels", "chain (100)", { tooDeep }, 98 },
        NestingCase { "FiftyThousandLevels", "chain (50000)", { tooDeep }, 98 }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (LuaObjectMirror, AChildAddedFromLuaIsRefusedInsideItselfAndBeyondTheDepth)
{
    // The chain is attached to a view that already exists, so it is converted on its own and not
    // as part of the view. It is also long enough that following it to the end by recursion could
    // exhaust the stack.
    eval (std::string (chainFunction) + "app.view.long = chain (50000)");
    const auto chained = childNamed (view, "long");
    ASSERT_TRUE (chained.isValid());
    // The added object is the top of its conversion.
    EXPECT_EQ (levelsBelow (chained), 99);
    // Levels 0 to 99 are kept and the one at 100 is refused. A single message shows that the
    // conversion stops there and does not report the other 49899 frames behind it.
    EXPECT_EQ (log.texts(), (std::vector<std::string> { tooDeep }));

    // Leaves only the message about the loop for the comparison below.
    log.clear();
    // rawget puts the object among its own children without an ordinary assignment, so the loop
    // exists before the object is attached and is met during the conversion.
    eval ("local f = ui.Frame {}\n"
          "rawget (f, '__children').self = f\n"
          "app.view.looped = f");
    const auto looped = childNamed (view, "looped");
    ASSERT_TRUE (looped.isValid());
    // Only the link back to itself is left out; the object still gets its node.
    EXPECT_EQ (looped.getNumChildren(), 0);
    EXPECT_EQ (log.texts(), (std::vector<std::string> { "Child objects may not contain circular references. Child "
                                                        "'self' points to an object that contains it." }));
    // After the refusal the object is still linked to its node, so a later write gets through.
    eval ("app.view.looped.x = 1");
    EXPECT_EQ (looped.getProperty ("x"), juce::var (1));
}

// The doubled backslash puts a backslash and a zero into the expected text: the log shows the NUL
// in readable form, so the message is not cut at it.
constexpr const char* nulProperty = "Property can't have a name with a NUL character: 'a\\0b'.";
constexpr const char* nulChild = "Child object can't have a name with a NUL character: 'p\\0q'.";
constexpr const char* nulType = "Object type can't have a name with a NUL character: 'Bu\\0tton'.";

// A Lua string may contain a NUL, while a C string ends at one. Cutting the name there would turn
// two different names into one, so such names are refused while the view is being built.
TEST_F (LuaObjectMirror, NamesWithANulFromTheScriptAreRefusedNotCut)
{
    // Starts from a fresh state. In the script below, the doubled backslash reaches Lua as its own
    // escape \0, which makes the NUL character when Lua compiles the string.
    runtime->resetState();
    const auto reloaded = load ("local ui = require ('tolvin.ui')\n"
                                "local object = require ('tolvin.object')\n"
                                "app.audio = require ('tolvin.audio').AudioGraph {}\n"
                                "app.view = ui.Frame { a = 0 }\n"
                                "rawget (app.view, '__props')['a\\0b'] = 1\n"
                                "rawget (app.view, '__children')['p\\0q'] = ui.Frame {}\n"
                                "rawget (app.view, '__children').typed = object.new ('Bu\\0tton', {})\n"
                                "rawget (app.view, '__children').kept = object.new ('Button', {})");
    ASSERT_TRUE (reloaded.isValid());
    const auto reloadedView = childNamed (reloaded, "view");
    // A name cut at the NUL would be "a", and the 1 meant for the other key would have replaced
    // this 0.
    EXPECT_EQ (reloadedView.getProperty ("a"), juce::var (0));
    // Of three children only kept remains: one is refused for its name and one for its type.
    ASSERT_EQ (reloadedView.getNumChildren(), 1);
    EXPECT_TRUE (childNamed (reloadedView, "kept").isValid());

    auto texts = log.texts();
    // Sorting makes the comparison independent of the order in which properties and children are
    // converted. The expected messages begin with C, O and P, so they are listed in sorted order.
    std::sort (texts.begin(), texts.end());
    EXPECT_EQ (texts, (std::vector<std::string> { nulChild, nulType, nulProperty }));
}

// The same names now arrive one at a time, through assignments to a view that is already mirrored.
TEST_F (LuaObjectMirror, NamesWithANulThroughTheEngineCallbacksAreRefusedNotCut)
{
    eval ("app.view['a\\0b'] = 1");
    eval ("app.view['a\\0c'] = 2");
    eval ("app.view['p\\0q'] = object.new ('Button', {})");
    eval ("app.view.typed = object.new ('Bu\\0tton', {})");
    // The view has no property a to begin with, so one found here could only come from a shortened
    // name.
    EXPECT_FALSE (view.hasProperty ("a"));
    EXPECT_EQ (view.getNumChildren(), 1); // the button alone
    // A lookup under such a name is no lookup of the shorter one.
    EXPECT_EQ (value<std::string> ("type (connect.getProperty (app.view.__meta.id, 'x\\0y'))"), "nil");

    // One message per attempt, in the order of the calls. Both a-names are reported although they
    // agree up to the NUL, and the lookup is refused too: shortened to x, it would have returned
    // the view's 1.
    EXPECT_EQ (log.texts(), (std::vector<std::string> {
                                nulProperty, "Property can't have a name with a NUL character: 'a\\0c'.", nulChild,
                                nulType, "Property can't have a name with a NUL character: 'x\\0y'." }));
}
} // namespace
