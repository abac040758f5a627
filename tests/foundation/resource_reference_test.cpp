#include "foundation/resource_reference.h"
#include "tests/foundation/memory_resource_container.h"

#include <gtest/gtest.h>

namespace
{
using tolvin::ResourceReference;

TEST (ResourceReference, ChecksThroughTheFinderWhileItLives)
{
    auto resources = std::make_unique<tolvin::test::MemoryResources>();
    resources->container->add ("a.txt", juce::MemoryBlock ("abc", 3));

    ResourceReference present { "a.txt", {} }, missing { "b.txt", {} };
    present.attach (resources->finder);
    missing.attach (resources->finder);

    EXPECT_FALSE (present.check());
    EXPECT_EQ (missing.check(), std::errc::no_such_file_or_directory);

    auto opened = tolvin::openProjectResource (present);
    EXPECT_EQ (opened.name, "a.txt");
    ASSERT_NE (opened.stream, nullptr);
    EXPECT_EQ (opened.stream->readEntireStreamAsString(), "abc");

    resources.reset();
    EXPECT_EQ (present.check(), std::errc::operation_canceled);
    opened = tolvin::openProjectResource (present);
    EXPECT_EQ (opened.name, "a.txt");
    EXPECT_EQ (opened.stream, nullptr);
}

TEST (ResourceReference, NeverAttachedIsCanceled)
{
    const ResourceReference reference { "a.txt", {} };
    EXPECT_EQ (reference.check(), std::errc::operation_canceled);
    EXPECT_EQ (tolvin::openProjectResource (reference).stream, nullptr);
}
} // namespace
