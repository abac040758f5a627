#include "scripting/third_party_licenses.h"
#include "scripting/third_party_licenses_addon.h"
#include "tests/support/message_thread.h"
#include "tests/support/scripting/lua_runtime_fixture.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <span>
#include <string>
#include <vector>

namespace tolvin::test
{
// Written by the build from the copyright files of licence_table_fixture/.
std::span<const ThirdPartyLicense> getFixtureLicences();
} // namespace tolvin::test

namespace
{
using namespace tolvin;
using View = ThirdPartyLicensesAddon::ThirdPartyLicensesView;

/** The bytes of a file as the build reads its text: a line ending in CR LF ends in LF. */
std::string textAsBuilt (const juce::File& file)
{
    juce::MemoryBlock data;
    EXPECT_TRUE (file.loadFileAsData (data)) << file.getFullPathName();
    return juce::String::fromUTF8 (static_cast<const char*> (data.getData()), static_cast<int> (data.getSize()))
        .replace ("\r\n", "\n")
        .toStdString();
}

struct FixtureEntry
{
    const char* package;
    const char* name;
    const char* address;
};

// The fixture's files hold every character a C++ literal must escape, bytes
// beyond ASCII and text that looks like the generator's own syntax; the first
// has no Homepage in the package database, so its address is the Source field
// of the copyright file's header, not a Source of a later paragraph; the last
// is in Debian's older free form, without a Source, and gives the address its
// source was downloaded from, on the line after the words, not a later one.
constexpr FixtureEntry fixtureEntries[] {
    { "tolvin-fixture-quoting", "Quote \" and back\\slash ?\?= {}", "https://example.org/quoting?a=1&b=\"2\"" },
    { "tolvin-fixture-plain", "plain", "https://example.org/plain" },
    { "tolvin-fixture-unstructured", "unstructured", "https://example.org/unstructured/" },
};

TEST (LicenceTable, HoldsEveryByteOfEachCopyrightFileWithItsNameAndSourceInTheListsOrder)
{
    const auto table = test::getFixtureLicences();
    ASSERT_EQ (table.size(), std::size (fixtureEntries));
    for (std::size_t i = 0; i < table.size(); ++i)
    {
        const auto& expected = fixtureEntries[i];
        SCOPED_TRACE (expected.package);
        EXPECT_STREQ (table[i].name, expected.name);
        EXPECT_STREQ (table[i].address, expected.address);
        const auto file =
            juce::File (TOLVIN_LICENCE_FIXTURE).getChildFile (expected.package).getChildFile ("copyright");
        EXPECT_EQ (table[i].notice, textAsBuilt (file));
    }
}

TEST (LicenceTable, OfTheProgramIsThePackageListWithTheirCopyrightFilesAndHoldsJuceAndLua)
{
    const auto table = getThirdPartyLicenses();
    const auto packages = juce::StringArray::fromTokens (TOLVIN_THIRD_PARTY_PACKAGES, "|", "");
    ASSERT_FALSE (table.empty());
    ASSERT_EQ (table.size(), static_cast<std::size_t> (packages.size()));

    std::vector<std::string> names;
    for (std::size_t i = 0; i < table.size(); ++i)
    {
        const auto& entry = packages[static_cast<int> (i)];
        SCOPED_TRACE (entry.toStdString());
        EXPECT_EQ (juce::String::fromUTF8 (table[i].name), entry.fromFirstOccurrenceOf ("=", false, false));
        EXPECT_TRUE (juce::String (table[i].address).startsWith ("http")) << table[i].address;
        const juce::File copyright ("/usr/share/doc/" + entry.upToFirstOccurrenceOf ("=", false, false) + "/copyright");
        EXPECT_EQ (table[i].notice, textAsBuilt (copyright));
        names.emplace_back (table[i].name);
    }
    EXPECT_NE (std::find (names.begin(), names.end(), "JUCE"), names.end());
    EXPECT_NE (std::find (names.begin(), names.end(), "Lua"), names.end());
}

/** A view of a small table whose text is taller and wider than the window. */
class LicencesViewTest : public ::testing::Test
{
protected:
    LicencesViewTest() { view->setSize (View::width, View::height); }

    /** Words, which a wrapping editor would break between. */
    static std::string makeWideLine()
    {
        std::string line;
        for (int word = 0; word < 80; ++word)
            line += "wide ";
        return line;
    }

    /** Sixty numbered lines, then the wide line. */
    std::string makeLongNotice() const
    {
        std::string notice;
        for (int line = 0; line < 60; ++line)
            notice += "line " + std::to_string (line) + "\n";
        return notice + wideLine;
    }

    /** The text the view should hold for one entry. */
    static juce::String entryText (const ThirdPartyLicense& licence)
    {
        return juce::String ("\n\n") + juce::String::fromUTF8 (licence.name) + "\n\n" + licence.address + "\n" + "\n\n"
               + juce::String::fromUTF8 (licence.notice) + "\n\n";
    }

    /** The bounds of the first occurrence of a text in the view. */
    juce::Rectangle<int> boundsOf (const juce::String& text) const
    {
        const auto start = view->getText().indexOf (text);
        EXPECT_GE (start, 0) << text;
        return view->getTextBounds ({ start, start + text.length() }).getBounds();
    }

    const std::string wideLine = makeWideLine();
    const std::string longNotice = makeLongNotice();
    const ThirdPartyLicense licences[2] { { "Alpha Lib", "https://alpha.example", "Alpha notice\nsecond line" },
                                          { "B\xc3\xa9ta", "https://beta.example", longNotice.c_str() } };
    const std::unique_ptr<View> view = std::make_unique<View> (licences);
};

TEST_F (LicencesViewTest, HoldsEachEntrysNameAddressAndNoticeInOrderBetweenBlankLines)
{
    EXPECT_EQ (view->getText(), entryText (licences[0]) + entryText (licences[1]));
}

TEST_F (LicencesViewTest, ShowsNamesInBoldTwentyAndAddressesInBoldFourteenAndNoticesInPlainFourteen)
{
    const juce::Font body (14.0f);
    const juce::Font bold (juce::Font::getDefaultSansSerifFontName(), "Bold", 14.0f);
    const auto name = bold.withHeight (20.0f);
    // A piece in the wrong font would differ in width (bold is wider) or height.
    ASSERT_GT (bold.getStringWidth ("https://alpha.example"), body.getStringWidth ("https://alpha.example") + 2);

    struct Piece
    {
        juce::String text;
        juce::Font font;
    };
    for (const auto& piece : { Piece { "Alpha Lib", name }, Piece { juce::String::fromUTF8 ("B\xc3\xa9ta"), name },
                               Piece { "https://alpha.example", bold }, Piece { "https://beta.example", bold },
                               Piece { "Alpha notice", body }, Piece { "line 17", body } })
    {
        SCOPED_TRACE (piece.text);
        const auto bounds = boundsOf (piece.text);
        EXPECT_EQ (bounds.getHeight(), static_cast<int> (piece.font.getHeight()));
        EXPECT_NEAR (bounds.getWidth(), piece.font.getStringWidthFloat (piece.text), 1.5);
    }
}

TEST_F (LicencesViewTest, IsReadOnlyWithoutBorderOnWhiteInBlackWithNothingAround)
{
    EXPECT_TRUE (view->isReadOnly());
    EXPECT_TRUE (view->isMultiLine());
    EXPECT_EQ (view->getBorder(), juce::BorderSize<int> (0));
    EXPECT_EQ (view->getName(), "");
    EXPECT_EQ (view->getPasswordCharacter(), 0);
    EXPECT_EQ (view->findColour (juce::TextEditor::backgroundColourId).getARGB(), 0xffffffffu);
    EXPECT_EQ (view->findColour (juce::TextEditor::textColourId).getARGB(), 0xff000000u);
    for (const auto id : { juce::TextEditor::outlineColourId, juce::TextEditor::focusedOutlineColourId,
                           juce::TextEditor::shadowColourId })
        EXPECT_EQ (view->findColour (id).getARGB(), 0x00ffffffu) << id;
}

TEST_F (LicencesViewTest, KeepsALongLineOnOneLineWiderThanTheWindow)
{
    const auto bounds = boundsOf (wideLine);
    EXPECT_EQ (bounds.getHeight(), 14);
    EXPECT_GT (bounds.getWidth(), View::width);
}

TEST_F (LicencesViewTest, StartsAtTheTopWithTheCaretAtTheStart)
{
    EXPECT_EQ (view->getCaretPosition(), 0);
    // Text bounds are where the text shows: scrolled down, the first line would lie above.
    EXPECT_EQ (view->getTextBounds ({ 0, 1 }).getBounds().getPosition(), juce::Point<int> (0, 0));
}

TEST_F (LicencesViewTest, OfTheProgramHoldsItsWholeTable)
{
    juce::String expected;
    for (const auto& licence : getThirdPartyLicenses())
        expected += entryText (licence);
    EXPECT_EQ (View().getText(), expected);
}

/** The runtime's add-on, with the licence windows it opened found on the desktop. */
class LicencesWindowTest : public test::LuaRuntimeFixture
{
protected:
    void SetUp() override { load (""); }

    void TearDown() override
    {
        for (auto* window : windows())
            delete window;
    }

    /** Calls the module's showWindow with arguments it ignores; what it returns. */
    int showWindow()
    {
        return value<int> ("select ('#', require ('tolvin.third_party.licenses').showWindow ('ignored', 2))");
    }

    /** The licence windows on the desktop. */
    static std::vector<juce::DialogWindow*> windows()
    {
        std::vector<juce::DialogWindow*> found;
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* window = dynamic_cast<juce::DialogWindow*> (desktop.getComponent (i)))
                if (dynamic_cast<View*> (window->getContentComponent()) != nullptr)
                    found.push_back (window);
        return found;
    }
};

TEST_F (LicencesWindowTest, OpensAModalLightGreyWindowAroundAnOwnedViewOfEightHundredByFourHundred)
{
    EXPECT_EQ (showWindow(), 0);
    const auto opened = windows();
    ASSERT_EQ (opened.size(), 1u);
    auto& window = *opened.front();

    EXPECT_EQ (window.getName(), "Third Party Licenses");
    EXPECT_EQ (window.getBackgroundColour().getARGB(), 0xffd3d3d3u);
    EXPECT_TRUE (window.isVisible());
    EXPECT_TRUE (window.isCurrentlyModal());
    EXPECT_TRUE (window.isUsingNativeTitleBar());
    EXPECT_TRUE (window.isResizable());
    for (auto* child : window.getChildren())
        EXPECT_EQ (dynamic_cast<juce::ResizableCornerComponent*> (child), nullptr);
    EXPECT_EQ (window.getContentComponent()->getBounds().withZeroOrigin(), juce::Rectangle<int> (800, 400));
    EXPECT_FALSE (window.isAlwaysOnTop());

    // Centred on the screen, give or take what the window manager's frame moves.
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    EXPECT_LE (window.getScreenBounds().getCentre().getDistanceFrom (screen.getCentre()), 40)
        << window.getScreenBounds().toString() << " on " << screen.toString();

    // The window owns its view.
    const juce::Component::SafePointer<juce::Component> view (window.getContentComponent());
    delete &window;
    EXPECT_EQ (view.getComponent(), nullptr);
}

TEST_F (LicencesWindowTest, EachCallOpensAnotherWindowInFrontAndEscapeClosesOnlyThatOne)
{
    showWindow();
    const auto first = windows();
    ASSERT_EQ (first.size(), 1u);
    showWindow();
    ASSERT_EQ (windows().size(), 2u);
    auto* second = juce::Component::getCurrentlyModalComponent (0);
    ASSERT_NE (second, first.front());
    ASSERT_NE (dynamic_cast<juce::DialogWindow*> (second), nullptr);

    const juce::Component::SafePointer<juce::Component> closing (second);
    ASSERT_NE (second->getPeer(), nullptr);
    EXPECT_TRUE (second->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_TRUE (test::pumpMessagesUntil ([&closing] { return closing == nullptr; }));
    EXPECT_EQ (windows(), first);
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent (0), first.front());
}

TEST_F (LicencesWindowTest, StaysOnTopWhenTheProgramHasAnAlwaysOnTopWindow)
{
    juce::Component onTop;
    onTop.setSize (50, 50);
    onTop.setAlwaysOnTop (true);
    onTop.addToDesktop (0);
    showWindow();
    const auto opened = windows();
    ASSERT_EQ (opened.size(), 1u);
    EXPECT_TRUE (opened.front()->isAlwaysOnTop());
}
} // namespace
