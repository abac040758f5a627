/*
 * Checks when and in what order an AsyncDeleter destroys the objects handed to it, with the
 * message loop pumped by hand. Doomed objects append their names to a log owned by the test, so
 * the log shows both the moment and the order of deletion. The log has to be declared before the
 * deleter, because a deleter going out of scope still deletes objects that write into it.
 */
#include "gui/async_deleter.h"
#include "tests/support/message_thread.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using tolvin::AsyncDeleter;
using Strings = std::vector<std::string>;

/** Writes its name into a shared log when deleted; may queue another object then. */
struct Doomed
{
    Doomed (Strings& sharedLog, std::string nameToLog) : log (sharedLog), name (std::move (nameToLog)) {}
    Doomed (const Doomed&) = delete;

    ~Doomed()
    {
        log.push_back (name);
        // The successor gets no queueOnDeletion of its own, so the chain ends after one extra
        // object.
        if (queueOnDeletion != nullptr)
            queueOnDeletion->deleteAsync (std::make_unique<Doomed> (log, successor));
    }

    Strings& log;
    const std::string name;
    AsyncDeleter<Doomed>* queueOnDeletion = nullptr;
    std::string successor;
};

std::unique_ptr<Doomed> doomed (Strings& log, std::string name)
{
    return std::make_unique<Doomed> (log, std::move (name));
}

TEST (AsyncDeleter, DeletesWhatOneTurnQueuedTogetherInQueueOrderOnTheNextUpdate)
{
    Strings log;
    AsyncDeleter<Doomed> deleter;

    deleter.deleteAsync (doomed (log, "first"));
    // Posted between the two: it runs after both only if one update deletes them both.
    juce::MessageManager::callAsync ([&log] { log.push_back ("posted"); });
    deleter.deleteAsync (doomed (log, "second"));
    EXPECT_TRUE (log.empty());

    ASSERT_TRUE (tolvin::test::pumpMessagesUntil ([&log] { return log.size() == 3; }));
    EXPECT_EQ (log, (Strings { "first", "second", "posted" }));

    // A second round, begun after the queue has run empty, shows that an update can be triggered
    // again.
    deleter.deleteAsync (doomed (log, "later"));
    ASSERT_TRUE (tolvin::test::pumpMessagesUntil ([&log] { return log.size() == 4; }));
    EXPECT_EQ (log.back(), "later");
}

TEST (AsyncDeleter, DestructionDeletesThePendingAtOnceAndCancelsTheUpdate)
{
    Strings log;
    {
        AsyncDeleter<Doomed> deleter;
        deleter.deleteAsync (doomed (log, "first"));
        deleter.deleteAsync (doomed (log, "second"));
    }
    EXPECT_EQ (log, (Strings { "first", "second" }));

    // An update that was still pending would run now, after its deleter is gone.
    tolvin::test::pumpMessagesFor (std::chrono::milliseconds (20));
    EXPECT_EQ (log, (Strings { "first", "second" }));
}

TEST (AsyncDeleter, AnObjectQueuedWhileAnotherIsDeletedGoesAfterIt)
{
    // With false, pumping deletes all three while the deleter lives. With true, leaving the scope
    // has to do it, including the successor that is queued while the deleter is already being
    // destroyed.
    for (const bool byDestruction : { false, true })
    {
        Strings log;
        {
            AsyncDeleter<Doomed> deleter;
            auto first = doomed (log, "first");
            first->queueOnDeletion = &deleter;
            first->successor = "successor";
            deleter.deleteAsync (std::move (first));
            deleter.deleteAsync (doomed (log, "second"));

            if (! byDestruction)
            {
                ASSERT_TRUE (tolvin::test::pumpMessagesUntil ([&log] { return log.size() == 3; }));
            }
        }
        EXPECT_EQ (log, (Strings { "first", "second", "successor" })) << byDestruction;
    }
}
} // namespace
