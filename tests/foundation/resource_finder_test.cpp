/*
 * Checks how a ResourceFinder searches an ordered list of containers, which errors it passes on,
 * and what it logs when it is built. Containers with fixed answers isolate the search rules, while
 * temporary folders and the program's own resources test the same rules on real content. The
 * finder puts an embedded container ahead of the ones it is given, so that one is asked first. Log
 * captures have to exist before the finder, because its reports are made during construction.
 */
#include "foundation/directory_resource_container.h"
#include "foundation/embedded_resource_container.h"
#include "foundation/logging.h"
#include "foundation/resource_finder.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

namespace
{
using tolvin::ResourceContainer;
using tolvin::ResourceContainerList;
using tolvin::ResourceFinder;

// Errors a container can answer with. A default std::error_code, written {} below, means the
// resource was found, so in a boolean test true stands for failure.
const auto noSuchFile = std::make_error_code (std::errc::no_such_file_or_directory);
const auto notPermitted = std::make_error_code (std::errc::operation_not_permitted);
const auto permissionDenied = std::make_error_code (std::errc::permission_denied);

// At its end from the start, so walking a FixedAnswerContainer yields no names although its check
// may accept any name.
struct EmptyIterator final : ResourceContainer::IteratorBase
{
    bool isAtEnd() const override { return true; }
    void next() override {}
    juce::String getName() const override { return {}; }
    std::unique_ptr<juce::InputStream> createInputStream() const override { return nullptr; }
};

/** A container that answers every name with one fixed result. */
class FixedAnswerContainer final : public ResourceContainer
{
public:
    FixedAnswerContainer (const juce::String& name, std::error_code answer, juce::String text = {})
        : ResourceContainer (name), result (answer), content (std::move (text))
    {
    }

    bool hasResources() const override { return true; }
    std::error_code check (const juce::String&) const override { return result; }

    std::unique_ptr<juce::InputStream> createInputStream (const juce::String&) const override
    {
        // Keeps streams in line with check: a container that answers with an error never hands out
        // a stream.
        if (result)
            return nullptr;
        // The last argument makes the stream copy the text, so it stays readable after the
        // container is gone.
        return std::make_unique<juce::MemoryInputStream> (content.toRawUTF8(), content.getNumBytesAsUTF8(), true);
    }

    std::unique_ptr<IteratorBase> createIterator() const override { return std::make_unique<EmptyIterator>(); }

private:
    std::error_code result;
    juce::String content;
};

ResourceContainerList answering (std::initializer_list<std::error_code> answers)
{
    ResourceContainerList list;
    for (auto answer : answers)
    {
        // Taken before the push, so numbering starts at 1: the second container is "c2" and serves
        // "from c2", which lets a test tell who answered.
        const auto number = juce::String (static_cast<int> (list.size()) + 1);
        list.push_back (std::make_unique<FixedAnswerContainer> ("c" + number, answer, "from c" + number));
    }
    return list;
}

TEST (ResourceFinder, EmptyListHoldsOnlyEmbeddedAndSaysSo)
{
    tolvin::test::LogCapture lua (tolvin::getLuaLogger());
    {
        ResourceFinder finder ({});
        // The list passed in was empty, so this one container was added by the finder itself.
        ASSERT_EQ (finder.containers.size(), 1u);
        EXPECT_EQ (finder.containers.front()->name, "embedded");
    }
    EXPECT_EQ (lua.count ("No valid resource directories found!"), 1);

    // With true as the second argument the same empty list logs nothing, so the count stays at 1.
    ResourceFinder unchecked ({}, true);
    EXPECT_EQ (lua.count ("No valid resource directories found!"), 1);
}

TEST (ResourceFinder, ExistsKeepsTheFirstErrorOtherThanNoSuchFile)
{
    // Success anywhere beats an earlier error, as in the fourth case, where permissionDenied comes
    // first and the result is still {}. Otherwise the first error that is not noSuchFile wins, and
    // noSuchFile remains only when no container reports anything else.
    const struct
    {
        std::initializer_list<std::error_code> answers;
        std::error_code expected;
    } cases[] = {
        { { noSuchFile, permissionDenied, noSuchFile }, permissionDenied },
        { { noSuchFile, noSuchFile, noSuchFile }, noSuchFile },
        { { notPermitted, permissionDenied }, notPermitted },
        { { permissionDenied, {}, notPermitted }, {} },
        { { noSuchFile, notPermitted, permissionDenied }, notPermitted },
    };

    for (const auto& c : cases)
    {
        ResourceFinder finder (answering (c.answers), true);
        EXPECT_EQ (finder.exists ("anything.txt"), c.expected);
    }
}

TEST (ResourceFinder, FirstContainerWithAStreamWins)
{
    // The second and third containers both have the file, so the text "from c2" shows that list
    // order decides.
    ResourceFinder finder (answering ({ noSuchFile, {}, {} }), true);
    const auto opened = finder.createInputStream ("x.txt");
    EXPECT_EQ (opened.name, "x.txt");
    ASSERT_NE (opened.stream, nullptr);
    EXPECT_EQ (opened.stream->readEntireStreamAsString(), "from c2");

    ResourceFinder none (answering ({ noSuchFile }), true);
    const auto missing = none.createInputStream ("x.txt");
    // The name is filled in even when no stream was found, so callers must test the stream and not
    // the name.
    EXPECT_EQ (missing.name, "x.txt");
    EXPECT_EQ (missing.stream, nullptr);
}

TEST (ResourceFinder, ReportsAmbiguousAndReservedPathsOnce)
{
    tolvin::test::TempFolder a, b, c;
    for (auto* folder : { &a, &b, &c })
    {
        (*folder / "shared/same.txt").create();
        (*folder / "shared/same.txt").replaceWithText ("same");
    }
    (a / "tolvin/ui/init.lua").create();
    (a / "tolvin/ui/init.lua").replaceWithText ("return {}");
    (b / "only-b.txt").replaceWithText ("b");

    tolvin::test::LogCapture lua (tolvin::getLuaLogger());
    ResourceContainerList list;
    for (auto* folder : { &a, &b, &c })
        list.push_back (std::make_unique<tolvin::DirectoryResourceContainer> (folder->get(), juce::String()));
    ResourceFinder finder (std::move (list));

    const auto texts = lua.texts();
    // These two counts also guard the loop below, whose comparisons run only for lines that begin
    // with the matching word.
    ASSERT_EQ (lua.count ("Ambiguous resource paths detected."), 1);
    ASSERT_EQ (lua.count ("Unsafe resource paths detected."), 1);
    for (const auto& text : texts)
    {
        if (text.find ("Ambiguous") == 0)
        {
            // Comparing the whole text shows that a path found in three folders is listed once,
            // and that only-b.txt, present in a single folder, is not listed.
            EXPECT_EQ (text, "Ambiguous resource paths detected.\nhint: Multiple files have the same relative path "
                             "from a directory specified in your config 'factoryContent':\nshared/same.txt\n");
        }
        if (text.find ("Unsafe") == 0)
        {
            EXPECT_EQ (text, "Unsafe resource paths detected.\nhint: Don't use 'tolvin/' as a directory: it's "
                             "reserved.\ntolvin/ui/init.lua\n");
        }
    }
    EXPECT_FALSE (lua.contains ("No valid resource directories found!"));

    // Reported, not refused: the folder's file is still served.
    const auto opened = finder.createInputStream ("tolvin/ui/init.lua");
    // The embedded container has no tolvin/ui/init.lua, so the search goes on to the folder.
    ASSERT_NE (opened.stream, nullptr);
    EXPECT_EQ (opened.stream->readEntireStreamAsString(), "return {}");
    // exists returns an error code, so false means the file was found.
    EXPECT_FALSE (finder.exists ("only-b.txt"));
}

TEST (ResourceFinder, WeakReferencesNoticeTheFinderIsGone)
{
    auto finder = std::make_unique<ResourceFinder> (ResourceContainerList {}, true);
    // The weak reference does not keep the finder alive; it turns null when the finder is
    // destroyed, so holders must check it before use.
    juce::WeakReference<ResourceFinder> weak (finder.get());
    EXPECT_EQ (weak.get(), finder.get());
    finder.reset();
    EXPECT_EQ (weak.get(), nullptr);
}
} // namespace

namespace
{
// Keeps the iterator's own order, which the joined comparisons below rely on. The end is tested
// before the first getName, so an empty container gives an empty array.
juce::StringArray listedNames (const ResourceContainer& container)
{
    juce::StringArray names;
    for (auto it = container.createIterator(); ! it->isAtEnd(); it->next())
        names.add (it->getName());
    return names;
}

TEST (ResourceFinder, ReservedNamesComeFromTheProgramBeforeAnyFolder)
{
    tolvin::test::TempFolder folder;
    (folder / "tolvin/listed.lua").create();
    (folder / "tolvin/listed.lua").replaceWithText ("return 'from the folder'");
    (folder / "config.json").replaceWithText ("{\"from\": \"folder\"}");

    ResourceContainerList list;
    list.push_back (std::make_unique<tolvin::DirectoryResourceContainer> (folder.get(), "user"));
    // The folder comes before the factory container, so for names outside tolvin/ the folder is
    // asked first.
    list.push_back (tolvin::createFactoryContainer());
    ResourceFinder finder (std::move (list));

    // The folder has a file of the same name, yet the embedded one answers, because the finder
    // asks its embedded container before the given list. trim makes the check ignore a trailing
    // newline.
    EXPECT_EQ (finder.createInputStream ("tolvin/listed.lua").stream->readEntireStreamAsString().trim(),
               "return 'listed'");
    EXPECT_EQ (finder.createInputStream ("config.json").stream->readEntireStreamAsString(), "{\"from\": \"folder\"}");
    // The folder has no such file, so this is found among the program's resources even though the
    // embedded container's iterator does not list it.
    EXPECT_FALSE (finder.exists ("tolvin/unlisted.lua"));
}

TEST (ResourceFinder, EmbeddedAndFactorySplitTheProgramsResources)
{
    ResourceContainerList list;
    list.push_back (tolvin::createFactoryContainer());
    const ResourceFinder finder (std::move (list), true);
    // Index 0 is the embedded container added by the finder, which moves the factory container
    // passed in to index 1.
    const auto& embedded = *finder.containers[0];
    const auto& factory = *finder.containers[1];

    EXPECT_EQ (listedNames (embedded).joinIntoString (","), "tolvin/listed.lua");
    EXPECT_EQ (listedNames (factory).joinIntoString (","), "Images/Logo.png,Fonts/Face.ttf");

    // Between here and the factory checks, each name is accepted by exactly one side: tolvin/
    // names by embedded, the rest by factory. EXPECT_FALSE means found.
    EXPECT_FALSE (embedded.check ("tolvin/unlisted.lua"));
    EXPECT_TRUE (embedded.check ("Images/Logo.png"));
    EXPECT_TRUE (factory.check ("tolvin/unlisted.lua"));
    // Finds Images/Logo.png despite the backslash and the different case, so factory lookups
    // ignore both.
    EXPECT_FALSE (factory.check ("images\\LOGO.png"));
    const auto empty = factory.createInputStream ("empty.txt");
    ASSERT_NE (empty, nullptr) << "stored as a meta file, an empty resource still has a header";
    // The length covers the content alone: the header mentioned above is not counted.
    EXPECT_EQ (empty->getTotalLength(), 0);
}
} // namespace
