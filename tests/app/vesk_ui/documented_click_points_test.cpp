#include "foundation/embedded_resources.h"
#include "foundation/meta_file_format.h"
#include "foundation/vesk_identifiers.h"
#include "tests/app/standin_library.h"
#include "tests/app/vesk_ui/vesk_window_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <regex>
#include <string>

// The end-to-end check clicks the window where the comment at the top of each
// Lua module says its button is. Here the same points are clicked in the same
// order in-process, so a layout change that moves a button fails here first.
namespace tolvin::test
{
namespace
{
    /** The embedded text of the Lua module (e.g. "vesk/header.lua"). */
    std::string moduleText (const std::string& name)
    {
        const auto bytes = findEmbeddedResource (hashEmbeddedName (name));
        auto stream = TolvinMetaFileFormat::wrapIfMetaFile (
            std::make_unique<juce::MemoryInputStream> (bytes.data(), bytes.size(), false));
        return stream != nullptr ? stream->readEntireStreamAsString().toStdString() : std::string();
    }

    /** The point that a line of the module's top comment gives for the button
        of that text: a line naming it in quotes, with "x = X, y = Y". */
    std::optional<juce::Point<int>> documentedPoint (const std::string& module, const std::string& text)
    {
        const std::regex line ("(^|\\n)--[^\\n]*\"" + text + "\"[^\\n]*x = ([0-9]+), y = ([0-9]+)");
        const auto source = moduleText (module);
        const auto topComment = source.substr (0, source.find ("\n\n"));
        if (std::smatch match; std::regex_search (topComment, match, line))
            return juce::Point<int> { std::stoi (match[2]), std::stoi (match[3]) };
        return std::nullopt;
    }

    /** The first widget at or above the component that screen readers know by this title. */
    juce::Component* titledAncestor (juce::Component* component, const juce::String& title)
    {
        for (; component != nullptr; component = component->getParentComponent())
            if (auto* handler = component->getAccessibilityHandler();
                handler != nullptr && handler->getTitle() == title)
                return component;
        return nullptr;
    }

    /** Where in the GUI, if anywhere, a showing widget of that title has its centre. */
    juce::String centreOfTitled (juce::Component& gui, const juce::String& title)
    {
        std::function<juce::Component*(juce::Component&)> find = [&] (juce::Component& parent) -> juce::Component*
        {
            for (auto* child : parent.getChildren())
            {
                if (auto* handler = child->getAccessibilityHandler();
                    handler != nullptr && handler->getTitle() == title && child->isShowing())
                    return child;
                if (auto* found = find (*child))
                    return found;
            }
            return nullptr;
        };
        auto* found = find (gui);
        return found != nullptr ? gui.getLocalPoint (found, found->getLocalBounds().getCentre()).toString()
                                : juce::String ("nowhere");
    }

    class DocumentedClickPoints : public VeskWindowFixture
    {
    protected:
        juce::String auroraValue (const juce::Identifier& property) const
        {
            return veskNode ("library")
                .getChildWithProperty (ids::name, "Aurora Keys")
                .getProperty (property)
                .toString();
        }
    };

    // Each step: the module and the button's text, then what must hold after the click on that point
    // (none: the point is not clicked).
    TEST_F (DocumentedClickPoints, EachDocumentedPointHitsItsButtonAlongAWholeSession)
    {
        struct Step
        {
            const char* module;
            const char* text;
            std::function<bool()> afterwards;
        };
        const Step steps[] = {
            { "vesk/product_card.lua", "Install",
              [this] { return auroraValue (veskIds::productStatus) == veskIds::upToDate.toString(); } },
            { "vesk/product_card.lua", "Uninstall", [] { return true; } },
            { "vesk/product_card.lua", "Yes, uninstall",
              [this] { return auroraValue (veskIds::productStatus) == veskIds::installAvailable.toString(); } },
            { "vesk/header.lua", "Settings", [] { return true; } },
            { "vesk/settings_page.lua", "Send logs",
              [this] { return valueOf ("settings.submitLogs", veskIds::successMsg).isNotEmpty(); } },
            { "vesk/header.lua", "Sign out",
              // The sign-out page is opened in the browser.
              [this] { return redirect.has_value(); } },
        };
        dropAuroraInstaller (net.standin);
        openWindow();
        signIn();
        for (const auto& step : steps)
        {
            SCOPED_TRACE (juce::String (step.module) + ": " + step.text);
            const auto point = documentedPoint (step.module, step.text);
            ASSERT_TRUE (point.has_value()) << "its top comment gives no point for \"" << step.text << "\"";
            ASSERT_TRUE (waitFor ([&] { return titledAncestor (gui->getComponentAt (*point), step.text) != nullptr; }))
                << "no \"" << step.text << "\" at " << point->toString() << "; its centre is at "
                << centreOfTitled (*gui, step.text);
            if (step.afterwards)
            {
                ASSERT_TRUE (clickAt (*point));
                ASSERT_TRUE (waitFor ([&] { return step.afterwards(); }));
            }
        }
        // The sign-out ends as the browser ends it, so that nothing of it is left for later tests.
        handBackRedirect();
        EXPECT_TRUE (waitForValue ("user", veskIds::status, veskIds::loggedOut.toString()));
    }
} // namespace
} // namespace tolvin::test
