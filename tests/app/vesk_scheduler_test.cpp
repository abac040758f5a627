/*
 * Checks when a scheduler runs its tasks, with no real time or service involved. A test moves the
 * clock, fires the timer, and changes the reachability or sign-in by hand; the last two reach the
 * scheduler through a NetworkStatus and a LoginService. The tasks it then runs append their names
 * to one shared list, which is compared as an ordered sequence. makeScheduler has to come first
 * and the tasks after it, and the list must be emptied between steps or earlier runs show up in
 * later comparisons.
 */
#include "app/vesk_scheduler.h"

#include "tests/app/manual_timer.h"
#include "tests/app/scripted_web_api.h"
#include "tests/app/timer_checking_oauth.h"
#include "tests/support/case_name.h"
#include "tests/support/message_thread.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tolvin::test
{
namespace
{
    using Event = OauthInterface::Event;

    class ReachabilityListener : public NetworkStatus::Listener
    {
    public:
        void networkStatusChanged (bool online) override { heard = online; }
        std::optional<bool> heard;
    };

    /** A scheduler over a network status and a sign-in service of a scripted
        web API, on a clock and a timer that the test moves. Every task notes its
        runs in `ran`, and the signed-in ones the user ids they are given. */
    class VeskSchedulerTest : public ::testing::Test
    {
    protected:
        VeskSchedulerTest()
        {
            // The workflow check is no registered task in these tests, so the sign-in stub notes
            // it in the same list, where its place among the tasks can be compared.
            oauth.onTimerCheck = [this] (double seconds)
            { ran.push_back ("checkTimers " + juce::String (seconds).toStdString()); };
        }

        void makeScheduler (bool reachableAtStart)
        {
            http.setReachable (reachableAtStart);
            status = std::make_unique<NetworkStatus> (http, [this] { return http.fastCheckClock(); });
            // Added before the first report, because setReachable waits for this listener to hear
            // it.
            status->addListener (&reachability);
            // The first report comes before the scheduler, which then finds the
            // service reachable in its constructor.
            if (reachableAtStart)
                setReachable (true);
            auto manualTimer = std::make_unique<ManualTimer>();
            // The scheduler will own the timer, so the raw pointer is taken before the move. It
            // dangles once the scheduler is reset.
            timer = manualTimer.get();
            scheduler = std::make_unique<VeskScheduler> (
                *status, login, [this] { return now; }, std::move (manualTimer));
        }

        VeskScheduler::Task task (std::string name, double intervalSeconds, bool signedIn = false)
        {
            VeskScheduler::Task made;
            made.action = [this, name] { ran.push_back (name); };
            if (signedIn)
                made.onSignIn = [this, name] (const juce::Uuid& id)
                { userIds.push_back (name + " " + id.toDashedString().toStdString()); };
            made.intervalSeconds = intervalSeconds;
            return made;
        }

        /** The tasks the product manager registers. */
        void addProductManagerTasks()
        {
            scheduler->alwaysTasks.push_back (task ("self-update", 30.0));
            scheduler->addTask (task ("library", 30.0, true));
            scheduler->addTask (task ("discover", 300.0, true));
        }

        /** Makes the service (un)reachable and waits until the scheduler heard it. */
        void setReachable (bool reachable)
        {
            http.setReachable (reachable);
            // Waits for the report, not just for the changed answer. The report is then cleared,
            // so that a later wait for the same value cannot succeed on the old one. A failed
            // assertion leaves this helper, not the calling test.
            ASSERT_TRUE (pumpMessagesUntil ([&] { return reachability.heard == reachable; }))
                << "the network status did not report " << reachable;
            reachability.heard.reset();
        }

        // Tests read `ran` right after this without pumping messages, so the way from the event
        // through the login service to the tasks has to be synchronous.
        void signIn() { oauth.fire (Event::LoggedIn); }

        /** Moves the clock on and ticks the timer; returns what ran. */
        std::vector<std::string> tickAfter (std::int64_t milliseconds)
        {
            now += milliseconds;
            ran.clear();
            timer->fire();
            return ran;
        }

        /** The timer waits for the delay. */
        void expectArmed (int delay, std::size_t tick = 0)
        {
            EXPECT_TRUE (timer->isPending()) << "tick " << tick;
            EXPECT_EQ (timer->lastDelay(), delay) << "tick " << tick;
        }

        std::vector<std::string> takeRan() { return std::exchange (ran, {}); }

        std::vector<std::string> ran;
        std::vector<std::string> userIds;
        // In milliseconds, while task intervals are in seconds. The network status takes its time
        // from the web API instead, so moving this clock does not move its checks.
        std::int64_t now = 1'700'000'000'000;
        // Members are destroyed in reverse order: the scheduler goes before the status and login
        // objects it was given, and the login service before the web API and sign-in stub it was
        // built on.
        ScriptedWebApi http;
        TimerCheckingOauth oauth;
        LoginService login { http, oauth };
        std::unique_ptr<NetworkStatus> status;
        ReachabilityListener reachability;
        ManualTimer* timer = nullptr;
        std::unique_ptr<VeskScheduler> scheduler;
    };

    const std::string check = "checkTimers 10";
    const std::string whoamiUser = "library " + ScriptedWebApi::userId;

    TEST_F (VeskSchedulerTest, UnreachableAtStartNothingRunsUntilTheServiceIsReachable)
    {
        makeScheduler (false);
        addProductManagerTasks();
        EXPECT_TRUE (ran.empty());
        EXPECT_FALSE (timer->isPending()) << "the timer was armed while unreachable";

        setReachable (true);
        // Neither of these has run yet, so both are due at once; the signed-in tasks stay out
        // without a sign-in. With intervals of 10 and 30 s the next wake-up is 10 s away.
        EXPECT_EQ (takeRan(), (std::vector<std::string> { check, "self-update" }));
        expectArmed (10000); // the workflow check is the nearest
    }

    TEST_F (VeskSchedulerTest, ReachableAtStartTheWorkflowCheckRunsInTheConstructor)
    {
        makeScheduler (true);
        EXPECT_EQ (takeRan(), std::vector<std::string> { check });
        expectArmed (10000);
    }

    TEST_F (VeskSchedulerTest, AnUnreachableServiceStopsTheTimerAtTheNextTickAndReachabilityMakesTheAlwaysTasksDue)
    {
        makeScheduler (false);
        addProductManagerTasks();
        setReachable (true);
        signIn();
        // Everything has now run at time 0, which makes the library due at 30 s and discover at
        // 300 s. The steps below happen at 10, 15, 25 and 45 s.
        takeRan();

        setReachable (false);
        ASSERT_TRUE (timer->isPending()) << "becoming unreachable changes nothing until the next tick";
        EXPECT_TRUE (tickAfter (10000).empty());
        EXPECT_FALSE (timer->isPending());

        // 15 s after the first runs the self-update check runs because it was
        // made due; the signed-in tasks keep their times.
        now += 5000;
        setReachable (true);
        EXPECT_EQ (takeRan(), (std::vector<std::string> { check, "self-update" }));
        expectArmed (10000);

        // 45 s after the first runs the library is due by its time, the discover list is not.
        setReachable (false);
        EXPECT_TRUE (tickAfter (10000).empty());
        now += 20000;
        setReachable (true);
        EXPECT_EQ (takeRan(), (std::vector<std::string> { check, "self-update", "library" }));
        expectArmed (10000);
    }

    TEST_F (VeskSchedulerTest, ASignInWhileUnreachableRunsTheSignedInTasksOnceAndTheNextTickStopsTheTimer)
    {
        makeScheduler (false);
        addProductManagerTasks();

        signIn();
        EXPECT_EQ (takeRan(), (std::vector<std::string> { check, "self-update", "library", "discover" }));
        EXPECT_EQ (userIds, (std::vector<std::string> { whoamiUser, "discover " + ScriptedWebApi::userId }));
        expectArmed (10000);

        EXPECT_TRUE (tickAfter (10000).empty());
        EXPECT_FALSE (timer->isPending());
    }

    TEST_F (VeskSchedulerTest, ASignInWithoutAUserRecordGivesTheTasksARandomId)
    {
        makeScheduler (true);
        addProductManagerTasks();

        // Calling the scheduler directly bypasses the sign-in stub, so the login service has no
        // user record to offer. The clock stands still between the two calls, yet both tasks run
        // twice: a sign-in does not wait for their intervals.
        scheduler->loginStateChanged ({ Event::LoggedIn, OauthInterface::Outcome::NoError });
        scheduler->loginStateChanged ({ Event::LoggedIn, OauthInterface::Outcome::NoError });

        const std::vector<std::string> tasks = { "library", "discover", "library", "discover" };
        ASSERT_EQ (userIds.size(), tasks.size());
        std::vector<std::string> ids;
        for (std::size_t index = 0; index < tasks.size(); ++index)
        {
            ASSERT_EQ (userIds[index].substr (0, tasks[index].size() + 1), tasks[index] + " ");
            ids.push_back (userIds[index].substr (tasks[index].size() + 1));
        }
        EXPECT_NE (ids[0], juce::Uuid::null().toDashedString().toStdString());
        EXPECT_EQ (ids[0], ids[1]) << "the tasks of one sign-in share its id";
        EXPECT_NE (ids[0], ids[2]) << "each sign-in without a record draws a new id";
    }

    TEST_F (VeskSchedulerTest, TasksDueAtTheSameMomentRunWorkflowCheckThenAlwaysThenSignedInInListOrder)
    {
        makeScheduler (false);
        scheduler->alwaysTasks.push_back (task ("always 1", 10.0));
        scheduler->alwaysTasks.push_back (task ("always 2", 10.0));
        scheduler->addTask (task ("signed in 1", 10.0, true));
        scheduler->addTask (task ("signed in 2", 10.0, true));
        setReachable (true);
        signIn();
        takeRan();

        // The four intervals equal the check's 10 s, so one tick makes all five due together and
        // the result shows their order.
        EXPECT_EQ (tickAfter (10000),
                   (std::vector<std::string> { check, "always 1", "always 2", "signed in 1", "signed in 2" }));
    }

    TEST_F (VeskSchedulerTest, ASignOutSkipsTheSignedInTasksAndKeepsTheTimerRunning)
    {
        makeScheduler (true);
        addProductManagerTasks();
        signIn();
        takeRan();

        oauth.fire (Event::LoggedOut);
        EXPECT_TRUE (ran.empty());
        // The library's 30 s are also up at this tick, so its absence comes from the sign-out and
        // not from its schedule.
        EXPECT_EQ (tickAfter (30000), (std::vector<std::string> { check, "self-update" }));
        expectArmed (10000);
    }

    TEST_F (VeskSchedulerTest, AfterDestructionNeitherServiceReachesTheScheduler)
    {
        makeScheduler (false);
        addProductManagerTasks();
        scheduler.reset();

        // The status and login objects outlive the scheduler and still report, so a listener left
        // registered would show up in the list.
        setReachable (true);
        signIn();
        EXPECT_TRUE (ran.empty());
    }

    /** One tick of the registered tasks' schedule, signed in on a reachable service. */
    struct TickCase
    {
        std::int64_t afterMilliseconds; ///< since the previous tick
        std::vector<std::string> ran;
        int nextDelay;
    };

    struct ScheduleCase
    {
        const char* what;
        std::vector<TickCase> ticks;
    };

    class VeskSchedule : public VeskSchedulerTest, public ::testing::WithParamInterface<ScheduleCase>
    {
    };

    TEST_P (VeskSchedule, EachTaskIsDueItsIntervalAfterTheRunInWhichItRan)
    {
        makeScheduler (true);
        addProductManagerTasks();
        signIn();
        // The check is the constructor's run and is not due again at the sign-in, which adds the
        // other three. All four schedules thus start from time 0.
        ASSERT_EQ (takeRan(), (std::vector<std::string> { check, "self-update", "library", "discover" }));

        for (std::size_t index = 0; index < GetParam().ticks.size(); ++index)
        {
            const auto& step = GetParam().ticks[index];
            EXPECT_EQ (tickAfter (step.afterMilliseconds), step.ran) << "tick " << index;
            expectArmed (step.nextDelay, index);
        }
    }

    const std::vector<std::string> checkOnly { check };
    const std::vector<std::string> every30s { check, "self-update", "library" };
    const std::vector<std::string> nothing;

    // In the late case the check due at 10 s runs at 12.5 s and moves to 22.5 s. There it runs
    // again and moves to 32.5 s, but the 30 s tasks are nearer, hence 7500. They run at 30 s and
    // leave 2500 until the check. In the 300 s case the 30 s tasks run once, not ten times: missed
    // intervals are not made up.
    INSTANTIATE_TEST_SUITE_P (
        VeskScheduler, VeskSchedule,
        ::testing::Values (
            ScheduleCase { "on time",
                           { { 10000, checkOnly, 10000 }, { 10000, checkOnly, 10000 }, { 10000, every30s, 10000 } } },
            ScheduleCase { "discover every 300 s",
                           { { 300000, { check, "self-update", "library", "discover" }, 10000 } } },
            ScheduleCase { "a late tick shifts the schedule by its lateness",
                           { { 12500, checkOnly, 10000 },
                             { 10000, checkOnly, 7500 },
                             { 7500, { "self-update", "library" }, 2500 },
                             { 2500, checkOnly, 10000 } } },
            ScheduleCase { "an early tick runs nothing and re-arms for the rest",
                           { { 4000, nothing, 6000 }, { 6000, checkOnly, 10000 } } }),
        NameFromWhat {});
} // namespace
} // namespace tolvin::test
