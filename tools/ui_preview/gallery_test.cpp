#include "tests/support/reference_screenshot.h"
#include "tests/support/screenshot_run.h"
#include "tests/support/scripting/lua_runtime_fixture.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>

// The widget gallery: its screenshot stays as committed, and it shows every
// type the element factory makes.
namespace
{
// The copy of the gallery in the build tree, with its font and images beside it.
const juce::File galleryScript { TOLVIN_GALLERY_SCRIPT };
constexpr const char* galleryFont = "DejaVuSans.ttf";
const tolvin::test::ReferenceScreenshot galleryReference {
    juce::File { TOLVIN_GALLERY_REFERENCE }, juce::File { TOLVIN_GALLERY_FAILURES }, "gallery",
    "cmake --build build --target ui-preview-gallery-reference"
};
// The element factory's row table, and the lists that give each identifier its text.
const juce::File factorySource { TOLVIN_ELEMENT_FACTORY_SOURCE };
const juce::File identifierLists { TOLVIN_IDENTIFIER_LISTS };

std::string readText (const juce::File& file)
{
    EXPECT_TRUE (file.existsAsFile()) << file.getFullPathName();
    return file.loadFileAsString().toStdString();
}

/** Every match of the pattern's first group, and its second when it has one. */
std::map<std::string, std::string> matches (const std::string& text, const std::regex& pattern)
{
    std::map<std::string, std::string> found;
    for (std::sregex_iterator match (text.begin(), text.end(), pattern), end; match != end; ++match)
        found[(*match)[1].str()] = match->size() > 2 ? (*match)[2].str() : std::string {};
    return found;
}

/** The node types of the factory's rows ("{ ids::Frame, createContainerWidget<Frame> }"), read from its source. */
std::set<std::string> factoryTypes()
{
    std::map<std::string, std::string> texts;
    for (const auto& list : identifierLists.findChildFiles (juce::File::findFiles, false, "identifier_list_*.inc"))
        texts.merge (matches (readText (list), std::regex (R"re(TOLVIN_IDENTIFIER \((\w+), "([^"]*)"\))re")));

    std::set<std::string> types;
    for (const auto& [name, unused] : matches (readText (factorySource), std::regex (R"(\{\s*ids::(\w+),\s*create)")))
    {
        const auto text = texts.find (name);
        EXPECT_NE (text, texts.end()) << "no identifier ids::" << name << " in " << identifierLists.getFullPathName();
        if (text != texts.end())
            types.insert (text->second);
    }
    return types;
}

/** The types of a node and all below it. */
void collectTypes (const tolvin::DataTree& node, std::set<std::string>& types)
{
    types.insert (node.getType().toString().toStdString());
    for (int i = 0; i < node.getNumChildren(); ++i)
        collectTypes (node.getChild (i), types);
}

using UiPreviewGallery = tolvin::test::LuaRuntimeFixture;

TEST_F (UiPreviewGallery, MatchesTheReference)
{
    ASSERT_TRUE (galleryScript.getSiblingFile (galleryFont).existsAsFile())
        << "No " << galleryFont << " beside " << galleryScript.getFullPathName()
        << ": install fonts-dejavu-core and configure again";
    tolvin::test::TempFolder temp;
    const auto picture =
        tolvin::test::ScreenshotRun (juce::File { TOLVIN_UI_PREVIEW }, galleryScript, temp / "gallery.png")
            .finishCleanly();
    ASSERT_TRUE (picture.isValid());
    tolvin::test::expectMatchesReference (picture, galleryReference);
}

TEST_F (UiPreviewGallery, ShowsEveryTypeOfTheElementFactory)
{
    const auto wanted = factoryTypes();
    // A factory source the pattern no longer reads would make the check empty.
    ASSERT_EQ (wanted.count ("Frame"), 1u) << "the rows of " << factorySource.getFullPathName() << " were not read";

    const auto tree = load (readText (galleryScript));
    ASSERT_TRUE (tree.isValid()) << ::testing::PrintToString (log.texts());
    const auto view = childNamed (tree, "view");
    ASSERT_TRUE (view.isValid());
    std::set<std::string> shown;
    collectTypes (view, shown);

    std::set<std::string> missing;
    for (const auto& type : wanted)
        if (shown.count (type) == 0)
            missing.insert (type);
    EXPECT_EQ (missing, std::set<std::string> {}) << "the gallery lacks these types of the element factory";
}
} // namespace
