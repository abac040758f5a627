/*
 * Keeps a due time per task and drives them all from a single one-shot timer. Network and sign-in
 * events set due times back to 0 and call runDueTasks, which runs what is due and arms the timer
 * for the nearest time left; the timer leads back there through timerFired. The last sign-in event
 * decides whether the signed-in tasks take part.
 */
#include "app/vesk_scheduler.h"

#include <algorithm>
#include <limits>

namespace tolvin
{
namespace
{
    /** Runs the task when it is due, its due time advanced first so that the
        time the work takes does not move the schedule, and narrows the delay
        to the task's next due time. */
    void runIfDue (VeskScheduler::Task& task, std::int64_t now, int& delay)
    {
        if (now >= task.dueTimeMs)
        {
            // Subtracting the negated period adds it: 30 seconds gives now + 30000. Counting from
            // now, not from the old due time, means periods missed during a pause are not made up.
            task.dueTimeMs = now - static_cast<std::int64_t> (task.intervalSeconds * -1000.0);
            task.action();
        }
        delay = std::min (delay, static_cast<int> (static_cast<double> (task.dueTimeMs - now) * 0.001 * 1000.0));
    }
} // namespace

VeskScheduler::VeskScheduler (NetworkStatus& networkStatusToUse, LoginService& loginServiceToUse, Clock clockToUse,
                              std::unique_ptr<OneShotTimer> timerToUse)
    : networkStatus (networkStatusToUse), loginService (loginServiceToUse), clock (std::move (clockToUse)),
      timer (std::move (timerToUse))
{
    workflowTask.action = [this] { loginService.getOauth().checkTimers (workflowIntervalSeconds); };
    workflowTask.intervalSeconds = workflowIntervalSeconds;

    // This may run the workflow check at once, so workflowTask has to be filled in before it.
    networkStatusChanged (networkStatus.isOnline());
    networkStatus.addListener (this);
    loginService.addListener (this);
}

VeskScheduler::~VeskScheduler()
{
    networkStatus.removeListener (this);
    loginService.removeListener (this);
    // The pending timer callback captures this object.
    timer->stop();
}

void VeskScheduler::addTask (Task task)
{
    signedInTasks.push_back (std::move (task));
}

void VeskScheduler::loginStateChanged (OauthInterface::Notification notification)
{
    // Noted before the early return, so any event other than LoggedIn suspends the signed-in tasks
    // from the next pass on.
    lastSignInEvent = notification.event;
    if (notification.event != OauthInterface::Event::LoggedIn)
        return;

    const auto user = loginService.getUser();
    const auto userId = user ? user->id : juce::Uuid();
    for (auto& task : signedInTasks)
    {
        if (task.onSignIn)
            task.onSignIn (userId);
        task.dueTimeMs = 0;
    }
    // Called after the loop, so every task knows the user before the first one runs.
    runDueTasks();
}

void VeskScheduler::networkStatusChanged (bool reachable)
{
    if (! reachable)
        return;

    workflowTask.dueTimeMs = 0;
    // Signed-in tasks keep their due times here and run only if those have passed.
    for (auto& task : alwaysTasks)
        task.dueTimeMs = 0;
    runDueTasks();
}

void VeskScheduler::runDueTasks()
{
    const auto now = clock();
    auto delay = std::numeric_limits<int>::max();

    runIfDue (workflowTask, now, delay);
    for (auto& task : alwaysTasks)
        runIfDue (task, now, delay);
    if (lastSignInEvent == OauthInterface::Event::LoggedIn)
        for (auto& task : signedInTasks)
            runIfDue (task, now, delay);

    timer->start (delay, [this] { timerFired(); });
}

void VeskScheduler::timerFired()
{
    if (networkStatus.isOnline())
        runDueTasks();
}
} // namespace tolvin
