/*
 * Checks the Lua function beginFileDragAndDrop: which files it refuses, what it hands to the drag
 * performer and when the Lua callback runs. The fixture builds real files and symbolic links, then
 * an add-on whose performer only records the files and the function that ends the drag, so a test
 * ends a drag by calling that function. An ended drag becomes a waiting callback, which runs on a
 * later tick and therefore only while the message loop is pumped. Refusals are read from the
 * captured log. The last test replaces the recording performer with the framework's own drag and
 * needs an X11 display.
 */
#include "scripting/lua_code.h"
#include "scripting/ui_addon.h"
#include "tests/scripting/x11_pointer.h"
#include "tests/support/log_capture.h"
#include "tests/support/message_thread.h"
#include "tests/support/scripting/lua_test_state.h"
#include "tests/support/scripting/project_modules.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace
{
using namespace tolvin;
using namespace std::chrono_literals;

// Twice the callback delay, so that a callback wrongly scheduled would have run by the time a test
// asserts that nothing was called.
constexpr auto pastTheTick = std::chrono::milliseconds (UiAddon::callbackDelayMs * 2);

/** A user directory with files, a folder and links that lead inside and out, and
    files beside it; the add-on's drags are recorded, not performed. */
class UiAddonTest : public ::testing::Test
{
protected:
    // The Lua state is set up before prepare hands it to the add-on, and the files exist before
    // the links that lead to them.
    UiAddonTest()
    {
        LuaCode::registerPrint (lua.state);
        LuaCode::initialiseState (lua.state, modules.source);
        for (const auto* name : { "user/a.wav", "user/sub/b.wav", "outside.wav", "outsideFolder/c.wav" })
            (temp / name).create();
        (temp / "user/folder").createDirectory();
        // The first two links lie inside the user directory by name but lead out of it, the third
        // leads to another file inside, and the target of the last is never created.
        link ("user/escape.wav", "outside.wav");
        link ("user/escapeFolder", "outsideFolder");
        link ("user/inner.wav", "user/sub/b.wav");
        link ("user/dangling.wav", "gone.wav");
        prepare (userDirectory());
    }

    // The standard function takes the target first, the reverse of this order. Full paths keep a
    // link's target independent of the folder the link is in. A missing target is accepted, which
    // the dangling link needs; a failure to create the link throws.
    void link (const char* from, const char* to) const
    {
        std::filesystem::create_symlink ((temp / to).getFullPathName().toStdString(),
                                         (temp / from).getFullPathName().toStdString());
    }

    juce::File userDirectory() const { return temp / "user"; }

    /** A fresh add-on over the directory, its function in the state; its drags
        are recorded unless it makes the framework's own. */
    void prepare (const juce::File& directory, bool frameworkDrag = false)
    {
        // Keeps the files and the ending function even when it reports that the drag did not
        // start, so a test can still call that ending. The flag is read at each drag, so a test
        // may change it after the fixture is built.
        auto recordDrag = [this] (const juce::StringArray& files, UiAddon::DragEnded onEnded)
        {
            drags.push_back (files);
            endings.push_back (std::move (onEnded));
            return dragStarts;
        };
        addon = frameworkDrag ? std::make_unique<UiAddon> (directory)
                              : std::make_unique<UiAddon> (directory, std::move (recordDrag));
        // Follows the assignment, so that after a second prepare the Lua function belongs to the
        // new add-on.
        addon->beforeUserScriptRuns (*lua.state, {});
    }

    /** What beginFileDragAndDrop returns for a Lua files table; the callback appends
        its name to the global list "called". */
    bool drag (const std::string& files, const std::string& name = "drag")
    {
        // The list is created only if absent, so several drags in one test add to the same one.
        // The name is pasted between single quotes and must not contain one.
        return lua
            .eval ("called = called or {}\n"
                   "return require ('tolvin.ui.behavior').beginFileDragAndDrop ("
                   + files + ", function () called[#called + 1] = '" + name + "' end)")
            .as<bool>();
    }

    // Empty both before the first drag, when the global is nil, and while no callback has run.
    // Reading stops at the first entry that is not a string.
    std::vector<std::string> called() const
    {
        std::vector<std::string> names;
        if (const auto list = lua.global ("called"); list.type() == lua::Type::table)
            for (int i = 1; lua::Table (list).rawGet (i).type() == lua::Type::string; ++i)
                names.push_back (lua::Table (list).rawGet (i).as<std::string>());
        return names;
    }

    test::TempFolder temp;
    test::ProjectModules modules;
    test::LuaTestState lua;
    test::LuaLogCapture log;
    // Declared after the Lua state, so it is destroyed while that state still exists.
    std::unique_ptr<UiAddon> addon;
    bool dragStarts = true;
    std::vector<juce::StringArray> drags;
    // One for each recorded drag, at the same index as its files. Calling an entry stands for the
    // end of that drag.
    std::vector<UiAddon::DragEnded> endings;
};

struct RefusalCase
{
    const char* files;   // a Lua table of the test's folder, "%" standing for its full path
    const char* message; // the logged error, "%" standing for the test's folder
};

// The cases have no names and are only numbered, so the Lua table is what identifies a failing
// one.
void PrintTo (const RefusalCase& refusal, std::ostream* out)
{
    *out << refusal.files;
}

class UiAddonRefusals : public UiAddonTest, public ::testing::WithParamInterface<RefusalCase>
{
protected:
    std::string withFolder (const char* text) const
    {
        return juce::String (text).replace ("%", temp.get().getFullPathName()).toStdString();
    }
};

TEST_P (UiAddonRefusals, TheFirstRefusedValueEndsTheCallWithItsMessageAndNothingIsDragged)
{
    const auto& refusal = GetParam();
    EXPECT_FALSE (drag (withFolder (refusal.files)));
    EXPECT_TRUE (drags.empty());
    // Compares the whole log, so a second message would fail too. In "{ 'a.wav', true }" the good
    // first file neither starts a drag nor hides the error.
    EXPECT_EQ (log.texts(), std::vector<std::string> { withFolder (refusal.message) });
}

// A value under a key such as x is checked like a list entry. Paths are resolved before they are
// judged and reported: 'sub/../../user/../outside.wav' becomes %/outside.wav. The directory itself
// does not count as inside, nor does userX, which a plain prefix comparison would let in. Being
// outside is decided before existence, as escapeFolder/missing.wav shows, and a folder is reported
// as a non-existent file.
INSTANTIATE_TEST_SUITE_P (
    Files, UiAddonRefusals,
    ::testing::Values (
        RefusalCase { "{ 5 }", "'beginFileDragAndDrop' supplied with a non-string file: number" },
        RefusalCase { "{ 'a.wav', true }", "'beginFileDragAndDrop' supplied with a non-string file: boolean" },
        RefusalCase { "{ {} }", "'beginFileDragAndDrop' supplied with a non-string file: table" },
        RefusalCase { "{ print }", "'beginFileDragAndDrop' supplied with a non-string file: function" },
        RefusalCase { "{ '' }", "'beginFileDragAndDrop' supplied with an empty string" },
        RefusalCase { "{}", "'beginFileDragAndDrop' supplied with no valid files." },
        RefusalCase { "{ x = '../outside.wav' }",
                      "'beginFileDragAndDrop' supplied with a file outside user documents directory: %/outside.wav" },
        RefusalCase { "{ 'sub/../../user/../outside.wav' }",
                      "'beginFileDragAndDrop' supplied with a file outside user documents directory: %/outside.wav" },
        RefusalCase { "{ '%/outside.wav' }",
                      "'beginFileDragAndDrop' supplied with a file outside user documents directory: %/outside.wav" },
        RefusalCase { "{ '%/user' }",
                      "'beginFileDragAndDrop' supplied with a file outside user documents directory: %/user" },
        RefusalCase { "{ 'escape.wav' }", "'beginFileDragAndDrop' supplied with a file outside user documents "
                                          "directory: %/user/escape.wav" },
        RefusalCase { "{ 'escapeFolder/c.wav' }", "'beginFileDragAndDrop' supplied with a file outside user "
                                                  "documents directory: %/user/escapeFolder/c.wav" },
        RefusalCase { "{ 'escapeFolder/missing.wav' }", "'beginFileDragAndDrop' supplied with a file outside user "
                                                        "documents directory: %/user/escapeFolder/missing.wav" },
        RefusalCase { "{ '%/userX/a.wav' }",
                      "'beginFileDragAndDrop' supplied with a file outside user documents directory: %/userX/a.wav" },
        RefusalCase { "{ 'missing.wav' }",
                      "'beginFileDragAndDrop' supplied with a non-existent file: %/user/missing.wav" },
        RefusalCase { "{ 'dangling.wav' }",
                      "'beginFileDragAndDrop' supplied with a non-existent file: %/user/dangling.wav" },
        RefusalCase { "{ 'folder' }", "'beginFileDragAndDrop' supplied with a non-existent file: %/user/folder" },
        RefusalCase { "{ 'a.wav', 'sub' }", "'beginFileDragAndDrop' supplied with a non-existent file: %/user/sub" }));

TEST_F (UiAddonTest, FilesInsideByTheirRealPathsAreDraggedByTheirFullPathsInOrder)
{
    const auto user = userDirectory().getFullPathName();
    EXPECT_TRUE (drag ("{ 'a.wav', 'sub/b.wav', 'sub/../a.wav', 'inner.wav', '" + user.toStdString() + "/a.wav' }"));
    ASSERT_EQ (drags.size(), 1u);
    // The link keeps its own path, user/inner.wav, although its target is what was checked.
    // 'sub/../a.wav' is resolved to user/a.wav, and the repeats stay, so five values give five
    // paths.
    EXPECT_EQ (drags[0], (juce::StringArray { user + "/a.wav", user + "/sub/b.wav", user + "/a.wav",
                                              user + "/inner.wav", user + "/a.wav" }));
    EXPECT_TRUE (log.texts().empty());
}

TEST_F (UiAddonTest, TheResultIsTheDragPerformersAndADragThatDidNotStartCallsNothing)
{
    dragStarts = false;
    EXPECT_FALSE (drag ("{ 'a.wav' }"));
    EXPECT_EQ (drags.size(), 1u);
    // The performer returned false, so even an ending that it reports must not bring the callback.
    endings.front()();
    test::pumpMessagesFor (pastTheTick);
    EXPECT_TRUE (called().empty());
}

TEST_F (UiAddonTest, AnEmptyUserDirectoryRefusesEveryDragSilently)
{
    // With no directory the values are not judged at all: the number 5, an error in the refusal
    // cases, logs nothing here.
    prepare (juce::File());
    EXPECT_FALSE (drag ("{ '/tmp' }"));
    EXPECT_FALSE (drag ("{ 5 }"));
    EXPECT_TRUE (drags.empty());
    EXPECT_TRUE (log.texts().empty());
}

TEST_F (UiAddonTest, TheCallbackRunsOnTheTickAfterTheDragEndedNotBefore)
{
    ASSERT_TRUE (drag ("{ 'a.wav' }"));
    test::pumpMessagesFor (pastTheTick);
    EXPECT_TRUE (called().empty()) << "the drag has not ended";

    endings.front()();
    EXPECT_TRUE (called().empty()) << "not from inside the drag's completion";
    // The ending only queues the callback; the pumping below is what lets it run.
    EXPECT_EQ (addon->getNumWaitingCallbacks(), 1u);
    EXPECT_TRUE (test::pumpMessagesUntil ([this] { return ! called().empty(); }));
    EXPECT_EQ (called(), std::vector<std::string> { "drag" });

    endings.front()();
    test::pumpMessagesFor (pastTheTick);
    EXPECT_EQ (called(), std::vector<std::string> { "drag" }) << "a second end of the same drag calls nothing";
}

TEST_F (UiAddonTest, DragsEndingCloseTogetherHaveTheirCallbacksCalledOnOneTickInOrderPastAnError)
{
    ASSERT_TRUE (drag ("{ 'a.wav' }", "first"));
    // Written out because the drag helper can only make a callback that records its name, and this
    // one must raise an error.
    ASSERT_TRUE (lua.eval ("return require ('tolvin.ui.behavior').beginFileDragAndDrop ({ 'a.wav' }, "
                           "function () error ('callback failed') end)")
                     .as<bool>());
    ASSERT_TRUE (drag ("{ 'sub/b.wav' }", "third"));
    // The second drag ends first, then the first. Its callback fails and leaves no name, so the
    // list reads first, third.
    endings[1]();
    endings[0]();
    // A fifth of the delay passes, so the third drag ends while the other two callbacks still
    // wait, making three.
    test::pumpMessagesFor (std::chrono::milliseconds (UiAddon::callbackDelayMs / 5));
    endings[2]();
    EXPECT_EQ (addon->getNumWaitingCallbacks(), 3u);

    EXPECT_TRUE (test::pumpMessagesUntil ([this] { return ! called().empty(); }));
    // Pumping stops once a name is seen, so finding both at that point shows that one tick ran
    // them all.
    EXPECT_EQ (called(), (std::vector<std::string> { "first", "third" }));
    EXPECT_EQ (addon->getNumWaitingCallbacks(), 0u);
    EXPECT_TRUE (log.contains ("callback failed"));
}

TEST_F (UiAddonTest, NoCallbackRunsInAStateThatWasReset)
{
    ASSERT_TRUE (drag ("{ 'a.wav' }", "ended before"));
    ASSERT_TRUE (drag ("{ 'a.wav' }", "ending after"));
    endings[0]();
    addon->luaStateWillReset (*lua.state);
    endings[1]();
    // Covers both sides of the reset: the callback already waiting was dropped, and the drag that
    // ended afterwards added none.
    EXPECT_EQ (addon->getNumWaitingCallbacks(), 0u);
    test::pumpMessagesFor (pastTheTick);
    EXPECT_TRUE (called().empty());
}

TEST_F (UiAddonTest, ADragEndingAfterTheAddonIsGoneTouchesNothing)
{
    ASSERT_TRUE (drag ("{ 'a.wav' }", "ended before"));
    ASSERT_TRUE (drag ("{ 'a.wav' }", "ending after"));
    endings[0]();
    addon.reset();
    // The test still holds the ending function, as a drag that outlives the add-on would, so
    // calling it must not reach the destroyed object.
    endings[1]();
    test::pumpMessagesFor (pastTheTick);
    EXPECT_TRUE (called().empty());
}
// A drag of the framework needs a mouse button held over a window of the display
// server; the virtual server has no application to drop on, so the drag ends when
// the button is let go.
TEST_F (UiAddonTest, TheFrameworksDragStartsUnderAHeldButtonAndItsEndBringsTheCallback)
{
    if (! test::hasX11Display())
        GTEST_SKIP() << "no display server";
    prepare (userDirectory(), true);

    const test::IgnoredX11Errors ignoredErrors;
    juce::Component window;
    window.setBounds (0, 0, 200, 200);
    window.addToDesktop (0);
    window.setVisible (true);
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);
    // The X server maps a window asynchronously, so the test waits until it can be seen before
    // using the pointer on it.
    ASSERT_TRUE (test::pumpMessagesUntil ([peer] { return test::isX11WindowViewable (peer->getNativeHandle()); }));

    // Refused for want of a held button. Its callback has a name of its own, which would show up
    // in the final list if it ever ran.
    EXPECT_FALSE (drag ("{ 'a.wav' }", "without a held button"));

    const juce::Point<float> inside { 50.0f, 50.0f };
    // Hands the press straight to the window's peer, so the framework sees the left button as held
    // without a real pointer.
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inside,
                            juce::ModifierKeys::leftButtonModifier, juce::MouseInputSource::defaultPressure,
                            juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
    ASSERT_TRUE (drag ("{ 'a.wav', 'sub/b.wav' }"));
    test::pumpMessagesFor (pastTheTick);
    EXPECT_TRUE (called().empty()) << "the drag is still under way";

    // The release goes through the X server at the same point as the press.
    ASSERT_TRUE (test::sendX11LeftButtonRelease (peer->getNativeHandle(), inside.toInt()));
    // Waits for the queued callback rather than for its result, to catch the moment between the
    // drag's end and the tick.
    EXPECT_TRUE (test::pumpMessagesUntil ([this] { return addon->getNumWaitingCallbacks() == 1; }));
    EXPECT_TRUE (called().empty()) << "one tick after the end";
    EXPECT_TRUE (test::pumpMessagesUntil ([this] { return ! called().empty(); }));
    EXPECT_EQ (called(), std::vector<std::string> { "drag" });
}
} // namespace
