/*
 * Runs a separate probe program for each fault and judges it from outside, by its wait status, the
 * report it leaves and its log. The tests pass folders and a fault name as arguments and wait for
 * the probe to end, so its files are complete when they are read. Small helpers turn the report
 * folder, the log and the time in a report's name into values that can be compared. Besides the
 * table of faults, a second installation and a folder that cannot be created are covered.
 */
#include "foundation/build_info.h"

#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <csignal>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

// POSIX leaves this declaration to the program. Passing it on gives the probe the environment of
// the test process.
extern char** environ;

// The crash handler changes how the whole process dies, so it is exercised in
// a program of its own (tools/crash_probe) that installs it and then crashes.
namespace
{
using tolvin::test::TempFolder;

// Has to match the name the probe installs its handler under, since report names begin with it.
constexpr const char* probeName = "app.tolvin.CrashProbe";
constexpr const char* probeVersion = tolvin::build::version;

// Runs the probe to its end; returns its wait status.
int runProbe (const std::vector<std::string>& arguments)
{
    std::vector<std::string> all { TOLVIN_CRASH_PROBE };
    all.insert (all.end(), arguments.begin(), arguments.end());
    // Holds pointers into the strings of the vector above, which must not grow from here on:
    // moving its strings could leave these pointers dangling.
    std::vector<char*> argv;
    for (auto& argument : all)
        argv.push_back (argument.data());
    // posix_spawn finds the end of the arguments by this null pointer.
    argv.push_back (nullptr);

    pid_t pid = 0;
    // The path is used as it stands, without a search through PATH. On failure the -1 does not
    // read as death by a signal, so the callers' WIFSIGNALED check fails.
    if (::posix_spawn (&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;

    int status = 0;
    ::waitpid (pid, &status, 0);
    return status;
}

std::string pathOf (const juce::File& file)
{
    return file.getFullPathName().toStdString();
}

juce::Array<juce::File> reportsIn (const juce::File& folder)
{
    // Looks in this folder only. The pattern passes over log.log, which can lie beside the
    // reports.
    return folder.findChildFiles (juce::File::findFiles, false, "*.txt");
}

juce::StringArray logMessages (const juce::File& logFolder)
{
    // Lines read "[date time] [logger] [level] message"; only the message is compared.
    juce::StringArray lines;
    logFolder.getChildFile ("log.log").readLines (lines);
    lines.removeEmptyStrings();
    juce::StringArray messages;
    // Cuts twice: "[time] [general] [info] Crash detected" becomes "info] Crash detected", then
    // "Crash detected". A line without the marker becomes an empty string and so still shows up in
    // the comparison.
    for (const auto& line : lines)
        messages.add (
            line.fromFirstOccurrenceOf ("] [general] [", false, false).fromFirstOccurrenceOf ("] ", false, false));
    return messages;
}

juce::Time localTimeInName (const juce::String& fileName)
{
    // Anchored at the end of the name, because the build's own timestamp stands earlier in it.
    static const std::regex stamp (R"(_(\d{4})-(\d{2})-(\d{2})-(\d{2})\.(\d{2})\.(\d{2})\.txt$)");
    std::smatch match;
    const auto name = fileName.toStdString();
    // The default time is zero milliseconds, which fails the caller's lower bound.
    if (! std::regex_search (name, match, stamp))
        return {};
    const auto part = [&] (int i) { return std::stoi (match[i].str()); };
    // juce::Time counts months from 0, so 03 in the name is passed as 2. The final true reads the
    // parts as local time.
    return juce::Time (part (1), part (2) - 1, part (3), part (4), part (5), part (6), 0, true);
}

// One way to crash: the word given to the probe, the signal that must end it and the name the
// report must print for it.
struct FaultCase
{
    const char* fault;
    int signalNumber;
    const char* signalName;
};

// GoogleTest finds this by argument type and prints the fault's word instead of the raw bytes of
// the struct.
void PrintTo (const FaultCase& faultCase, std::ostream* out)
{
    *out << faultCase.fault;
}

class CrashReport : public ::testing::TestWithParam<FaultCase>
{
};

TEST_P (CrashReport, IsWrittenUnderTheInstallNameAndTheProcessStillDiesOfItsSignal)
{
    TempFolder temp;
    const auto& [fault, signalNumber, signalName] = GetParam();
    const auto folder = temp / "logs/app.tolvin.CrashProbe";

    const auto before = juce::Time::getCurrentTime();
    // The first argument is the folder the log goes to and the second the one for reports; here
    // they are the same.
    const int status = runProbe ({ pathOf (folder), pathOf (folder), fault });
    const auto after = juce::Time::getCurrentTime();

    // A handler that wrote its report and then exited normally would fail here.
    ASSERT_TRUE (WIFSIGNALED (status)) << "status " << status;
    EXPECT_EQ (WTERMSIG (status), signalNumber);

    const auto reports = reportsIn (folder);
    ASSERT_EQ (reports.size(), 1);
    const auto report = reports.getFirst();
    const auto expectedStart = juce::String (probeName) + "_v" + probeVersion + "_" + tolvin::build::commitId + "-"
                               + tolvin::build::timestamp + "_";
    EXPECT_TRUE (report.getFileName().startsWith (expectedStart)) << report.getFileName();

    // The name holds the local time of installation, to the second.
    const auto named = localTimeInName (report.getFileName());
    // Whole seconds lose up to 999 ms: a start at 10.7 s may be named 10. The lower bound allows
    // for that, while rounding down cannot pass the upper one.
    EXPECT_GE (named.toMilliseconds(), before.toMilliseconds() - 1000) << report.getFileName();
    EXPECT_LE (named.toMilliseconds(), after.toMilliseconds()) << report.getFileName();

    const auto content = report.loadFileAsString();
    EXPECT_TRUE (content.contains ("Signal: " + juce::String (signalNumber) + " (" + signalName + ")")) << content;
    EXPECT_TRUE (content.contains ("Address: 0x")) << content;
    // The slash demands that the first frame directly below the heading starts with an absolute
    // path.
    EXPECT_TRUE (content.contains ("Backtrace:\n/")) << content;

    const auto reportPath = report.getFullPathName();
    juce::StringArray expectedMessages;
    expectedMessages.addArray ({ "Crash handler installed to " + reportPath, juce::String ("Crash detected"),
                                 "Writing minidump file to " + reportPath,
                                 juce::String ("Writing minidump succeeded") });
    // The whole list is compared in order, so a handler entered twice would fail through its
    // repeated lines.
    EXPECT_EQ (logMessages (folder), expectedMessages);
}

// An overflowing stack has no room left for a handler, which then needs an alternate signal stack.
// POSIX sets that per thread, hence separate rows for the overflow on a thread and on a pool.
INSTANTIATE_TEST_SUITE_P (
    Faults, CrashReport,
    ::testing::Values (FaultCase { "segv", SIGSEGV, "SIGSEGV" }, FaultCase { "bus", SIGBUS, "SIGBUS" },
                       FaultCase { "fpe", SIGFPE, "SIGFPE" }, FaultCase { "ill", SIGILL, "SIGILL" },
                       FaultCase { "abort", SIGABRT, "SIGABRT" }, FaultCase { "stack-overflow", SIGSEGV, "SIGSEGV" },
                       FaultCase { "segv-thread", SIGSEGV, "SIGSEGV" },
                       FaultCase { "stack-overflow-thread", SIGSEGV, "SIGSEGV" },
                       FaultCase { "stack-overflow-pool", SIGSEGV, "SIGSEGV" }),
    [] (const auto& info)
    {
        auto name = std::string (info.param.fault);
        // Test names may not contain hyphens, so "stack-overflow-pool" becomes
        // "stack_overflow_pool".
        std::replace (name.begin(), name.end(), '-', '_');
        return name;
    });

TEST (CrashHandler, InstallingTwiceKeepsTheFirstReportFile)
{
    TempFolder temp;
    const auto first = temp / "first";
    const auto second = temp / "second";

    // The fourth argument makes the probe install its handler again, into another folder, before
    // it crashes.
    const int status = runProbe ({ pathOf (first), pathOf (first), "segv", pathOf (second) });

    ASSERT_TRUE (WIFSIGNALED (status));
    EXPECT_EQ (reportsIn (first).size(), 1);
    EXPECT_FALSE (second.exists());
    const auto messages = logMessages (first);
    // These are the four messages of a single installation and crash; the second installation adds
    // none.
    EXPECT_EQ (messages.size(), 4) << messages.joinIntoString ("\n");
    EXPECT_TRUE (messages[0].startsWith ("Crash handler installed to " + first.getFullPathName()));
}

TEST (CrashHandler, AFolderThatCannotBeMadeLeavesTheProgramWithoutHandler)
{
    TempFolder temp;
    const auto blocker = temp / "blocker";
    // A directory cannot be created below a regular file, whatever permissions the test runs with.
    ASSERT_TRUE (blocker.replaceWithText ("a file where the folder should go"));
    const auto crashFolder = blocker.getChildFile ("logs");

    const int status = runProbe ({ pathOf (temp.get()), pathOf (crashFolder), "segv" });

    ASSERT_TRUE (WIFSIGNALED (status));
    EXPECT_EQ (WTERMSIG (status), SIGSEGV);
    // Searches subfolders too, so a report written to a fallback place would be found.
    EXPECT_EQ (temp.get().findChildFiles (juce::File::findFiles, true, "*.txt").size(), 0);
    // Compared exactly, including the two spaces before the path, and as the only message.
    EXPECT_EQ (logMessages (temp.get()),
               juce::StringArray ("Failed to create crash handler log folder at  " + crashFolder.getFullPathName()));
}
} // namespace
