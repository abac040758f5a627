#include "tests/app/helper_client_fixture.h"

#include "app/helper_caller_id.h"
#include "foundation/logging.h"

#include <csignal>
#include <cstdlib>

namespace tolvin::test
{
namespace
{
    // A file that does not exist gives no lines, so a helper or pkexec that was never run reads as
    // an empty list.
    std::vector<std::string> linesOf (const juce::File& file)
    {
        juce::StringArray lines;
        file.readLines (lines);
        lines.removeEmptyStrings();
        std::vector<std::string> result;
        for (const auto& line : lines)
            result.push_back (line.toStdString());
        return result;
    }

    std::string currentPath()
    {
        const char* value = std::getenv ("PATH");
        return value != nullptr ? value : "/usr/bin:/bin";
    }
} // namespace

const TestSigningAuthority& HelperClientTest::authority()
{
    // Built on first use and then shared, so the keys and certificates are not made again for each
    // test.
    static const TestSigningAuthority signing;
    return signing;
}

// The folder is declared first in the class, so its path is ready for the members that follow, and
// it outlives the variables that point into it. The old PATH is kept behind the fake folder
// because the pkexec script itself needs cat.
HelperClientTest::HelperClientTest()
    : helperFile (folder / "bin/tolvin-vesk-helper"), log (getGeneralLogger()),
      runtimeFolder ("XDG_RUNTIME_DIR", (folder / "run").getFullPathName().toStdString()),
      helperLogFile ("TOLVIN_FAKE_HELPER_LOG", (folder / "helper.log").getFullPathName().toStdString()),
      commonData ("TOLVIN_COMMON_APP_DATA_DIR", (folder / "common").getFullPathName().toStdString()),
      path ("PATH", (folder / "fakebin").getFullPathName().toStdString() + ":" + currentPath())
{
    (folder / "run").createDirectory();
    helperFile.getParentDirectory().createDirectory();
    juce::File (TOLVIN_FAKE_HELPER).copyFileTo (helperFile);
    helperFile.setExecutePermission (true);
    // Signed after the copy, since the signature covers the file's contents.
    authority().signFile (helperFile);

    (folder / "pkexec-exit").replaceWithText ("126", false, false, "\n");
    // The exit code is read from the file at each call, so a test changes it by rewriting
    // pkexec-exit and leaves the script alone.
    writeScript (folder / "fakebin/pkexec",
                 "echo \"$@\" >> '" + (folder / "pkexec-calls").getFullPathName().toStdString() + "'\nexit $(cat '"
                     + (folder / "pkexec-exit").getFullPathName().toStdString() + "')");
}

HelperClientTest::~HelperClientTest() = default;

std::unique_ptr<HelperClient> HelperClientTest::makeClient (HelperLaunchMode mode) const
{
    // Each client gets its own random caller ID, so tests read it back from the client's settings.
    return std::make_unique<HelperClient> (HelperClientSettings {
        helperFile, CodeSignatureTrust (authority().trustFolder()), mode, makeHelperCallerId ("tester") });
}

void HelperClientTest::useRealHelper() const
{
    juce::File (TOLVIN_REAL_HELPER).copyFileTo (helperFile);
    helperFile.setExecutePermission (true);
    authority().signFile (helperFile);
    authority().writeTrustFolder (folder / "trust");
}

void HelperClientTest::endHelperOf (const HelperClient& client)
{
    // The check matters: kill with 0 would signal this whole process group, and with -1 every
    // process it may reach.
    if (const int pid = client.helperProcessId(); pid > 0)
        ::kill (pid, SIGKILL);
}

std::vector<std::string> HelperClientTest::helperLog() const
{
    return linesOf (folder / "helper.log");
}

int HelperClientTest::helperLogCount (const std::string& word) const
{
    int count = 0;
    // Matches a whole first word, so "execute" counts "execute /opt/first" but would not count
    // "executed".
    for (const auto& line : helperLog())
        count += line == word || line.starts_with (word + " ") ? 1 : 0;
    return count;
}

std::vector<std::string> HelperClientTest::pkexecCalls() const
{
    return linesOf (folder / "pkexec-calls");
}

void HelperClientTest::writeScript (const juce::File& file, const std::string& body)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText ("#!/bin/sh\n" + body + "\n", false, false, "\n");
    file.setExecutePermission (true);
}
} // namespace tolvin::test
