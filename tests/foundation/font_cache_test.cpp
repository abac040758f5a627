/*
 * Requests fonts by path and settings from ProjectResources, which finds the files in an in-memory
 * container that counts how often each one is opened. The fixture stores one system font under
 * several names, adds a broken file and captures the log, so the tests can check typeface,
 * settings, reads and warnings together. Each test gets a new fixture, and with it a new
 * ProjectResources.
 */
#include "foundation/logging.h"
#include "foundation/project_resources.h"
#include "foundation/worker_thread_pool.h"
#include "tests/foundation/memory_resource_container.h"
#include "tests/support/log_capture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace
{
using testing::ElementsAre;

// A TrueType font of the system (Debian's fonts-dejavu-core).
const juce::File trueTypeFont ("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");

struct FontCacheTest : testing::Test
{
    FontCacheTest()
    {
        juce::MemoryBlock font;
        // ASSERT cannot be used in a constructor, so without the system font the setup goes on
        // with an empty block and the tests fail later.
        EXPECT_TRUE (trueTypeFont.loadFileAsData (font)) << "install fonts-dejavu-core";
        files.container->add ("Fonts/Sans.ttf", font);
        // The same bytes under three names, so any difference in the outcome comes from the path
        // alone.
        files.container->add ("Fonts/Sans.OTF", font);
        files.container->add ("Fonts/Face.otf", font);
        files.container->add ("Fonts/Broken.ttf", juce::MemoryBlock ("not a font", 10));
    }

    juce::Font font (const juce::String& path, float height = 14.0f)
    {
        return resources.getFont (path, { nullptr, height });
    }

    tolvin::test::LuaLogCapture log;
    tolvin::test::MemoryResources files;
    tolvin::WorkerThreadPool worker { 1 };
    // Declared last because it is built from the finder and the worker; members are destroyed in
    // reverse order, so it also goes before them.
    tolvin::ProjectResources resources { files.finder, worker };
};

TEST_F (FontCacheTest, TwoHeightsGiveTwoFontsOverOneTypeface)
{
    const auto small = font ("Fonts/Sans.ttf", 12.0f);
    const auto large = font ("Fonts/Sans.ttf", 20.0f);

    EXPECT_EQ (small.getTypefaceName(), "DejaVu Sans");
    // Compares pointers: both fonts share one typeface object, which is why the file is opened
    // just once.
    EXPECT_EQ (small.getTypefacePtr(), large.getTypefacePtr());
    EXPECT_FLOAT_EQ (small.getHeight(), 12.0f);
    EXPECT_FLOAT_EQ (large.getHeight(), 20.0f);
    EXPECT_EQ (files.container->getNumOpened ("Fonts/Sans.ttf"), 1);
    EXPECT_TRUE (log.texts().empty());
}

TEST_F (FontCacheTest, SettingsApplyAndNeutralSettingsGiveThePlainFont)
{
    // Scale 1, kerning 0 and no underline must equal a font on which only the height was set.
    const auto plain = resources.getFont ("Fonts/Sans.ttf", { nullptr, 14.0f, 1.0f, 0.0f, false });
    juce::Font expected (plain.getTypefacePtr());
    expected.setHeight (14.0f);
    EXPECT_EQ (plain, expected);

    const auto styled = resources.getFont ("Fonts/Sans.ttf", { nullptr, 14.0f, 0.5f, 0.25f, true });
    EXPECT_FLOAT_EQ (styled.getHorizontalScale(), 0.5f);
    EXPECT_FLOAT_EQ (styled.getExtraKerningFactor(), 0.25f);
    EXPECT_TRUE (styled.isUnderlined());
    EXPECT_EQ (styled.getTypefacePtr(), plain.getTypefacePtr());
}

TEST_F (FontCacheTest, RequestsOwnTypefaceIsReplaced)
{
    const auto sans = font ("Fonts/Sans.ttf");
    // The request carries a DejaVu typeface, but the empty path decides and the default sans serif
    // comes back.
    const auto fallback = resources.getFont ("", { sans.getTypefacePtr(), 14.0f });
    EXPECT_EQ (fallback.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
}

TEST_F (FontCacheTest, FailedFontFilesWarnOnceAndGiveTheDefaultTypeface)
{
    struct Case
    {
        const char* path;
        const char* warning;
        // The most times the file may be opened over both requests; 0 means that the path is
        // refused before any read.
        int streams;
    };
    const Case cases[] = {
        { "Fonts/Face.otf", "OTF fonts cannot be rendered. Use a TrueType font instead:\nFonts/Face.otf", 0 },
        { "Fonts/Missing.ttf", "Couldn't load font file: Fonts/Missing.ttf", 1 },
        { "Fonts/Broken.ttf", "Decoding font file 'Fonts/Broken.ttf' failed", 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        // Drops the warnings of the case before, so that exactly one is expected for this path.
        log.clear();
        for (int i = 0; i < 2; ++i)
        {
            const auto f = font (c.path, 18.0f);
            EXPECT_EQ (f.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
            EXPECT_FLOAT_EQ (f.getHeight(), 18.0f);
        }
        // Remembered as failed: not read again, not warned about again.
        EXPECT_THAT (log.texts(), ElementsAre (c.warning));
        EXPECT_EQ (log.lines().at (0).level, spdlog::level::warn);
        EXPECT_LE (files.container->getNumOpened (c.path), c.streams);
    }
}

TEST_F (FontCacheTest, UpperCaseOtfIsReadAsAFontFile)
{
    // Only the lower-case ending is refused. This path goes on to be read, and its bytes are a
    // valid TrueType font.
    EXPECT_EQ (font ("Fonts/Sans.OTF").getTypefaceName(), "DejaVu Sans");
    EXPECT_TRUE (log.texts().empty());
}

TEST_F (FontCacheTest, EmptyPathGivesTheDefaultTypefaceSilently)
{
    // Unlike a missing file, an empty path is no failure, so nothing is logged and the height
    // still applies.
    const auto f = font ("", 16.0f);
    EXPECT_EQ (f.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    EXPECT_FLOAT_EQ (f.getHeight(), 16.0f);
    EXPECT_TRUE (log.texts().empty());
}
} // namespace
