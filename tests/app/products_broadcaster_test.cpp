/*
 * Tests how a ProductsBroadcaster hands out notifications, and how the product statuses, jobs and
 * result texts around it compare and print. The delivery tests share one journal of strings:
 * Recorder appends a line for each notification and then runs a one-shot hook, which lets a test
 * change the listener list while a notification is still being handed out. Comparing the whole
 * journal checks the recipients, their order and that nobody was called twice. The later tests
 * need no listeners and mostly run tables of cases through parameterized suites.
 */
#include "app/products_broadcaster.h"

#include "tests/support/case_name.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace tolvin
{
namespace
{
    using tolvin::test::PrintTo;

    /** A source whose notifications the test sends itself. */
    class TestSource : public ProductsBroadcaster
    {
    public:
        void requestProductsList() override {}
        void installOrUpdateProduct (const juce::Uuid&) override {}
        void uninstallProduct (const juce::Uuid&) override {}
        void clearProducts() override {}

        using ProductsBroadcaster::notifyProductChanged;
        using ProductsBroadcaster::notifyProductsChanged;
        using ProductsBroadcaster::notifyRefreshFinished;
        using ProductsBroadcaster::notifyRefreshStarted;
    };

    /** Notes "NAME what" in a shared journal for every notification, then runs its hook, once. */
    class Recorder : public ProductsBroadcaster::Listener
    {
    public:
        Recorder (std::string listenerName, std::vector<std::string>& sharedJournal)
            : name (std::move (listenerName)), journal (sharedJournal)
        {
        }

        void productsRefreshStarted() override { note ("started"); }
        void productsRefreshFinished (std::error_code error) override
        {
            // Keeps the error's number but not its category: std::error_code (4,
            // std::generic_category()) is noted as "finished 4".
            note ("finished " + std::to_string (error.value()));
        }
        void productsChanged (const std::vector<ProductEntry>& entries) override
        {
            note ("changed " + std::to_string (entries.size()));
        }
        void productChanged (const ProductEntry& entry) override
        {
            note ("product " + entry.product.name.toStdString());
        }

        std::function<void()> hook;

    private:
        void note (const std::string& what)
        {
            // The line is written before the hook runs, so a listener that removes itself in its
            // hook has already been noted, and the lines of a notification sent from the hook come
            // after this one.
            journal.push_back (name + " " + what);
            // The hook is emptied before it is called. A notification sent from inside it comes
            // back here and would otherwise run it again without end. The callable lives on in the
            // local while it runs.
            if (auto once = std::exchange (hook, nullptr))
                once();
        }

        const std::string name;
        std::vector<std::string>& journal;
    };

    ProductEntry entryNamed (const char* name)
    {
        ProductEntry entry;
        entry.product.name = name;
        return entry;
    }

    /** Three listeners a, b and c registered in this order, and d, not registered. */
    class Broadcasting : public ::testing::Test
    {
    protected:
        Broadcasting()
        {
            for (auto* listener : { &a, &b, &c })
                source.addListener (listener);
        }

        /** One productsChanged; the journal's entries, which it then forgets. */
        std::vector<std::string> deliverChanged()
        {
            source.notifyProductsChanged ({});
            // Moves the lines out and leaves the vector empty, so a second call returns just the
            // lines of its own delivery. The recorders' references stay valid, as the vector
            // object is the same.
            return std::exchange (journal, {});
        }

        // Declared before the recorders, which take a reference to it while they are constructed:
        // members are initialized in this order and destroyed in reverse.
        std::vector<std::string> journal;
        TestSource source;
        Recorder a { "a", journal }, b { "b", journal }, c { "c", journal }, d { "d", journal };
    };

    TEST_F (Broadcasting, EveryNotificationReachesTheListenersOnceEachInRegistrationOrder)
    {
        // Both are registered already. Adding them again must neither bring them a second call nor
        // move them behind c; the journal below would show either.
        source.addListener (&a);
        source.addListener (&b);

        source.notifyRefreshStarted();
        source.notifyRefreshFinished (std::error_code (4, std::generic_category()));
        source.notifyProductsChanged ({ entryNamed ("One"), entryNamed ("Two") });
        source.notifyProductChanged (entryNamed ("Two"));

        EXPECT_EQ (journal,
                   (std::vector<std::string> { "a started", "b started", "c started", "a finished 4", "b finished 4",
                                               "c finished 4", "a changed 2", "b changed 2", "c changed 2",
                                               "a product Two", "b product Two", "c product Two" }));
    }

    /** What one listener does while it hears the first productsChanged, and who
        hears that one and the next. */
    struct ChangeDuringDelivery
    {
        const char* what;
        char actor;
        // Gets the source and the recorders as parameters because the cases are built without a
        // fixture, so their lambdas have nothing to capture.
        std::function<void (TestSource&, Recorder& a, Recorder& b, Recorder& c, Recorder& d)> action;
        std::vector<std::string> first;
        // The journal of the following delivery, when the hook is used up and the list no longer
        // changes.
        std::vector<std::string> second;
    };

    class ChangesDuringDelivery : public Broadcasting, public ::testing::WithParamInterface<ChangeDuringDelivery>
    {
    };

    // The rule behind the cases: a removed listener that has not been called yet is skipped at
    // once, a removal makes no other listener miss or repeat its call, and an added one is first
    // called in the next notification.
    TEST_P (ChangesDuringDelivery, TakeEffectAsTheListHasThemAndAddedListenersWaitForTheNext)
    {
        const auto& change = GetParam();
        // Any letter but 'a' and 'b' means c. d cannot be the actor, as it is not registered when
        // the first delivery starts.
        auto& actor = change.actor == 'a' ? a : change.actor == 'b' ? b : c;
        actor.hook = [&] { change.action (source, a, b, c, d); };

        EXPECT_EQ (deliverChanged(), change.first);
        EXPECT_EQ (deliverChanged(), change.second);
    }

    // The journal when a, b and c each hear one productsChanged without entries. It is expected
    // where a change comes too late for the delivery under way or has no effect on the list.
    const std::vector<std::string> abc { "a changed 0", "b changed 0", "c changed 0" };

    // When b removes a, c must still be called: a loop over plain indexes would see c move from
    // place 2 to place 1, go on at 2 and miss it. When a removes b, b is still waiting and drops
    // out of the first delivery too. When a removes b and adds it again, b counts as newly added:
    // it misses the first delivery and comes last in the second, which gives a, c, b.
    INSTANTIATE_TEST_SUITE_P (
        Broadcasting, ChangesDuringDelivery,
        ::testing::Values (ChangeDuringDelivery { "a listener removing itself",
                                                  'b',
                                                  [] (TestSource& s, Recorder&, Recorder& b, Recorder&, Recorder&)
                                                  { s.removeListener (&b); },
                                                  abc,
                                                  { "a changed 0", "c changed 0" } },
                           ChangeDuringDelivery { "a listener removing an earlier one",
                                                  'b',
                                                  [] (TestSource& s, Recorder& a, Recorder&, Recorder&, Recorder&)
                                                  { s.removeListener (&a); },
                                                  abc,
                                                  { "b changed 0", "c changed 0" } },
                           ChangeDuringDelivery { "a listener removing a later one",
                                                  'a',
                                                  [] (TestSource& s, Recorder&, Recorder& b, Recorder&, Recorder&)
                                                  { s.removeListener (&b); },
                                                  { "a changed 0", "c changed 0" },
                                                  { "a changed 0", "c changed 0" } },
                           ChangeDuringDelivery { "the last listener removing all",
                                                  'c',
                                                  [] (TestSource& s, Recorder& a, Recorder& b, Recorder& c, Recorder&)
                                                  {
                                                      // c is the last to be called, so the first delivery
                                                      // is complete when the list is emptied. The next one
                                                      // finds nobody and the journal stays empty.
                                                      for (auto* listener : { &a, &b, &c })
                                                          s.removeListener (listener);
                                                  },
                                                  abc,
                                                  {} },
                           ChangeDuringDelivery { "a listener removing one never registered", 'a',
                                                  [] (TestSource& s, Recorder&, Recorder&, Recorder&, Recorder& d)
                                                  { s.removeListener (&d); },
                                                  abc, abc },
                           ChangeDuringDelivery { "a listener adding another",
                                                  'a',
                                                  [] (TestSource& s, Recorder&, Recorder&, Recorder&, Recorder& d)
                                                  { s.addListener (&d); },
                                                  abc,
                                                  { "a changed 0", "b changed 0", "c changed 0", "d changed 0" } },
                           ChangeDuringDelivery { "a listener adding one already registered", 'a',
                                                  [] (TestSource& s, Recorder&, Recorder&, Recorder& c, Recorder&)
                                                  { s.addListener (&c); },
                                                  abc, abc },
                           ChangeDuringDelivery { "a listener removing a later one and adding it again",
                                                  'a',
                                                  [] (TestSource& s, Recorder&, Recorder& b, Recorder&, Recorder&)
                                                  {
                                                      // The order matters. Adding b while it is still
                                                      // registered would change nothing, and the removal
                                                      // after it would leave b out of the second delivery.
                                                      s.removeListener (&b);
                                                      s.addListener (&b);
                                                  },
                                                  { "a changed 0", "c changed 0" },
                                                  { "a changed 0", "c changed 0", "b changed 0" } }),
        test::NameFromWhat {});

    TEST_F (Broadcasting, ARemovalInsideANestedNotificationIsHeededByTheOuterOne)
    {
        a.hook = [&]
        {
            // Set before the inner notification is sent, so that b removes itself on hearing that
            // one, while the outer notification has only got as far as a.
            b.hook = [&] { source.removeListener (&b); };
            // This reaches a as well. Its hook is already empty, so it notes the call and does not
            // recurse.
            source.notifyProductChanged (entryNamed ("Inner"));
        };

        // The outer delivery calls a, the inner one a, b and c, and then the outer one goes on. b
        // has been removed meanwhile, so no "b changed 0" appears and c comes next.
        EXPECT_EQ (deliverChanged(), (std::vector<std::string> { "a changed 0", "a product Inner", "b product Inner",
                                                                 "c product Inner", "c changed 0" }));
    }

    // The source is destroyed while its own notifyRefreshStarted is still running. The
    // notification then has to end without touching its members again, so the second listener
    // hears nothing.
    TEST (ProductsBroadcasterLifetime, AListenerMayDestroyTheSourceItHears)
    {
        std::vector<std::string> journal;
        auto source = std::make_unique<TestSource>();
        Recorder first { "first", journal }, second { "second", journal };
        source->addListener (&first);
        source->addListener (&second);
        // Captures the pointer by reference, so the hook resets the one the test holds. After the
        // call below it is null and must not be used.
        first.hook = [&] { source.reset(); };

        source->notifyRefreshStarted();

        EXPECT_EQ (journal, std::vector<std::string> { "first started" });
    }

    TEST (ProductsBroadcasterBase, AnswersTheFolderRequestAsUnsupportedAndGivesEachSourceItsOwnUser)
    {
        TestSource one, two;
        EXPECT_EQ (one.setContentFolder (juce::Uuid(), juce::File::getCurrentWorkingDirectory(), false),
                   ContentFolderResult::errorInternal);

        EXPECT_FALSE (one.getCurrentUserId().isNull());
        // A default id shared by all sources would pass the null check above but fail here.
        EXPECT_NE (one.getCurrentUserId(), two.getCurrentUserId());
        // A default juce::Uuid is a new random id, not a null one. It differs from the id the
        // source started with, so the last check shows that the id was replaced.
        const juce::Uuid user;
        one.setCurrentUserId (user);
        EXPECT_EQ (one.getCurrentUserId(), user);
    }

    TEST (ContentFolderResultNames, AreTheSettingsStatusTextsWithErrorInternalForAnyOtherNumber)
    {
        // The index is the number cast to ContentFolderResult, so the order of the texts is part
        // of the check. The last two are alike: 6 and 7 must both give "errorInternal", and so
        // must -1 below, a number under the range.
        const std::array<const char*, 8> names { "success",
                                                 "errorNotADirectory",
                                                 "errorDoesNotExist",
                                                 "errorContentNotFound",
                                                 "errorExistsAndNotEmpty",
                                                 "errorWriteProtected",
                                                 "errorInternal",
                                                 "errorInternal" };
        for (int value = 0; value < static_cast<int> (names.size()); ++value)
            EXPECT_EQ (toString (static_cast<ContentFolderResult> (value)), names[static_cast<std::size_t> (value)])
                << value;
        EXPECT_EQ (toString (static_cast<ContentFolderResult> (-1)), "errorInternal");
    }

    /** Two values and whether they are equal. */
    template <typename Value>
    struct EqualityCase
    {
        const char* what;
        Value left;
        Value right;
        bool equal;
    };

    template <typename Value>
    class Equality : public ::testing::TestWithParam<EqualityCase<Value>>
    {
    protected:
        /** Compares the case's values both ways round. */
        void expectTheCase() const
        {
            // this-> is needed because the base class depends on Value: without it the compiler
            // does not look for GetParam there.
            const auto& pair = this->GetParam();
            // Compares the result of == with a bool instead of one value with the other. Unequal
            // pairs can be expected this way too, and a failure needs no printed form of Value.
            EXPECT_EQ (pair.left == pair.right, pair.equal);
            EXPECT_EQ (pair.right == pair.left, pair.equal);
        }
    };

    using StatusPair = EqualityCase<ProductStatus>;
    using ProductStatusEquality = Equality<ProductStatus>;

    TEST_P (ProductStatusEquality, NeedsTheSameAlternativeAndEqualPayloads)
    {
        expectTheCase();
    }

    using namespace product_status;

    // Some pairs hold equal payloads in different alternatives, such as InstallAvailable and
    // UpdateAvailable with 5 bytes each, and must differ. Others share the alternative and differ
    // in one field, such as ContentAbsent with 5 and 6 bytes. The last pair requires a default
    // ProductStatus to equal None.
    INSTANTIATE_TEST_SUITE_P (
        Statuses, ProductStatusEquality,
        ::testing::Values (
            StatusPair { "install available with 0 and 1000 bytes", InstallAvailable { 0 }, InstallAvailable { 1000 },
                         false },
            StatusPair { "install available with equal bytes", InstallAvailable { 1000 }, InstallAvailable { 1000 },
                         true },
            StatusPair { "install and update available with equal bytes", InstallAvailable { 5 }, UpdateAvailable { 5 },
                         false },
            StatusPair { "content partial and install paused with equal bytes", ContentPartial { 5 },
                         InstallPaused { 5 }, false },
            StatusPair { "content absent on a drive that is gone and one that is there", ContentAbsent { false, 5 },
                         ContentAbsent { true, 5 }, false },
            StatusPair { "content absent with different bytes", ContentAbsent { true, 5 }, ContentAbsent { true, 6 },
                         false },
            StatusPair { "content absent alike", ContentAbsent { true, 5 }, ContentAbsent { true, 5 }, true },
            StatusPair { "none and up to date", None {}, UpToDate {}, false },
            StatusPair { "freely and no install available", FreelyAvailable {}, NoInstallAvailable {}, false },
            StatusPair { "up to date twice", UpToDate {}, UpToDate {}, true },
            StatusPair { "a new status and none", ProductStatus {}, None {}, true }),
        test::NameFromWhat {});

    JobStatus runningAt (double percent)
    {
        // The counts fit a job at 25 percent: 1 of 4 units and 250 of 1000 bytes, without errors
        // and not pending. They do not follow percent, so runningAt (50.0) still has 1 of 4.
        return JobStatus { {}, ProductJob::Progress { percent, 4, 1, 1000, 250 }, false };
    }

    // Takes the status by value, so the change applies to a copy. Cases use it to alter a single
    // field of runningAt, so that an inequality can be due to that field alone.
    JobStatus with (JobStatus status, const std::function<void (JobStatus&)>& change)
    {
        change (status);
        return status;
    }

    using JobPair = EqualityCase<ProductJobStatus>;
    using ProductJobStatusEquality = Equality<ProductJobStatus>;

    TEST_P (ProductJobStatusEquality, NeedsTheSameJobWithEqualFlagsProgressAndErrors)
    {
        expectTheCase();
    }

    using job_status::Install;
    using job_status::Uninstall;

    // The first two share the number but not the category. std::error_code compares both, so they
    // are unequal.
    const std::error_code genericTwo (2, std::generic_category());
    const std::error_code systemTwo (2, std::system_category());
    const std::error_code genericThree (3, std::generic_category());

    // Most pairs vary one thing, so a comparison that left out a field would fail in the case
    // named after it. std::nextafter (25.0, 26.0) is the smallest double above 25, about 3.6e-15
    // away: percents are compared exactly, without a tolerance. Error lists are compared in order
    // and in full, so two errors swapped are unequal, and so are a list and its first element
    // alone.
    INSTANTIATE_TEST_SUITE_P (
        Jobs, ProductJobStatusEquality,
        ::testing::Values (
            JobPair { "equal install jobs", Install { runningAt (25.0) }, Install { runningAt (25.0) }, true },
            JobPair { "an install and an uninstall job alike", Install { runningAt (25.0) },
                      Uninstall { runningAt (25.0) }, false },
            JobPair { "no job and a pending install job", job_status::None {}, Install { JobStatus { {}, {}, true } },
                      false },
            JobPair { "a pending and a running job", Uninstall { JobStatus { {}, {}, true } },
                      Uninstall { JobStatus {} }, false },
            JobPair { "percents one step apart", Install { runningAt (25.0) },
                      Install { runningAt (std::nextafter (25.0, 26.0)) }, false },
            JobPair { "totals apart", Install { runningAt (25.0) },
                      Install { with (runningAt (25.0), [] (JobStatus& s) { s.progress.total = 5; }) }, false },
            JobPair { "units done apart", Install { runningAt (25.0) },
                      Install { with (runningAt (25.0), [] (JobStatus& s) { s.progress.done = 2; }) }, false },
            JobPair { "total bytes apart", Install { runningAt (25.0) },
                      Install { with (runningAt (25.0), [] (JobStatus& s) { s.progress.totalBytes = 1001; }) }, false },
            JobPair { "bytes done apart", Install { runningAt (25.0) },
                      Install { with (runningAt (25.0), [] (JobStatus& s) { s.progress.bytesDone = 251; }) }, false },
            JobPair { "equal error lists", Install { JobStatus { { genericTwo, genericThree }, {}, false } },
                      Install { JobStatus { { genericTwo, genericThree }, {}, false } }, true },
            JobPair { "an error of the same value in another category",
                      Install { JobStatus { { genericTwo }, {}, false } },
                      Install { JobStatus { { systemTwo }, {}, false } }, false },
            JobPair { "errors in another order", Install { JobStatus { { genericTwo, genericThree }, {}, false } },
                      Install { JobStatus { { genericThree, genericTwo }, {}, false } }, false },
            JobPair { "an error list and its start", Install { JobStatus { { genericTwo, genericThree }, {}, false } },
                      Install { JobStatus { { genericTwo }, {}, false } }, false }),
        test::NameFromWhat {});

    // With no job both flags are false, so neither can be computed as the opposite of the other.
    // They are not both true in any case below.
    struct JobState
    {
        const char* what;
        ProductJobStatus job;
        bool active;
        bool failed;
    };

    class JobStates : public ::testing::TestWithParam<JobState>
    {
    };

    TEST_P (JobStates, AJobIsActiveUntilItHasErrorsAndThenFailed)
    {
        const auto& state = GetParam();
        EXPECT_EQ (isJobActive (state.job), state.active);
        EXPECT_EQ (hasJobFailed (state.job), state.failed);
    }

    // Pending and running jobs both count as active. One error in the list is enough to make a job
    // failed and no longer active, for installs and uninstalls alike.
    INSTANTIATE_TEST_SUITE_P (
        Jobs, JobStates,
        ::testing::Values (
            JobState { "no job", job_status::None {}, false, false },
            JobState { "a pending install", Install { JobStatus { {}, {}, true } }, true, false },
            JobState { "a running uninstall", Uninstall { runningAt (50.0) }, true, false },
            JobState { "a failed install", Install { JobStatus { { genericTwo }, {}, false } }, false, true },
            JobState { "a failed uninstall", Uninstall { JobStatus { { genericTwo }, {}, false } }, false, true }),
        test::NameFromWhat {});
} // namespace
} // namespace tolvin
