/*
 * Drives the blocking overlay without a window and checks its picture, texts, layout, links,
 * button drawing and place among its siblings. RecordingOverlay swaps the opening of links for a
 * list, so a click can be followed from the button through the message loop to the recorded text.
 * The label and the button are found by type among the overlay's children. Layout and button look
 * are tables of cases, and each case builds a fresh overlay so that no state carries over from the
 * one before.
 */
#include "app/blocking_component.h"

#include "tests/app/no_gui_overlay_picture.h"
#include "tests/support/message_thread.h"
#include "tests/support/reference_screenshot.h"
#include "tests/support/scoped_environment.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace tolvin
{
namespace
{
    const test::ReferenceScreenshot overlayReference { juce::File { TOLVIN_OVERLAY_REFERENCE },
                                                       juce::File { TOLVIN_OVERLAY_FAILURES }, "no-gui-overlay",
                                                       "cmake --build build --target overlay-reference" };

    // Searches direct children only and returns the first match, so a second label or button in
    // the overlay could change which one the tests see. A missing child throws, which gtest
    // reports as a failure of the running test.
    template <typename Child>
    Child& childOf (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
            if (auto* wanted = dynamic_cast<Child*> (child))
                return *wanted;
        throw std::logic_error ("no such child");
    }

    /** An overlay that records the links it was asked to open. */
    struct RecordingOverlay
    {
        // Declared before the overlay so that it exists before the callback can run and outlives
        // the component that holds the callback.
        std::vector<std::string> opened;
        // The callback keeps this, so the struct must stay where it was built. Passing true to
        // toString keeps the query, such as ?from=vesk, in the recorded text.
        NoGuiBlockingComponent overlay { "Tolvin Vesk", [this] (const juce::URL& link)
                                         { opened.push_back (link.toString (true).toStdString()); } };

        juce::TextButton& button() { return childOf<juce::TextButton> (overlay); }

        /** Clicks the button as a user would and waits until the click is handled. */
        void click()
        {
            // triggerClick only posts a message, so the count is taken first and messages are
            // pumped until it grows. With one link already recorded, the wait ends at two.
            const auto before = opened.size();
            button().triggerClick();
            test::pumpMessagesUntil ([&] { return opened.size() > before; });
        }
    };

    TEST (BlockingOverlay, WithoutGuiLooksAsCommitted)
    {
        tolvin::test::expectMatchesReference (test::drawNoGuiOverlay(), overlayReference);
    }

    TEST (BlockingOverlay, WithoutGuiNamesTheProgramAndOpensTheSupportPage)
    {
        // Set before the overlay is built, so the address is already in place whenever the overlay
        // reads it.
        const test::ScopedEnvironmentVariable support { "TOLVIN_SUPPORT_URL",
                                                        "https://support.example.test/help?from=vesk" };
        RecordingOverlay recording;
        EXPECT_EQ (childOf<juce::Label> (recording.overlay).getText(), "Error: Tolvin Vesk cannot be loaded");
        EXPECT_EQ (recording.button().getButtonText(), "Contact Support");

        recording.click();
        EXPECT_EQ (recording.opened, std::vector<std::string> { "https://support.example.test/help?from=vesk" });
    }

    TEST (BlockingOverlay, AClickOpensTheLinkOfTheLastError)
    {
        RecordingOverlay recording;
        recording.overlay.setError ("Offline", juce::URL ("https://status.example.test/"), "Status");
        EXPECT_EQ (childOf<juce::Label> (recording.overlay).getText(), "Offline");
        EXPECT_EQ (recording.button().getButtonText(), "Status");

        recording.click();
        recording.click();
        // Two equal entries show that the link survives the first click. The extra parentheses
        // keep the comma inside the braces from splitting the macro's arguments.
        EXPECT_EQ (recording.opened,
                   (std::vector<std::string> { "https://status.example.test/", "https://status.example.test/" }));
    }

    struct LayoutCase
    {
        const char* name;
        int width, height;
        juce::Rectangle<int> label, button;
    };

    // The label gets the full width and the height less 44, but never below zero. The button is
    // 120 by 44, centred across, with its top 12 below the middle: 400 high gives 200 + 12 = 212.
    // Below a height of 68 the top stays at 34 + 12 = 46, even when that lies outside the overlay.
    // A width of 100 gives (100 - 120) / 2 = -10.
    TEST (BlockingOverlay, PutsTheMessageAboveAndTheButtonBelowTheMiddle)
    {
        const LayoutCase cases[] = {
            { "natural size", 600, 400, { 0, 0, 600, 356 }, { 240, 212, 120, 44 } },
            { "odd sizes round toward zero", 601, 401, { 0, 0, 601, 357 }, { 240, 212, 120, 44 } },
            { "68 high", 300, 68, { 0, 0, 300, 24 }, { 90, 46, 120, 44 } },
            { "lower than the button", 300, 30, { 0, 0, 300, 0 }, { 90, 46, 120, 44 } },
            { "narrower than the button", 100, 200, { 0, 0, 100, 156 }, { -10, 112, 120, 44 } },
            { "empty", 0, 0, { 0, 0, 0, 0 }, { -60, 46, 120, 44 } },
        };
        for (const auto& layout : cases)
        {
            SCOPED_TRACE (layout.name);
            RecordingOverlay recording;
            // From another size, so that the overlay lays itself out even for an empty one.
            recording.overlay.setSize (BlockingComponent::naturalWidth + 1, BlockingComponent::naturalHeight + 1);
            recording.overlay.setSize (layout.width, layout.height);
            EXPECT_EQ (childOf<juce::Label> (recording.overlay).getBounds(), layout.label);
            EXPECT_EQ (recording.button().getBounds(), layout.button);
        }
    }

    struct ButtonLookCase
    {
        const char* name;
        bool highlighted, down;
        juce::uint32 inside;
    };

    TEST (BlockingOverlay, FillsTheButtonOnlyUnderTheMouseOrWhenPressedAndAlwaysOutlinesIt)
    {
        constexpr juce::uint32 background = 0xff121211, light = 0xffe7f1f4, hovered = 0xff252523;
        // JUCE counts a pressed button as under the mouse too, so "down only" comes
        // from a caller of its own.
        const ButtonLookCase cases[] = {
            { "normal", false, false, background },
            { "under the mouse", true, false, hovered },
            { "pressed", true, true, hovered },
            { "down only", false, true, light },
        };
        for (const auto& look : cases)
        {
            SCOPED_TRACE (look.name);
            RecordingOverlay recording;
            recording.overlay.setSize (BlockingComponent::naturalWidth, BlockingComponent::naturalHeight);
            auto& button = recording.button();
            juce::Image picture (juce::Image::ARGB, button.getWidth(), button.getHeight(), true);
            {
                // The inner scope ends the Graphics object, and with it the drawing, before any
                // pixel is read.
                juce::Graphics g (picture);
                g.fillAll (juce::Colour (background));
                // Calling the look and feel directly lets the flags be chosen freely, without a
                // real mouse.
                button.getLookAndFeel().drawButtonBackground (
                    g, button, button.findColour (juce::TextButton::buttonColourId), look.highlighted, look.down);
            }
            // The outline runs 1.5 pixels inside the button's edge, one pixel wide.
            const int x = button.getWidth() / 2;
            // A line centred at 1.5 and one pixel wide covers 1.0 to 2.0, which is exactly row 1,
            // so its colour is not blended. At the bottom the same holds for row height - 2.
            EXPECT_EQ (picture.getPixelAt (x, 1).getARGB(), light) << "top outline";
            EXPECT_EQ (picture.getPixelAt (x, button.getHeight() - 2).getARGB(), light) << "bottom outline";
            EXPECT_EQ (picture.getPixelAt (x, button.getHeight() / 2).getARGB(), look.inside) << "inside";
            EXPECT_EQ (picture.getPixelAt (x, 0).getARGB(), background) << "outside";
        }
    }

    TEST (BlockingOverlay, StaysInFrontOfItsSiblings)
    {
        juce::Component parent, later;
        RecordingOverlay recording;
        parent.addAndMakeVisible (recording.overlay);
        parent.addAndMakeVisible (later);
        later.toFront (false);
        // JUCE orders children from back to front, so the last index is the front one, here 1 of 0
        // and 1, even after the sibling asked for the front.
        EXPECT_EQ (parent.getIndexOfChildComponent (&recording.overlay), parent.getNumChildComponents() - 1);
    }
} // namespace
} // namespace tolvin
