#include "foundation/meta_file_format.h"
#include "foundation/resource_finder.h"
#include "foundation/startup_containers.h"
#include "tests/support/fifo.h"
#include "tests/support/temp_folder.h"
#include "tests/support/time_limit.h"

#include <gtest/gtest.h>

namespace
{
void writePackIndex (const juce::File& indexFile, const juce::String& packName)
{
    indexFile.getParentDirectory().createDirectory();
    indexFile.replaceWithText ("{\"info\": {\"name\": \"" + packName + "\"}}");
}

juce::StringArray namesOf (const tolvin::ResourceContainerList& containers)
{
    juce::StringArray names;
    for (const auto& container : containers)
        names.add (container->name);
    return names;
}

TEST (StartupContainers, AppListHasPacksInNameOrderThenFactoryThenUser)
{
    tolvin::test::TempFolder content, user;
    writePackIndex (content / "b.cp0000", "Second");
    writePackIndex (content / "a.cp0000", "First");
    writePackIndex (content / "nested/c.cp0000", "Nested");
    (content / "notes.txt").replaceWithText ("not a pack");
    (content / "broken.cp0000").replaceWithText ("{ broken");

    const auto containers = tolvin::createAppResourceContainers (content.get(), user.get());
    EXPECT_EQ (namesOf (containers).joinIntoString (","), "First,Second,factory,user");
}

TEST (StartupContainers, HostilePacksAreDroppedAndTheStartGoesOn)
{
    tolvin::test::TempFolder content, user;
    writePackIndex (content / "a.cp0000", "First");
    const tolvin::test::Fifo fifo (content / "pipe.cp0000");
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (content / "zero.cp0000", true));

    // A compressed CBOR index nested 200,000 maps deep: under a kilobyte on disk.
    std::string deep;
    for (int i = 0; i < 200'000; ++i)
        deep += "\xa1\x60";
    deep += "\xf6";
    juce::MemoryInputStream in (deep.data(), deep.size(), false);
    juce::FileOutputStream out (content / "deep.cp0000");
    tolvin::TolvinMetaFileFormat::MetaFileInfo info;
    info.fileName = "index.cbor";
    info.kind = tolvin::TolvinMetaFileFormat::compressedKind;
    ASSERT_TRUE (tolvin::TolvinMetaFileFormat::writeFile (out, in, info));
    out.flush();

    tolvin::ResourceContainerList containers;
    EXPECT_TRUE (tolvin::test::endsWithin (
        std::chrono::seconds (10),
        [&] { containers = tolvin::createAppResourceContainers (content.get(), user.get()); },
        [&] { fifo.releaseReaders(); }));
    EXPECT_EQ (namesOf (containers).joinIntoString (","), "First,factory,user");
}

TEST (StartupContainers, MissingFoldersGiveNoPacksAndAnEmptyUserContainer)
{
    tolvin::test::TempFolder root;
    const auto containers = tolvin::createAppResourceContainers (root / "no-content", root / "no-user");
    ASSERT_EQ (namesOf (containers).joinIntoString (","), "factory,user");
    EXPECT_FALSE (containers.back()->hasResources());
}

TEST (StartupContainers, FinderSearchOrders)
{
    tolvin::test::TempFolder content, user;
    writePackIndex (content / "a.cp0000", "Pack");

    const tolvin::ResourceFinder app (tolvin::createAppResourceContainers (content.get(), user.get()), true);
    EXPECT_EQ (namesOf (app.containers).joinIntoString (","), "embedded,Pack,factory,user");

    const tolvin::ResourceFinder config (tolvin::createEmbeddedResourceContainers(), true);
    EXPECT_EQ (namesOf (config.containers).joinIntoString (","), "embedded,factory");
}
} // namespace
