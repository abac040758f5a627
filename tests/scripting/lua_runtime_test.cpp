/*
 * Loads Lua project scripts through the runtime fixture and checks the tree that comes back, the
 * log and the calls made around the script. A load runs the add-ons' first pass, then the script,
 * then their second pass, and the objects placed in app become children of an App tree that the
 * runtime can find by id. A reset closes the Lua state and leaves the runtime ready for another
 * load. Tests that need add-ons of their own hand them to makeRuntime before they load. Because
 * the log keeps growing, tests clear it before the step whose messages they compare.
 */
#include "scripting/lua_addon.h"
#include "scripting/lua_runtime.h"
#include "scripting/quit_on_error.h"
#include "tests/support/quit_loop.h"
#include "tests/support/scripting/lua_runtime_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace tolvin;
using tolvin::test::LuaRuntimeFixture;

// The cases expect these warnings in this order. A missing view is only reported, whereas a
// missing audio object is reported and then created.
constexpr const char* noView = "Project has no 'app.view' object.";
constexpr const char* noAudio = "Project has no 'app.audio' object.";
constexpr const char* creatingAudio = "Creating default 'app.audio' object.";

// An add-on that writes every pass it sees into a shared journal.
class JournalAddon : public LuaAddon
{
public:
    // The journal is held by reference, so the vector must outlive the runtime that owns this
    // add-on.
    JournalAddon (std::string addonName, std::vector<std::string>& entries)
        : name (std::move (addonName)), journal (entries)
    {
    }

    void addedToRuntime (LuaRuntime&) override { journal.push_back (name + " added"); }
    void beforeUserScriptRuns (const lua::StateView& state, const juce::MemoryBlock&) override
    {
        // The built-in add-ons come later: app.info is not there yet.
        const auto info = test::evalLua (state, "return require ('tolvin.app').info");
        journal.push_back (name + " before, info " + lua::typeName (info.type()));
    }
    void afterUserScriptRuns (const lua::StateView& state, const DataTree& tree) override
    {
        const auto info = test::evalLua (state, "return require ('tolvin.app').info");
        journal.push_back (name + " after " + tree.getType().toString().toStdString() + ", info "
                           + lua::typeName (info.type()));
    }
    void luaStateWillReset (const lua::StateView& state) override
    {
        // The old state is still open and working; a state that never ran a script has no app.
        const auto view = test::evalLua (state, "return app and type (app.view) or 'no app'");
        journal.push_back (name + " reset, view " + view.as<std::string>());
    }

private:
    std::string name;
    std::vector<std::string>& journal;
};

struct DefaultObjectCase
{
    const char* script;
    // The complete list, so an additional child fails the test as well as a missing one.
    std::vector<std::string> children; // "name:Type", in tree order
    std::vector<std::string> warnings;
};

// The fixture supplies the runtime and the log, and WithParamInterface supplies GetParam, so each
// case runs with a fixture of its own.
class LuaRuntimeDefaults : public LuaRuntimeFixture, public ::testing::WithParamInterface<DefaultObjectCase>
{
};

TEST_P (LuaRuntimeDefaults, TheAppTreeHoldsTheTopLevelObjectsAndTheDefaults)
{
    const auto& expected = GetParam();
    const auto tree = load (expected.script);
    ASSERT_TRUE (tree.isValid());
    EXPECT_EQ (tree.getType().toString(), "App");

    // Name and type are joined into one string, such as "view:Frame", so a single comparison
    // covers names, types and order.
    std::vector<std::string> children;
    for (int i = 0; i < tree.getNumChildren(); ++i)
    {
        const auto child = tree.getChild (i);
        children.push_back (child.getProperty ("__objectName").toString().toStdString() + ":"
                            + child.getType().toString().toStdString());
        // Every top-level object is registered under its id.
        const auto* entry = runtime->findCallbackObject (idOf (child));
        // An ASSERT, because the next line would dereference a null entry.
        ASSERT_NE (entry, nullptr);
        EXPECT_EQ (entry->tree, child);
    }
    EXPECT_EQ (children, expected.children);
    // The whole log is compared, so the case that sets all three objects must log nothing.
    EXPECT_EQ (log.texts(), expected.warnings);
}

// Automation is optional: five of the six cases leave it out and expect neither a warning nor a
// default for it. An empty script and one that only declares a local get the same tree and the
// same warnings. Where the script sets only the view, the default audio object still comes after
// it.
INSTANTIATE_TEST_SUITE_P (
    Scripts, LuaRuntimeDefaults,
    ::testing::Values (
        DefaultObjectCase { "app.view = require ('tolvin.ui').Frame {}\n"
                            "app.audio = require ('tolvin.audio').AudioGraph {}\n"
                            "app.automation = require ('tolvin.host.automation').Group {}",
                            { "view:Frame", "audio:AudioGraph", "automation:AutomationGroup" },
                            {} },
        DefaultObjectCase { "local nothing = true", { "audio:AudioGraph" }, { noView, noAudio, creatingAudio } },
        DefaultObjectCase { "", { "audio:AudioGraph" }, { noView, noAudio, creatingAudio } },
        DefaultObjectCase { "app.view = require ('tolvin.ui').Frame {}",
                            { "view:Frame", "audio:AudioGraph" },
                            { noAudio, creatingAudio } },
        DefaultObjectCase {
            "app.audio = require ('tolvin.audio').AudioGraph { gain = 2 }", { "audio:AudioGraph" }, { noView } },
        // A field that is no object counts as missing.
        DefaultObjectCase {
            "app.view = 'not an object'", { "audio:AudioGraph" }, { noView, noAudio, creatingAudio } }));

TEST_F (LuaRuntimeFixture, AnEmptyScriptStoresNoEngineCallbacks)
{
    // The script's text is empty, yet the load succeeds and gives a tree, so the missing callbacks
    // are no sign of a failed load.
    ASSERT_TRUE (load ("").isValid());
    for (const auto* callback : { "getProperty", "setProperty", "childAdded", "childRemoved", "replaceTopLevel" })
        EXPECT_EQ (value<std::string> (std::string ("type (require ('tolvin.engine.connect').") + callback + ")"),
                   "nil")
            << callback;

    // A fresh state, so nothing is carried over from the first half. The next script creates no
    // object either, so what makes the difference is that its text isn't empty.
    runtime->resetState();
    ASSERT_TRUE (load ("local x = 1").isValid());
    for (const auto* callback : { "getProperty", "setProperty", "childAdded", "childRemoved", "replaceTopLevel" })
        EXPECT_EQ (value<std::string> (std::string ("type (require ('tolvin.engine.connect').") + callback + ")"),
                   "function")
            << callback;
}

TEST_F (LuaRuntimeFixture, TheDefaultsAreMarkedInTreeRootsBeforeTheScriptRuns)
{
    // The script reads the marks itself, so they must be set by the time its first line runs.
    // Automation is marked like the other two, though no default object is ever created for it.
    // The global keeps the result for the check after the load.
    ASSERT_TRUE (load ("local roots = require ('tolvin.engine.connect').treeRoots\n"
                       "seen = tostring (roots.view) .. tostring (roots.audio) .. tostring (roots.automation)")
                     .isValid());
    EXPECT_EQ (value<std::string> ("seen"), "truetruetrue");
}

TEST_F (LuaRuntimeFixture, AScriptErrorGivesANullTreeAndIsLoggedFormatted)
{
    EXPECT_FALSE (load ("local x = 1\nerror ('boom')").isValid());
    ASSERT_EQ (log.texts().size(), 1u);
    // rfind with position 0 can match only at the very start, so this tests for a prefix and
    // leaves open what follows the message.
    EXPECT_EQ (log.texts()[0].rfind ("[runtime] main line:2 boom", 0), 0u) << log.texts()[0];

    // What the add-ons registered before the script stays.
    EXPECT_EQ (value<std::string> ("require ('tolvin.app').info.name"), "Tolvin Test");
    EXPECT_EQ (value<std::string> ("type (require ('tolvin.system').__internal.time)"), "function");

    // The second load runs on the same state, without a reset after the failure. This script
    // doesn't compile, so none of it runs, and with the log cleared its message must be the only
    // one.
    log.clear();
    EXPECT_FALSE (load ("x = {1 2}").isValid());
    ASSERT_EQ (log.texts().size(), 1u);
    EXPECT_EQ (log.texts()[0], "[syntax] main line:1 '}' expected near '2'\nhint:  did you forget a comma between "
                               "table elements?");
}

TEST_F (LuaRuntimeFixture, ATopLevelTableThatIsNoObjectEndsTheLoad)
{
    // A plain table is treated differently from the string in the default-object cases: the string
    // counts as missing and gets the defaults, the table ends the load with an error.
    EXPECT_FALSE (load ("app.view = {}").isValid());
    ASSERT_EQ (log.texts().size(), 1u);
    EXPECT_NE (log.texts()[0].find ("attempt to index a nil value"), std::string::npos) << log.texts()[0];
}

TEST_F (LuaRuntimeFixture, AFailedLoadQuitsWithQuitOnError)
{
    // The block runs in a child process, so neither the quit argument nor the exit touches the
    // other tests. The argument must be set before the load that fails. The expected exit code is
    // 0 even though the script failed, and the empty pattern accepts whatever is written to the
    // error output.
    EXPECT_EXIT (
        {
            setQuitOnErrorArguments ({ "--quit-on-error" });
            load ("error ('x')");
            test::exitWhenTheLoopQuits();
        },
        ::testing::ExitedWithCode (0), "");
}

TEST_F (LuaRuntimeFixture, AfterAResetEveryIdIsUnknown)
{
    // One top-level object with a named child, a named grandchild and a child without a name, so
    // ids are looked up at each depth and for both kinds of child.
    const auto tree = load ("local ui = require ('tolvin.ui')\n"
                            "app.view = ui.Frame { a = ui.Frame { b = ui.Frame {} }, ui.Frame {} }");
    ASSERT_TRUE (tree.isValid());

    std::vector<juce::int64> ids;
    // A std::function, because the lambda calls itself by name. It captures that name by
    // reference, so it works only while collect is in scope.
    std::function<void (const DataTree&)> collect = [&] (const DataTree& node)
    {
        ids.push_back (idOf (node));
        for (int i = 0; i < node.getNumChildren(); ++i)
            collect (node.getChild (i));
    };
    // The walk starts at the children of the App root, so the root's own id is not among those
    // collected. The default audio object is, which makes five.
    for (int i = 0; i < tree.getNumChildren(); ++i)
        collect (tree.getChild (i));
    ASSERT_EQ (ids.size(), 5u); // view, a, b, [1], audio
    // Each id must be known before the reset, or finding none of them afterwards would prove
    // nothing.
    for (const auto id : ids)
        EXPECT_NE (runtime->findCallbackObject (id), nullptr) << id;

    runtime->resetState();
    for (const auto id : ids)
        EXPECT_EQ (runtime->findCallbackObject (id), nullptr) << id;

    // Native changes to the old tree reach nothing now.
    log.clear();
    childNamed (tree, "view").setProperty ("x", 1, nullptr);
    EXPECT_TRUE (log.texts().empty());
}

// Objects whose finalizers, run while the state closes, change the mirrored objects
// and log, the last line showing that they ran to their end. The script's object
// is older than the engine callbacks, the late one younger, so its finalizer runs
// while they are still whole; it calls one straight away.
constexpr const char* finalizerScript = R"lua(
local ui = require ('tolvin.ui')
app.view = ui.Frame { x = 1, panel = ui.Frame {} }
local view = app.view
keeper = setmetatable ({}, { __gc = function ()
    view.x = 2
    view.panel = nil
    view.extra = ui.Frame {}
    app.view = ui.Frame {}
    print ('finalizer ran')
end })
)lua";

// Lua runs finalizers in the reverse order of their marking, so this object, marked after keeper,
// goes first when the state closes. The callbacks and the id are fetched beforehand and kept as
// locals, so the finalizer needs no lookup through app or connect at that moment.
constexpr const char* lateFinalizer = R"lua(
local connect = require ('tolvin.engine.connect')
local setProperty, getProperty, id = connect.setProperty, connect.getProperty, app.view.__meta.id
late = setmetatable ({}, { __gc = function ()
    setProperty (id, 'x', 3)
    getProperty (id, 'x')
    print ('late finalizer ran')
end })
)lua";

TEST_F (LuaRuntimeFixture, FinalizersThatCallTheRuntimeRunSafelyWhileTheStateCloses)
{
    const std::vector<std::string> finalizersRan { "late finalizer ran", "finalizer ran" };
    // A state closes in two ways: a reset replaces it and keeps the runtime, and destroying the
    // runtime ends both.
    for (const auto destroy : { false, true })
    {
        // A destroying pass leaves no runtime behind, so a pass after it would have to make one.
        if (runtime == nullptr)
            makeRuntime();
        const auto tree = load (finalizerScript);
        ASSERT_TRUE (tree.isValid());
        // Must follow the load, since it reads the id of app.view and its object has to be younger
        // than the engine callbacks.
        eval (lateFinalizer);
        log.clear();
        if (destroy)
            runtime.reset();
        else
            runtime->resetState();
        // Compares the whole log, so it checks three things at once: both finalizers reached their
        // last line, the younger one ran first, and none of their calls logged a message.
        EXPECT_EQ (log.texts(), finalizersRan) << (destroy ? "destroyed" : "reset");

        // The closing state reaches none of the old nodes.
        const auto view = childNamed (tree, "view");
        // x is still the script's 1, neither the 2 nor the 3 that the finalizers set. In the same
        // way the panel they removed is still there and the frame they added is not.
        EXPECT_EQ (view.getProperty ("x"), juce::var (1));
        EXPECT_TRUE (childNamed (view, "panel").isValid());
        EXPECT_FALSE (childNamed (view, "extra").isValid());
    }
}

TEST_F (LuaRuntimeFixture, AddonsRunInListOrderCallersFirstInEveryPass)
{
    // The add-ons keep a reference to this vector, while the runtime belongs to the fixture and
    // would outlive the test body. That is one more reason to destroy the runtime below, before
    // the journal goes.
    std::vector<std::string> journal;
    LuaRuntime::Addons addons;
    addons.push_back (std::make_unique<JournalAddon> ("a", journal));
    addons.push_back (std::make_unique<JournalAddon> ("b", journal));
    // Puts a runtime with these add-ons in the fixture, and the "added" entries are written now,
    // before a script is loaded.
    makeRuntime (std::move (addons));
    ASSERT_EQ (runtime->getAddons().size(), 12u); // a, b and the ten built-in ones

    ASSERT_TRUE (load ("app.view = require ('tolvin.ui').Frame {}").isValid());
    runtime->resetState();
    // Destroying the runtime releases its (fresh) state too.
    runtime.reset();

    // Two resets appear. The first closes the state that ran the script, where app.view is a
    // table; the second closes the fresh state left by resetState, where no script has run.
    // Between the first two passes info turns from nil to a table, as the built-in add-ons have
    // run by then.
    EXPECT_EQ (journal,
               (std::vector<std::string> { "a added", "b added", "a before, info nil", "b before, info nil",
                                           "a after App, info table", "b after App, info table", "a reset, view table",
                                           "b reset, view table", "a reset, view no app", "b reset, view no app" }));
}

TEST_F (LuaRuntimeFixture, AfterUserScriptRunsReceivesTheReturnedTree)
{
    struct TreeAddon : LuaAddon
    {
        void afterUserScriptRuns (const lua::StateView&, const DataTree& tree) override { seen = tree; }
        DataTree seen;
    };
    LuaRuntime::Addons addons;
    addons.push_back (std::make_unique<TreeAddon>());
    // Taken before the move. Moving the list moves the owning pointers and not the add-ons, so
    // this address stays valid as long as the runtime lives.
    auto* addon = static_cast<TreeAddon*> (addons.back().get());
    makeRuntime (std::move (addons));

    const auto tree = load ("");
    EXPECT_EQ (addon->seen, tree);
}

TEST_F (LuaRuntimeFixture, AddonMessagesReachEveryListeningAddonInOrder)
{
    std::vector<std::string> heard;
    LuaRuntime::Addons addons;
    for (const auto* name : { "first", "silent", "last" })
    {
        addons.push_back (std::make_unique<LuaAddon>());
        // The add-on called "silent" keeps an empty handler, so sending must pass over it. The
        // name is captured by value: it points to a string literal, which outlives the loop
        // variable.
        if (std::string (name) != "silent")
            addons.back()->onAddonMessage = [&heard, name] (std::uint32_t code)
            { heard.push_back (std::string (name) + " " + std::to_string (code)); };
    }
    // The last add-on sends, so the result shows that the order is that of the list and that the
    // sender hears its own message.
    auto* sender = addons.back().get();
    makeRuntime (std::move (addons));

    sender->notifyAddons (LuaAddon::userContentChanged);
    // The handlers receive the bare code, and userContentChanged has the value 0, hence "first 0".
    EXPECT_EQ (heard, (std::vector<std::string> { "first 0", "last 0" }));
}

TEST_F (LuaRuntimeFixture, AReloadIsListenedToOnce)
{
    // The script sets the counter to 0 on each load, so the second load starts counting afresh.
    const std::string script = "changes = 0\n"
                               "app.view = require ('tolvin.ui').Frame {}\n"
                               "app.view.broadcastChange = function () changes = changes + 1 end";
    ASSERT_TRUE (load (script).isValid());
    runtime->resetState();
    const auto tree = load (script);
    ASSERT_TRUE (tree.isValid());

    childNamed (tree, "view").setProperty ("x", 1, nullptr);
    // One change must be reported once. If loading again added a second listener to the new state,
    // the count would be 2.
    EXPECT_EQ (value<juce::int64> ("changes"), 1);
}

TEST_F (LuaRuntimeFixture, AudioIOChangesReachTheScript)
{
    ASSERT_TRUE (load ("app.audioIOChanged = function (configuration) seen = configuration end").isValid());

    // Named entries become string keys, and the array part starts at 1 in Lua, so "main", at index
    // 0 here, is read back as seen[1].
    var::ArrayMap configuration;
    configuration.named.set ("inputs", 2);
    configuration.array.add ("main");
    runtime->notifyAudioIOChanged (std::move (configuration));
    EXPECT_EQ (value<juce::int64> ("seen.inputs"), 2);
    EXPECT_EQ (value<std::string> ("seen[1]"), "main");

    // An error inside the function is logged, not thrown.
    eval ("app.audioIOChanged = function () error ('bad configuration') end");
    // The function was replaced in the running state without a reload, so the next notification
    // has to look it up anew to reach the failing one.
    log.clear();
    runtime->notifyAudioIOChanged ({});
    ASSERT_EQ (log.texts().size(), 1u);
    EXPECT_NE (log.texts()[0].find ("bad configuration"), std::string::npos);
}

TEST_F (LuaRuntimeFixture, WithoutAnAudioIOFunctionNothingHappens)
{
    ASSERT_TRUE (load ("").isValid());
    // The empty script has already logged its warnings about the missing view and audio objects.
    log.clear();
    runtime->notifyAudioIOChanged ({});
    EXPECT_TRUE (log.texts().empty());
}
} // namespace
