#include "foundation/named_lock.h"

#include "foundation/file_helpers.h"
#include "foundation/logging.h"
#include "tests/support/log_capture.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace
{
using namespace std::chrono_literals;
using tolvin::NamedLock;
using tolvin::test::TempFolder;

// Two locks over one file stand for two processes: each holds an open
// description of its own, which is what the system's lock tells apart.
class NamedLockOverOneFile : public ::testing::Test
{
protected:
    NamedLock makeLock (const char* name) const
    {
        return NamedLock (name, [file = lockFile] { return file; });
    }

    TempFolder temp;
    juce::File lockFile = temp / "locks/test.lock";
    tolvin::test::LogCapture log { tolvin::getGeneralLogger() };
};

TEST_F (NamedLockOverOneFile, CountsEntriesOfItsProcessAndExcludesOthersUntilTheLastExit)
{
    auto ours = makeLock ("ours");
    auto theirs = makeLock ("theirs");

    ASSERT_TRUE (ours.enter());
    EXPECT_TRUE (lockFile.existsAsFile());
    EXPECT_TRUE (ours.enter (0ms));
    EXPECT_TRUE (std::async (std::launch::async, [&ours] { return ours.enter (0ms); }).get());

    EXPECT_FALSE (theirs.enter (50ms));
    ours.exit();
    ours.exit();
    EXPECT_FALSE (theirs.enter (50ms));
    ours.exit();
    EXPECT_TRUE (theirs.enter (5s));
    EXPECT_FALSE (ours.enter (50ms));
    theirs.exit();

    EXPECT_EQ (log.count ("NamedLock: Couldn't take interprocess lock"), 3);
    EXPECT_TRUE (log.contains ("theirs (" + lockFile.getFullPathName().toStdString() + "): still held after 50 ms"));
}

// An entry that gave up leaves a wait behind, which gets the lock once the
// holder leaves; it must let go of it at once, or nobody could enter again.
TEST_F (NamedLockOverOneFile, AnEntryThatGaveUpLeavesTheLockFree)
{
    auto holder = makeLock ("holder");
    auto quitter = makeLock ("quitter");
    auto third = makeLock ("third");

    ASSERT_TRUE (holder.enter());
    ASSERT_FALSE (quitter.enter (20ms));
    holder.exit();

    ASSERT_TRUE (third.enter (5s));
    EXPECT_FALSE (quitter.enter (20ms)) << "the third entry does not hold the lock";
    third.exit();
    EXPECT_TRUE (quitter.enter (5s));
    quitter.exit();
}

TEST_F (NamedLockOverOneFile, ScopedEntryLeavesOnlyWhatItEntered)
{
    auto ours = makeLock ("ours");
    auto theirs = makeLock ("theirs");
    {
        const NamedLock::ScopedEntry entry (ours);
        ASSERT_TRUE (entry.isEntered());
        const NamedLock::ScopedEntry refused (theirs, 20ms);
        EXPECT_FALSE (refused.isEntered());
    }
    const NamedLock::ScopedEntry afterwards (theirs, 5s);
    EXPECT_TRUE (afterwards.isEntered());
}

// Another process, here a shell locking the file with flock(1), excludes us
// while it lives; killed while holding the lock, it blocks nobody.
TEST_F (NamedLockOverOneFile, AProcessThatDiesHoldingTheLockReleasesIt)
{
    ASSERT_TRUE (tolvin::createDirectoryRecursively (lockFile.getParentDirectory()).wasOk());
    ASSERT_TRUE (lockFile.create().wasOk());

    juce::ChildProcess holder;
    const auto script = "exec 9<'" + lockFile.getFullPathName() + "' && flock -x 9 && echo held && exec sleep 60";
    ASSERT_TRUE (holder.start (juce::StringArray { "sh", "-c", script }));
    char line[5] = {};
    ASSERT_EQ (holder.readProcessOutput (line, 4), 4);
    ASSERT_STREQ (line, "held");

    auto ours = makeLock ("ours");
    EXPECT_FALSE (ours.enter (100ms));

    ASSERT_TRUE (holder.kill());
    ASSERT_TRUE (holder.waitForProcessToFinish (5000));
    EXPECT_TRUE (ours.enter (5s));
    ours.exit();
}

TEST (NamedLock, AnEmptyPathIsRefusedAndNothingIsMade)
{
    tolvin::test::LogCapture log (tolvin::getGeneralLogger());
    NamedLock lock ("nowhere", [] { return juce::File(); });

    EXPECT_FALSE (lock.enter (0ms));
    EXPECT_TRUE (log.contains ("NamedLock: Couldn't take interprocess lock nowhere ()"));
}

// The path is asked at each first entry, so it follows the machine-wide folder.
TEST (NamedLock, ThePreferencesLockIsPrefsLockInTheMachineWideFolder)
{
    TempFolder temp;
    tolvin::test::ScopedEnvironmentVariable common ("TOLVIN_COMMON_APP_DATA_DIR",
                                                    temp.get().getFullPathName().toStdString());
    auto other = NamedLock ("other", [&temp] { return temp / "Tolvin/prefs.lock"; });

    ASSERT_TRUE (tolvin::getPreferencesLock().enter());
    EXPECT_TRUE ((temp / "Tolvin/prefs.lock").existsAsFile());
    EXPECT_FALSE (other.enter (20ms));
    tolvin::getPreferencesLock().exit();
    EXPECT_TRUE (other.enter (5s));
    other.exit();
}
} // namespace
