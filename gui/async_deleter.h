#pragma once

#include <juce_events/juce_events.h>

#include <memory>
#include <vector>

namespace tolvin
{
/** Deletes objects on a later turn of the message loop, so that an object is
    never deleted inside the call that gave it up (a widget whose node was
    removed while one of its own handlers runs, say). Message thread only. */
template <typename T>
class AsyncDeleter : private juce::AsyncUpdater
{
public:
    AsyncDeleter() = default;

    /** Deletes what is still queued, at once and in queue order. */
    ~AsyncDeleter() override
    {
        cancelPendingUpdate();
        deleteQueued();
    }

    /** Takes the object and deletes it on the next update, after the objects
        queued before it. */
    void deleteAsync (std::unique_ptr<T> object)
    {
        queue.push_back (std::move (object));
        triggerAsyncUpdate();
    }

private:
    void handleAsyncUpdate() override { deleteQueued(); }

    // An object may queue others while it is deleted; they go after the batch.
    void deleteQueued()
    {
        while (! queue.empty())
        {
            auto batch = std::move (queue);
            queue.clear();
            for (auto& object : batch)
                object.reset();
        }
    }

    std::vector<std::unique_ptr<T>> queue;

    JUCE_DECLARE_NON_COPYABLE (AsyncDeleter)
};
} // namespace tolvin
