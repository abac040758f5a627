/*
 * Runs signed scripts and a probe program through the verified run and checks the result code, the
 * log and the traces the program leaves. The fixture supplies a temporary folder, a signing
 * authority and the settings that each run reads. Results below 9 stand for failures of the run
 * itself, and an exit code other than 0 is reported with 9 added. Marker files tell whether a
 * script really ran, which the result alone would not prove. Two tests steer a run from a second
 * thread, either to swap the file in the middle or to overlap two runs.
 */
#include "helper/verified_program_run.h"

#include "tests/helper/helper_layout.h"
#include "tests/helper/running_program.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_certificates.h"

#include "foundation/logging.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <future>
#include <thread>

namespace tolvin
{
namespace
{
    using Signer = test::TestSigningAuthority::Signer;
    using ::testing::Contains;
    using ::testing::HasSubstr;
    using ::testing::Not;

    class VerifiedProgramRun : public ::testing::Test
    {
    protected:
        // Passing std::nullopt as the signer gives a script without a signature, which differs
        // from one signed by the wrong signer.
        juce::File script (const juce::String& name, const juce::String& body,
                           std::optional<Signer> signer = Signer::expected) const
        {
            return test::writeScript (temp / name, body, authority, signer);
        }

        // The file whose existence shows that the script of this name ran.
        juce::File marker (const juce::String& name) const { return test::ranMarkerOf (temp / name); }

        // Reads the fixture's settings at the time of the call, so a test changes the pause folder
        // or the time limit before it.
        std::int32_t run (const juce::File& program, const std::vector<std::string>& arguments = {}) const
        {
            return runVerifiedProgram (program.getFullPathName().toStdString(), arguments, settings);
        }

        /** Waits up to 20 s for the file to appear. */
        static bool appears (const juce::File& file)
        {
            // 2000 tries of 10 ms make up the 20 s; the loop ends as soon as the file is there.
            for (int tries = 0; tries < 2000 && ! file.exists(); ++tries)
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            // Asked once more, so a file that appears during the last sleep still counts.
            return file.exists();
        }

        test::TempFolder temp;
        test::TestSigningAuthority authority;
        // Has to follow the authority, whose trust folder it takes.
        ProgramRunSettings settings { CodeSignatureTrust (authority.trustFolder()), {}, std::chrono::hours (24) };
    };

    std::vector<std::string> linesOf (const juce::File& file)
    {
        juce::StringArray lines;
        // An empty argument is still reported as "arg " and so survives the removal of empty lines
        // below.
        lines.addLines (file.loadFileAsString());
        lines.removeEmptyStrings();
        std::vector<std::string> result;
        for (const auto& line : lines)
            result.push_back (line.toStdString());
        return result;
    }
} // namespace

TEST_F (VerifiedProgramRun, ExitCodesAndSignalsBecomeResults)
{
    // Exit 0 stays 0 and any other code gets 9 added: 3 gives 12 and 255 gives 264. A signal first
    // becomes 128 plus its number, as in a shell, so SIGTERM (15) gives 143 and then 152. The
    // offset keeps the program's own codes apart from the run's failures.
    const std::vector<std::pair<const char*, std::int32_t>> cases {
        { "exit 0", 0 },
        { "exit 3", 12 },
        { "exit 255", 264 },
        { "kill -TERM $$", 128 + SIGTERM + 9 },
        { "kill -KILL $$", 128 + SIGKILL + 9 },
    };

    test::LogCapture log (getGeneralLogger());
    for (const auto& [body, expected] : cases)
        EXPECT_EQ (run (script ("program", body)), expected) << body << ::testing::PrintToString (log.texts());
}

TEST_F (VerifiedProgramRun, WhatFailsVerificationNeverRuns)
{
    // Each entry makes its file only when called. The expected result is one more than the failure
    // kind in the log, so an unsigned program gives kind 1 and result 2.
    const std::vector<std::tuple<const char*, std::function<juce::File()>, std::int32_t>> cases {
        { "unsigned", [&] { return script ("unsigned", "exit 0", std::nullopt); }, 2 },
        { "a byte changed after signing",
          [&]
          {
              // The script is signed when it is written, so the byte appended next is not covered
              // by the signature.
              const auto file = script ("changed", "exit 0");
              file.appendText ("#");
              return file;
          },
          3 },
        { "foreign authority", [&] { return script ("foreign", "exit 0", Signer::foreignAuthority); }, 4 },
        { "expired signer", [&] { return script ("expired", "exit 0", Signer::expired); }, 4 },
        { "signer without a name", [&] { return script ("nameless", "exit 0", Signer::noCommonName); }, 5 },
        { "another signer", [&] { return script ("other", "exit 0", Signer::otherName); }, 6 },
        { "a folder",
          [&]
          {
              (temp / "folder").createDirectory();
              return temp / "folder";
          },
          1 },
        { "missing", [&] { return temp / "missing"; }, 1 },
        { "a link to a signed program",
          [&]
          {
              // The signature gets a link beside the program's link, so a missing signature cannot
              // be the reason for the refusal; that would give 2 instead of 1.
              const auto target = script ("linked", "exit 0");
              target.createSymbolicLink (temp / "link", false);
              (temp / "linked.sig").createSymbolicLink (temp / "link.sig", false);
              EXPECT_TRUE ((temp / "link").isSymbolicLink());
              return temp / "link";
          },
          1 },
        { "a signature that is a link",
          [&]
          {
              // The signature's content stays reachable through the link, yet the result must be
              // the same 2 as for a missing signature.
              const auto file = script ("sig-link", "exit 0");
              (temp / "sig-link.sig").moveFileTo (temp / "elsewhere.sig");
              (temp / "elsewhere.sig").createSymbolicLink (temp / "sig-link.sig", false);
              EXPECT_TRUE ((temp / "sig-link.sig").isSymbolicLink());
              return file;
          },
          2 },
    };

    test::LogCapture log (getGeneralLogger());
    for (const auto& [name, make, expected] : cases)
    {
        const auto program = make();
        EXPECT_EQ (run (program), expected) << name;
        EXPECT_TRUE (log.contains ("Execute: verification of " + program.getFullPathName().toStdString()
                                   + " failed (kind " + std::to_string (expected - 1) + ")"))
            << name;
    }
    // Looks over all cases at once: a program that ran in spite of its failing result would have
    // left a marker here.
    EXPECT_EQ (temp.get().getNumberOfChildFiles (juce::File::findFiles, "*.ran"), 0);

    // An empty or relative path ends like a missing file, with 1.
    EXPECT_EQ (runVerifiedProgram ("", {}, settings), 1);
    EXPECT_EQ (runVerifiedProgram ("relative/program", {}, settings), 1);
}

TEST_F (VerifiedProgramRun, TheVerifiedCopyRunsWithItsArgumentsNullStdioNoOtherDescriptorsAndOnlyPath)
{
    // The blank in the folder name would break a run that splits its command line at blanks.
    const auto program = test::copyProgram (juce::File (TOLVIN_HELPER_RUN_PROBE), temp / "Tolvin Vesk/probe");
    authority.signFile (program);
    const auto report = temp / "report.txt";

    // Handed down unless the run closes it: no close-on-exec.
    const int inherited = ::open ("/dev/zero", O_RDONLY);
    // Numbers 0 to 2 are the standard streams, so only a higher one can show that further
    // descriptors are closed.
    ASSERT_GE (inherited, 3);
    ::setenv ("TOLVIN_HELPER_RUN_SECRET", "1", 1);

    // The probe uses the first argument as its report file and does not list it. The blank, the
    // quotes and the empty string would be changed or lost if the arguments passed through a
    // shell.
    const std::vector<std::string> arguments { report.getFullPathName().toStdString(), "/VERYSILENT", "two words",
                                               "say \"hi\"", "" };
    EXPECT_EQ (run (program, arguments), 0);
    ::unsetenv ("TOLVIN_HELPER_RUN_SECRET");
    ::close (inherited);

    // The probe returns 0 only after closing its report without an error, so the result checked
    // above means that the report is complete.
    const auto lines = linesOf (report);
    const std::vector<std::string> expectedStart { "argv0 " + program.getFullPathName().toStdString(),
                                                   "arg /VERYSILENT", "arg two words", "arg say \"hi\"", "arg " };
    // Has to stop the test when lines are missing, as the range built next would reach past the
    // end.
    ASSERT_GE (lines.size(), expectedStart.size());
    EXPECT_EQ (std::vector<std::string> (lines.begin(), lines.begin() + long (expectedStart.size())), expectedStart);

    std::vector<std::string> descriptors, environment;
    std::string exe;
    for (const auto& line : lines)
    {
        if (line.starts_with ("fd "))
            descriptors.push_back (line);
        else if (line.starts_with ("env "))
            environment.push_back (line);
        else if (line.starts_with ("exe "))
            exe = line.substr (4);
    }
    // The probe leaves out its report file and the handle it lists the folder with, so just the
    // three standard streams may remain.
    EXPECT_EQ (descriptors, (std::vector<std::string> { "fd 0 /dev/null", "fd 1 /dev/null", "fd 2 /dev/null" }));
    EXPECT_EQ (environment,
               (std::vector<std::string> { "env PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin" }));

    // What ran is a copy in a private folder, gone once the program ended.
    EXPECT_NE (exe, program.getFullPathName().toStdString());
    EXPECT_THAT (exe, HasSubstr ("/tolvin-vesk-helper-run-"));
    EXPECT_THAT (exe, ::testing::EndsWith ("/probe"));
    EXPECT_FALSE (juce::File (juce::String (exe)).getParentDirectory().exists());
}

TEST_F (VerifiedProgramRun, AProgramReplacedAfterOpeningRunsTheVerifiedBytesOrNothing)
{
    struct Case
    {
        const char* name;
        // Called while the run is paused, after it has opened the program and before it goes on.
        std::function<void (const juce::File& program, const juce::File& replacement)> replace;
        std::int32_t expected;
        // Whether the original must have left its marker, which shows which bytes ran.
        bool originalRuns;
    };
    // A rename puts another file at the path but leaves the opened one as it was, so the original
    // runs and its exit 3 becomes 12. Writing in place alters the opened file itself, so its
    // signature no longer fits, the result is 3 and nothing runs.
    const std::vector<Case> cases {
        { "renamed over",
          [] (const juce::File& program, const juce::File& replacement) { replacement.moveFileTo (program); }, 12,
          true },
        { "written in place",
          [] (const juce::File& program, const juce::File& replacement)
          {
              juce::FileOutputStream stream (program);
              // JUCE opens an existing file at its end, so the position goes back to 0 and the old
              // content is cut off. The file stays the same one the run has open.
              stream.setPosition (0);
              stream.truncate();
              stream.write (replacement.loadFileAsString().toRawUTF8(), replacement.getSize());
          },
          3, false },
    };

    for (const auto& [name, replace, expected, originalRuns] : cases)
    {
        // A name of its own for each case, so the marker left by the first case cannot count for
        // the second.
        const juce::String programName = juce::String ("original-") + juce::String (name).removeCharacters (" ");
        const auto program = script (programName, "exit 3");
        // Unsigned and ending with 0, so a run of it would show in both the result and its marker.
        const auto replacement = script ("replacement", "exit 0", std::nullopt);
        const auto pause = temp / "pause";
        // An "opened" file left from the case before would end the wait below too early.
        pause.deleteRecursively();
        pause.createDirectory();
        settings.pauseFolder = pause;

        auto result = std::async (std::launch::async, [&] { return run (program); });
        // The order matters: the file is replaced only once the run reports it open, and the run
        // resumes only after that.
        ASSERT_TRUE (appears (pause.getChildFile ("opened"))) << name;
        EXPECT_EQ ((pause.getChildFile ("opened")).loadFileAsString(), program.getFullPathName()) << name;
        replace (program, replacement);
        (pause.getChildFile ("resume")).create();

        // Waits for the run to end, so the markers checked next are final.
        EXPECT_EQ (result.get(), expected) << name;
        EXPECT_EQ (marker (programName).exists(), originalRuns) << name;
        EXPECT_FALSE (marker ("replacement").exists()) << name;
    }
}

TEST_F (VerifiedProgramRun, RunsGoOnAtTheSameTime)
{
    // Each waits for the other to have started: run one after the other, the first would give up with 1.
    const auto first = script ("first", "i=0; while [ ! -e '" + marker ("second").getFullPathName()
                                            + "' ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i+1)); done; [ -e '"
                                            + marker ("second").getFullPathName() + "' ]");
    // Gives up after 400 sleeps of 0.05 s, about 20 s. The closing test makes the exit status 0
    // only if the other marker exists.
    const auto second = script ("second", "i=0; while [ ! -e '" + marker ("first").getFullPathName()
                                              + "' ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i+1)); done; [ -e '"
                                              + marker ("first").getFullPathName() + "' ]");

    // The launch policy forces a thread for each run. Deferred calls would start only in get(),
    // one after the other.
    auto one = std::async (std::launch::async, [&] { return run (first); });
    auto two = std::async (std::launch::async, [&] { return run (second); });
    EXPECT_EQ (one.get(), 0);
    EXPECT_EQ (two.get(), 0);
}

TEST_F (VerifiedProgramRun, AProgramPastTheTimeLimitIsLeftRunning)
{
    const auto pidFile = temp / "pid";
    // exec keeps the process ID, so the number written from $$ also names the sleep that follows.
    const auto program = script ("sleeper", "echo $$ > '" + pidFile.getFullPathName() + "'; exec sleep 60");
    settings.timeLimit = std::chrono::milliseconds (300);

    test::LogCapture log (getGeneralLogger());
    EXPECT_EQ (run (program), 8);
    EXPECT_TRUE (log.contains ("still runs after 300 ms"));

    // The run may give up before the shell has written its ID, so the file is waited for.
    ASSERT_TRUE (appears (pidFile));
    const auto pid = static_cast<pid_t> (pidFile.loadFileAsString().trim().getIntValue());
    // Text without a number reads as 0, and kill with 0 would signal the test's own process group.
    ASSERT_GT (pid, 0);
    // Signal 0 delivers nothing and only asks whether the process exists.
    EXPECT_EQ (::kill (pid, 0), 0) << "the program was stopped";
    ::kill (pid, SIGKILL);
    ::waitpid (pid, nullptr, 0);
}
} // namespace tolvin
