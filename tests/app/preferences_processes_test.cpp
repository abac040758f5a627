/*
 * Tests the preferences lock between real processes by starting the probe program and reading its
 * output. One test races two writers against a reader and then looks at the documents left on
 * disk; the others let a probe hold the lock, try it from this process, and kill the probe. The
 * fixture's environment variables reach the children, so all of them work on the same temporary
 * folders. The word "held" in a probe's output is the sign that the lock is taken, and must be
 * read before the lock is tried here.
 */
#include "app/preferences.h"

#include "foundation/named_lock.h"
#include "tests/app/preferences_fixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <memory>

namespace tolvin
{
namespace
{
    using namespace std::chrono_literals;

    constexpr const char* bundle = "app.tolvin.probe";
    constexpr int commitsPerWriter = 1'000;
    // A limit for hung processes only, 10 minutes in milliseconds; the tests go on as soon as a
    // process ends.
    constexpr int processTimeoutMs = 600'000;

    // Returns null when the process can't be started, which the callers check before using it.
    std::unique_ptr<juce::ChildProcess> startProbe (const juce::StringArray& arguments)
    {
        auto process = std::make_unique<juce::ChildProcess>();
        juce::StringArray command { TOLVIN_PREFERENCES_PROBE };
        command.addArray (arguments);
        if (! process->start (command))
            return nullptr;
        return process;
    }

    /** Waits for the process and returns its output, failing the test when it failed. */
    std::string outputOfFinished (juce::ChildProcess& process, const char* what)
    {
        EXPECT_TRUE (process.waitForProcessToFinish (processTimeoutMs)) << what;
        const auto output = process.readAllProcessOutput().toStdString();
        // The probe exits with 1 when a commit or a check failed, so this line carries its verdict
        // into the test, with its messages as the explanation.
        EXPECT_EQ (process.getExitCode(), 0u) << what << ":\n" << output;
        return output;
    }

    using PreferencesProcesses = test::PreferencesFolders;

    // Each commit writes two files; without the lock a reader would find the
    // user file of one commit beside the common file of another.
    TEST_F (PreferencesProcesses, EveryReloadSeesThePairOfOneCommit)
    {
        const auto stopFile = temp / "stop";
        // The reader starts first so that its reloads overlap the commits. Reloads before the
        // first commit are counted, but not as pairs.
        auto reader = startProbe ({ "reload", bundle, stopFile.getFullPathName() });
        auto writerA = startProbe ({ "commit", bundle, "a", juce::String (commitsPerWriter) });
        auto writerB = startProbe ({ "commit", bundle, "b", juce::String (commitsPerWriter) });
        ASSERT_TRUE (reader && writerA && writerB);

        outputOfFinished (*writerA, "writer a");
        outputOfFinished (*writerB, "writer b");
        // The reader loops until this file exists. It is made only after both writers ended, so
        // the reader is at work for as long as they are.
        ASSERT_TRUE (stopFile.create().wasOk());
        const auto summary = outputOfFinished (*reader, "reader");

        const auto last = ProductPreferences::open ("Probe", "Tolvin", bundle);
        const auto lastCommit = last.user.value ("commit", std::string());
        // Each writer counts from 0 to 999, so the last commit of all is the final one of
        // whichever writer finished later.
        EXPECT_TRUE (lastCommit == "a 999" || lastCommit == "b 999") << lastCommit;
        EXPECT_EQ (last.common.value ("commit", std::string()), lastCommit);
        EXPECT_NE (summary.find ("pairs "), std::string::npos) << summary;
        // The line break makes this match a count of exactly zero, which would mean that the
        // reader never met a committed pair and proved nothing.
        EXPECT_EQ (summary.find ("pairs 0\n"), std::string::npos) << "the reader ran beside the writers: " << summary;
    }

    TEST_F (PreferencesProcesses, AProcessKilledWhileHoldingTheLockBlocksNobody)
    {
        auto holder = startProbe ({ "hold" });
        ASSERT_TRUE (holder);
        // Four characters and the terminating zero that the text comparison needs.
        char line[5] = {};
        ASSERT_EQ (holder->readProcessOutput (line, 4), 4);
        ASSERT_STREQ (line, "held");

        EXPECT_FALSE (getPreferencesLock().enter (100ms));

        ASSERT_TRUE (holder->kill());
        // Waits until the process is really gone, since the commit below has to find the lock
        // free.
        ASSERT_TRUE (holder->waitForProcessToFinish (5'000));
        auto preferences = ProductPreferences::open ("Probe", "Tolvin", bundle);
        ProductPreferences::Modifier modifier (preferences);
        modifier.setVersion ("1.0");
        EXPECT_TRUE (modifier.commit());
        EXPECT_TRUE (ProductPreferences::open ("Probe", "Tolvin", bundle).isInstalled());
    }

    // A lock file that one user made must serve the others, which may only read it.
    TEST_F (PreferencesProcesses, ALockFileMadeByOneUserExcludesTheProcessesOfAnother)
    {
        if (::geteuid() != 0 || ! juce::File ("/usr/bin/setpriv").existsAsFile())
            GTEST_SKIP() << "starting a process as another user needs root and setpriv";

        const auto lockFile = temp / "common/Tolvin/prefs.lock";
        // Taking the lock once makes its file, owned by root, before the other user comes to it.
        ASSERT_TRUE (getPreferencesLock().enter());
        getPreferencesLock().exit();
        // Opens every folder from the lock file's up to and including the temporary folder, as the
        // other user must pass through each of them to reach the file.
        for (auto folder = lockFile.getParentDirectory(); folder != temp.get().getParentDirectory();
             folder = folder.getParentDirectory())
            ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0755), 0);
        // Only the owner may write the file now, so the other process has to lock it with read
        // access alone.
        ASSERT_EQ (::chmod (lockFile.getFullPathName().toRawUTF8(), 0644), 0);

        juce::ChildProcess other;
        // setpriv replaces itself with the probe, so the kill below ends the process that holds
        // the lock.
        ASSERT_TRUE (other.start (juce::StringArray { "/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                                      "--clear-groups", TOLVIN_PREFERENCES_PROBE, "hold" }));
        char line[5] = {};
        ASSERT_EQ (other.readProcessOutput (line, 4), 4) << other.readAllProcessOutput();
        ASSERT_STREQ (line, "held");

        EXPECT_FALSE (getPreferencesLock().enter (100ms));
        ASSERT_TRUE (other.kill());
        ASSERT_TRUE (other.waitForProcessToFinish (5'000));
        EXPECT_TRUE (getPreferencesLock().enter (5s));
        getPreferencesLock().exit();
    }
} // namespace
} // namespace tolvin
