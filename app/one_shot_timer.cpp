/*
 * Turns JUCE's repeating timer into one that fires once, holding a single callback that each start
 * replaces.
 */
#include "app/one_shot_timer.h"

#include <juce_events/juce_events.h>

#include <utility>

namespace tolvin
{
namespace
{
    class MessageThreadTimer final : public OneShotTimer, private juce::Timer
    {
    public:
        // JUCE needs the timer stopped before this class's part is destroyed, or a tick could call
        // a missing override.
        ~MessageThreadTimer() override { stopTimer(); }

        void start (int delayMilliseconds, Callback callback) override
        {
            pending = std::move (callback);
            startTimer (delayMilliseconds);
        }

        void stop() override
        {
            stopTimer();
            pending = nullptr;
        }

    private:
        void timerCallback() override
        {
            // A juce::Timer repeats until stopped; stopping after the callback would cancel a
            // restart made inside it.
            stopTimer();
            // Taken out first: the callback may start the timer again.
            auto callback = std::move (pending);
            pending = nullptr;
            if (callback)
                callback();
        }

        Callback pending;
    };
} // namespace

std::unique_ptr<OneShotTimer> makeMessageThreadTimer()
{
    return std::make_unique<MessageThreadTimer>();
}
} // namespace tolvin
