/*
 * Serves JUCE's system time and the program's delayed calls as one shared clock.
 */
#include "net/oauth_clock.h"

#include <juce_core/juce_core.h>

#include <utility>

namespace tolvin
{
namespace
{
    class SystemOauthClock final : public OauthClock
    {
    public:
        std::int64_t nowMilliseconds() override { return juce::Time::currentTimeMillis(); }

        void callAfterDelay (int delayMilliseconds, AsyncCallable callable) override
        {
            // Without the qualifier this member would call itself without end.
            tolvin::callAfterDelay (delayMilliseconds, std::move (callable));
        }
    };
} // namespace

OauthClock& getSystemOauthClock()
{
    // Built by whichever thread calls first.
    static SystemOauthClock clock;
    return clock;
}
} // namespace tolvin
