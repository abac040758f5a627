/*
 * Builds small component trees whose nodes log their names when the refresh command reaches them,
 * and checks the order of arrival. A broadcast only posts the commands, so the log stays empty
 * until messages are pumped. The fixture owns the components in creation order, and its destructor
 * relies on parents being added before their children.
 */
#include "gui/broadcast_refresh.h"
#include "tests/support/message_thread.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
using Strings = std::vector<std::string>;

/** Records its name for each refresh command it receives. */
struct Recorder : juce::Component
{
    Strings& log;

    Recorder (Strings& sharedLog, const char* name) : log (sharedLog) { setName (name); }

    void handleCommandMessage (int id) override
    {
        EXPECT_EQ (id, tolvin::refreshCommandId);
        log.push_back (getName().toStdString());
    }
};

struct BroadcastRefresh : ::testing::Test
{
    Strings log;
    std::vector<std::unique_ptr<Recorder>> owned;

    // The parent only refers to the child. The returned reference stays valid as the vector grows,
    // because that moves the pointers and not the components.
    Recorder& add (const char* name, juce::Component* parent = nullptr)
    {
        auto& component = *owned.emplace_back (std::make_unique<Recorder> (log, name));
        if (parent != nullptr)
            parent->addAndMakeVisible (component);
        return component;
    }

    ~BroadcastRefresh() override
    {
        // Children first, so that no parent deletes a child it still holds.
        while (! owned.empty())
            owned.pop_back();
    }
};

TEST_F (BroadcastRefresh, DescendantsFirstTheLastChildBeforeTheFirstTheComponentLast)
{
    auto& root = add ("root");
    auto& a = add ("a", &root);
    auto& b = add ("b", &root);
    add ("a1", &a);
    add ("a2", &a);
    add ("b1", &b);

    tolvin::broadcastRefresh (root);
    EXPECT_TRUE (log.empty());

    ASSERT_TRUE (tolvin::test::pumpMessagesUntil ([this] { return log.size() == 6; }));
    // Children are taken backwards at each level: b1 and b come before the whole branch of a, in
    // which a2 precedes a1.
    EXPECT_EQ (log, (Strings { "b1", "b", "a2", "a1", "a", "root" }));
}

TEST_F (BroadcastRefresh, ThreeLevelsOfOneChildEachArriveDeepestFirst)
{
    auto& root = add ("root");
    // The inner call runs first, so the child is stored ahead of the grandchild.
    add ("grandchild", &add ("child", &root));

    tolvin::broadcastRefresh (root);
    ASSERT_TRUE (tolvin::test::pumpMessagesUntil ([this] { return log.size() == 3; }));
    EXPECT_EQ (log, (Strings { "grandchild", "child", "root" }));
}

TEST_F (BroadcastRefresh, AComponentDeletedBeforeDeliveryGetsNothing)
{
    auto& root = add ("root");
    add ("child", &root);

    tolvin::broadcastRefresh (root);
    // Destroys the child while its command is still waiting in the message queue.
    owned.pop_back();

    ASSERT_TRUE (tolvin::test::pumpMessagesUntil ([this] { return ! log.empty(); }));
    tolvin::test::pumpMessagesFor (std::chrono::milliseconds (20));
    EXPECT_EQ (log, (Strings { "root" }));
}
} // namespace
