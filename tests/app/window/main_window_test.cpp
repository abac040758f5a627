/*
 * Opens the main window on small Lua scripts through the fixture and checks it from outside: its
 * title, buttons and size, the overlay shown without a GUI, what the close button does and the
 * order of deletion. The script given to open() decides what the window holds, so each test begins
 * with an open() and then reads the window or the log. Two helpers write into one list of strings
 * owned by the test, which makes the order of two separate deletions comparable. A third plays the
 * running application.
 */
#include "tests/app/window/main_window_fixture.h"

#include "scripting/lua_addon.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvin::test
{
namespace
{
    using MainWindow = MainWindowFixture;

    /** The running application as far as the window sees it: it counts the quits asked of it. */
    class QuitCountingApplication : public juce::JUCEApplicationBase
    {
    public:
        // Raised by systemRequestedQuit() alone; nothing really quits, so a test can go on after
        // the request.
        int quitsRequested = 0;

        const juce::String getApplicationName() override { return "Quit counter"; }
        const juce::String getApplicationVersion() override { return "1.0"; }
        bool moreThanOneInstanceAllowed() override { return true; }
        void initialise (const juce::String&) override {}
        void shutdown() override {}
        void anotherInstanceStarted (const juce::String&) override {}
        void systemRequestedQuit() override { ++quitsRequested; }
        void suspended() override {}
        void resumed() override {}
        void unhandledException (const std::exception*, const juce::String&, int) override {}
    };

    /** An add-on that notes when the project's runtime lets it go. */
    class GoneNotingAddon : public LuaAddon
    {
    public:
        explicit GoneNotingAddon (std::vector<std::string>& events) : events (events) {}
        ~GoneNotingAddon() override { events.push_back ("project's add-ons gone"); }

    private:
        // A reference, because the entry is written in the destructor and must still be readable
        // afterwards. The list therefore has to outlive the add-on.
        std::vector<std::string>& events;
    };

    /** Notes when the component it watches is deleted. */
    class DeletionNoter : public juce::ComponentListener
    {
    public:
        DeletionNoter (juce::Component& component, std::vector<std::string>& events) : events (events)
        {
            component.addComponentListener (this);
        }
        void componentBeingDeleted (juce::Component& component) override
        {
            // The noter's own destructor does not unregister it, so this is the one place where it
            // lets go of the component. It must therefore live until the component is deleted.
            component.removeComponentListener (this);
            events.push_back ("GUI gone");
        }

    private:
        std::vector<std::string>& events;
    };

    TEST_F (MainWindow, IsAFixedSizeWindowTitledWithTheProgramNameCentredOnTheDisplay)
    {
        open (viewScript (320, 240));

        EXPECT_EQ (window->getName(), "Tolvin Window Test");
        EXPECT_EQ (content().getName(), "Tolvin Window Test");
        EXPECT_TRUE (window->isUsingNativeTitleBar());
        EXPECT_FALSE (window->isResizable());
        // The style flags are single bits, so the masked value is 0 exactly when the button is
        // absent.
        EXPECT_EQ (window->getDesktopWindowStyleFlags() & juce::ComponentPeer::windowHasMaximiseButton, 0);
        EXPECT_NE (window->getDesktopWindowStyleFlags() & juce::ComponentPeer::windowHasMinimiseButton, 0);
        EXPECT_NE (window->getDesktopWindowStyleFlags() & juce::ComponentPeer::windowHasCloseButton, 0);
        EXPECT_EQ (sizeText (content()), "320 x 240");
        EXPECT_TRUE (userArea().contains (window->getScreenBounds()));
    }

    TEST_F (MainWindow, AProjectWithoutGuiShowsTheOverlayAtItsOwnSize)
    {
        // Two ways to end up without a GUI: a script that runs through but makes no view, and one
        // that fails while running.
        const char* scripts[] = {
            "local nothing = true",
            "error ('broken')",
        };
        for (const auto* script : scripts)
        {
            SCOPED_TRACE (script);
            open (script);

            EXPECT_TRUE (content().isShowingOverlay());
            EXPECT_EQ (sizeText (content()),
                       sizeText (BlockingComponent::naturalWidth, BlockingComponent::naturalHeight));
            // Asserted, not just expected, because the next check reads child 0.
            ASSERT_EQ (content().getNumChildComponents(), 1);
            EXPECT_EQ (content().getChildComponent (0)->getBounds(), content().getLocalBounds());
            EXPECT_TRUE (restrictedSizes().empty());
        }
    }

    TEST_F (MainWindow, TheProjectMakesTheNodesOfTheNodeLibraries)
    {
        const struct
        {
            const char* nodeType;
            bool known;
        } cases[] = {
            { "SVF::PeakingEqualizer", true },
            { "NoSuchNode", false },
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.nodeType);
            // Without this, a message left by an earlier case would count for the next one.
            log.clear();
            open (viewScript (320, 240,
                              std::string ("app.audio = require ('tolvin.audio').AudioGraph { "
                                           "filter = require ('tolvin.audio').Node { nodeType = '")
                                  + c.nodeType + "' } }"));
            // The message must appear exactly when the type is unknown: for "NoSuchNode" both
            // sides are true, for the equaliser both are false.
            EXPECT_EQ (log.contains ("nodeType not known"), ! c.known);
        }
    }

    TEST_F (MainWindow, TheCloseButtonAsksTheRunningApplicationToQuit)
    {
        open (viewScript (320, 240));
        // Without an application there is nobody to ask.
        window->closeButtonPressed();
        EXPECT_TRUE (window->isShowing());

        // Constructing a JUCEApplicationBase makes it the current instance, which is how the same
        // button press now finds somebody to ask.
        QuitCountingApplication application;
        window->closeButtonPressed();
        EXPECT_EQ (application.quitsRequested, 1);
    }

    TEST_F (MainWindow, TheGuiGoesBeforeTheProject)
    {
        // Declared before the add-on and the noter, since both keep a reference to it.
        std::vector<std::string> events;
        LuaRuntime::Addons addons;
        addons.push_back (std::make_unique<GoneNotingAddon> (events));
        open (viewScript (320, 240), std::move (addons));
        const DeletionNoter noter { gui(), events };

        // Deletes the window here and not at the end of the test, while the list and the noter
        // still live.
        window.reset();
        EXPECT_EQ (events, (std::vector<std::string> { "GUI gone", "project's add-ons gone" }));
    }
} // namespace
} // namespace tolvin::test
