#pragma once

#include "app/one_shot_timer.h"
#include "foundation/unique_function.h"
#include "net/login_service.h"
#include "net/network_status.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tolvin
{
/** Runs the product manager's periodic work: every ten seconds the sign-in
    workflow's timer check, tasks that run whenever the service is reachable and
    tasks that run only while a user is signed in. Follows the network status and
    the sign-in state; a one-shot timer is armed for the nearest due time,
    and a tick that finds the service unreachable leaves it unarmed. Made, used and destroyed
    on the message thread. Not copyable. */
class VeskScheduler : public LoginService::Listener, public NetworkStatus::Listener
{
public:
    /** One piece of periodic work. Move-only. */
    struct Task
    {
        /** The work. */
        UniqueFunction<void()> action;
        /** Called with the signed-in user's id when a user signs in, before the
            task is made due; may be empty. */
        UniqueFunction<void (const juce::Uuid&)> onSignIn;
        /** The period in seconds. */
        double intervalSeconds = 0.0;
        /** The next due time in milliseconds since 1970; 0 means due at once. */
        std::int64_t dueTimeMs = 0;
    };

    /** Milliseconds since 1970 by the system time; read on the message thread. */
    using Clock = std::function<std::int64_t()>;

    /** The period of the sign-in workflow's timer check, in seconds. */
    static constexpr double workflowIntervalSeconds = 10.0;

    /** Borrows the network status and the sign-in service, which must outlive
        this object, runs what is due when the service is reachable now, and
        listens to both. */
    VeskScheduler (NetworkStatus& networkStatus, LoginService& loginService,
                   Clock clock = juce::Time::currentTimeMillis,
                   std::unique_ptr<OneShotTimer> timer = makeMessageThreadTimer());
    /** Leaves both listener lists and stops the timer. */
    ~VeskScheduler() override;

    /** Appends a task that runs only while a user is signed in. */
    void addTask (Task task);

    /** Tasks that run whenever the service is reachable, in the order they run;
        the owner appends to it. */
    std::vector<Task> alwaysTasks;

    /** Makes the signed-in tasks due, telling each the user's id first, and runs
        what is due at once, reachable or not; other events are only noted. */
    void loginStateChanged (OauthInterface::Notification notification) override;
    /** Reachable: makes the workflow check and the always-tasks due and runs
        what is due; unreachable: nothing (the next tick stops the timer). */
    void networkStatusChanged (bool reachable) override;

private:
    /** Runs every due task, advancing its due time first, and arms the timer
        for the nearest due time. */
    void runDueTasks();
    /** Runs what is due while the service is reachable; otherwise the timer stays stopped. */
    void timerFired();

    NetworkStatus& networkStatus;
    LoginService& loginService;
    Clock clock;
    std::unique_ptr<OneShotTimer> timer;
    /** The last sign-in event heard; empty until the first notification. */
    std::optional<OauthInterface::Event> lastSignInEvent;
    Task workflowTask;
    std::vector<Task> signedInTasks;

    JUCE_DECLARE_NON_COPYABLE (VeskScheduler)
};
} // namespace tolvin
