#pragma once

#include "foundation/unique_function.h"

#include <juce_events/juce_events.h>

#include <mutex>
#include <vector>

namespace tolvin
{
/** What the message-thread helpers run: a move-only callable without
    arguments or result. */
using AsyncCallable = UniqueFunction<void()>;

/** Runs the callable on the message thread: at once when called there, else
    posted to it. Returns false, and destroys the callable uncalled, when it is
    empty or could not be posted. Callable from any thread. */
bool callAsync (AsyncCallable callable);

/** Runs the callable once on the message thread, no sooner than the delay
    after this call. The timer object deletes itself after firing; one still
    pending at shutdown is deleted with the other deleted-at-shutdown objects
    and never calls. */
void callAfterDelay (int delayMilliseconds, AsyncCallable callable);

/** A queue of callables that its owner runs from its asynchronous update.
    Any thread may post; the owner calls runPending on the message thread from
    its handleAsyncUpdate. The lock guards the list only, never the calls. */
class AsyncCallQueue
{
public:
    /** The owner's updater is borrowed and must outlive the queue's posts. */
    explicit AsyncCallQueue (juce::AsyncUpdater& ownerUpdater) noexcept : owner (ownerUpdater) {}

    /** Appends the callable and triggers the owner's update. */
    void post (AsyncCallable callable);

    /** Runs, in posting order, what was queued before this call; callables
        posted meanwhile wait for the next update. */
    void runPending();

private:
    juce::AsyncUpdater& owner;
    std::mutex lock;
    std::vector<AsyncCallable> pending;

    JUCE_DECLARE_NON_COPYABLE (AsyncCallQueue)
};
} // namespace tolvin
