#include "tests/app/window/main_window_fixture.h"
#include "tests/support/message_thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

namespace tolvin::test
{
namespace
{
    constexpr const char* printRestricted =
        "function app.windowSizeRestricted (width, height) print ('restricted', width, height) end";

    class MainWindowFitting : public MainWindowFixture
    {
    protected:
        /** The content fits the user area, touches it on one side and keeps the
            GUI's proportions (within a pixel of rounding), and the wrapper,
            scaled, covers the content. */
        void expectScaledToFit (int guiWidth, int guiHeight)
        {
            const auto area = userArea();
            waitForContentSize ([&area] (int width, int height)
                                { return width == area.getWidth() || height == area.getHeight(); });
            const int width = content().getWidth(), height = content().getHeight();
            EXPECT_LE (width, area.getWidth());
            EXPECT_LE (height, area.getHeight());
            EXPECT_TRUE (width == area.getWidth() || height == area.getHeight()) << sizeText (width, height);
            EXPECT_LE (std::abs (static_cast<double> (width) * guiHeight - static_cast<double> (height) * guiWidth),
                       std::max (guiWidth, guiHeight))
                << sizeText (width, height) << " for " << sizeText (guiWidth, guiHeight);
            expectWrapperCovers (1);
        }

        /** The wrapper as drawn lies on the content's area, to the tolerance in pixels. */
        void expectWrapperCovers (int tolerance)
        {
            const auto drawn = wrapper().getBoundsInParent();
            const auto local = content().getLocalBounds();
            EXPECT_LE (std::abs (drawn.getX() - local.getX()), tolerance);
            EXPECT_LE (std::abs (drawn.getY() - local.getY()), tolerance);
            EXPECT_LE (std::abs (drawn.getRight() - local.getRight()), tolerance);
            EXPECT_LE (std::abs (drawn.getBottom() - local.getBottom()), tolerance);
        }

        /** The GUI is drawn unscaled at its own size, which the window takes. */
        void expectNaturalSize (int guiWidth, int guiHeight)
        {
            waitForContentSize ([=] (int width, int height) { return width == guiWidth && height == guiHeight; });
            EXPECT_EQ (sizeText (content()), sizeText (guiWidth, guiHeight));
            EXPECT_FALSE (wrapper().isTransformed());
            EXPECT_EQ (gui().getBounds(), wrapper().getLocalBounds());
        }

        /** Lets the messages run until the content's size passes the check (or
            a few seconds went by). The window manager applies a size the
            window asks for in its own time, and on a loaded machine an older
            size can still reach the window after the messages the fixture
            drained; the content follows the window. */
        void waitForContentSize (const std::function<bool (int, int)>& check)
        {
            pumpMessagesUntil ([this, &check] { return check (content().getWidth(), content().getHeight()); });
        }

        /** The window is as large as its content. */
        void expectWindowFitsContent()
        {
            const auto border = window->getContentComponentBorder();
            EXPECT_EQ (sizeText (window->getWidth() - border.getLeftAndRight(),
                                 window->getHeight() - border.getTopAndBottom()),
                       sizeText (content()));
        }

        /** The script was last told the content's size (a GUI that resizes
            itself in steps may have been laid out, and told, in between; on a
            loaded machine the window manager's last word on the window's size
            may come after the messages the fixture drained). */
        void expectScriptToldTheSize()
        {
            pumpMessagesUntil (
                [this]
                {
                    const auto told = restrictedSizes();
                    return ! told.empty() && told.back() == sizeText (content());
                });
            const auto told = restrictedSizes();
            ASSERT_FALSE (told.empty());
            EXPECT_EQ (told.back(), sizeText (content()));
        }
    };

    TEST_F (MainWindowFitting, TheGuiIsScaledUniformlyIntoTheUserAreaAndTheScriptToldOnlyWhenTheDisplayIsTooNarrow)
    {
        const struct
        {
            const char* name;
            double widthFactor, heightFactor;
            bool scaled, told;
        } cases[] = {
            { "larger in both directions", 1.5, 2.0, true, true },
            { "only wider", 1.25, 0.5, true, true },
            { "only taller", 0.5, 1.5, true, false },
            { "smaller", 0.5, 0.5, false, false },
            { "as large as the area", 1.0, 1.0, false, false },
        };
        const auto area = userArea();
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            const int width = static_cast<int> (std::lround (area.getWidth() * c.widthFactor));
            const int height = static_cast<int> (std::lround (area.getHeight() * c.heightFactor));
            log.clear();
            open (viewScript (width, height, printRestricted));

            expectWindowFitsContent();
            EXPECT_EQ (sizeText (gui()), sizeText (width, height));
            if (c.scaled)
                expectScaledToFit (width, height);
            else
                expectNaturalSize (width, height);
            if (c.told)
                expectScriptToldTheSize();
            else
                EXPECT_TRUE (restrictedSizes().empty());
            EXPECT_TRUE (luaErrors().empty());
        }
    }

    TEST_F (MainWindowFitting, AScriptWithoutTheFunctionIsNotDisturbedByANarrowWindow)
    {
        const auto area = userArea();
        open (viewScript (area.getWidth() * 2, area.getHeight() / 2));

        expectScaledToFit (area.getWidth() * 2, area.getHeight() / 2);
        EXPECT_TRUE (luaErrors().empty());
    }

    TEST_F (MainWindowFitting, TheWindowFollowsAGuiThatResizesItself)
    {
        const auto area = userArea();
        open (viewScript (area.getWidth() / 2, area.getHeight() / 2, printRestricted));
        EXPECT_TRUE (restrictedSizes().empty());

        const int smallWidth = area.getWidth() / 3, smallHeight = area.getHeight() / 4;
        runLua ("app.view.width = " + std::to_string (smallWidth)
                + "; app.view.height = " + std::to_string (smallHeight));
        expectNaturalSize (smallWidth, smallHeight);

        const int wideWidth = area.getWidth() * 2, wideHeight = area.getHeight() / 3;
        runLua ("app.view.width = " + std::to_string (wideWidth)
                + "; app.view.height = " + std::to_string (wideHeight));
        EXPECT_EQ (sizeText (gui()), sizeText (wideWidth, wideHeight));
        expectScaledToFit (wideWidth, wideHeight);
        expectScriptToldTheSize();

        runLua ("app.view.width = 300; app.view.height = 200");
        expectNaturalSize (300, 200);
        expectWindowFitsContent();
        EXPECT_TRUE (luaErrors().empty());
    }

    TEST_F (MainWindowFitting, AGuiThatMovesItselfIsCentredAgain)
    {
        open (viewScript (320, 240));
        ASSERT_EQ (gui().getBounds(), wrapper().getLocalBounds());

        runLua ("app.view.x = 40; app.view.y = 25");
        EXPECT_EQ (gui().getBounds(), wrapper().getLocalBounds());
        EXPECT_EQ (sizeText (content()), "320 x 240");
    }

    TEST_F (MainWindowFitting, AGuiOfNoWidthOrHeightGivesWayToTheOverlay)
    {
        const struct
        {
            const char* name;
            const char* atStart;
            const char* later;
        } cases[] = {
            { "scaled to nothing by the script", "app.view.scale = 0", "" },
            { "made zero wide", "", "app.view.width = 0" },
            { "made zero high", "", "app.view.height = 0" },
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            open (viewScript (500, 300, c.atStart));
            if (*c.later != 0)
            {
                ASSERT_FALSE (content().isShowingOverlay());
                runLua (c.later);
            }

            EXPECT_TRUE (content().isShowingOverlay());
            EXPECT_EQ (sizeText (content()),
                       sizeText (BlockingComponent::naturalWidth, BlockingComponent::naturalHeight));
            ASSERT_EQ (content().getNumChildComponents(), 1);
            auto* overlay = content().getChildComponent (0);
            EXPECT_NE (dynamic_cast<NoGuiBlockingComponent*> (overlay), nullptr);
            EXPECT_EQ (overlay->getBounds(), content().getLocalBounds());
            EXPECT_TRUE (overlay->isVisible());
        }
    }

    TEST_F (MainWindowFitting, AGuiThatHasASizeAgainByTheNextMessageStays)
    {
        open (viewScript (500, 300));
        runLua ("app.view.width = 0; app.view.width = 320");
        waitForContentSize ([] (int width, int height) { return width == 320 && height == 300; });

        EXPECT_FALSE (content().isShowingOverlay());
        EXPECT_EQ (sizeText (gui()), "320 x 300");
        EXPECT_EQ (sizeText (content()), "320 x 300");
    }
} // namespace
} // namespace tolvin::test
