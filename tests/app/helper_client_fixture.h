#pragma once

#include "app/helper_client.h"
#include "tests/support/log_capture.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_certificates.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tolvin::test
{
/** A main program's folder in a temporary folder, with the stand-in helper
    signed in its "bin", the environment the stand-in reads, and a fake pkexec
    first on the PATH that notes its arguments and ends with the exit code in
    <folder>/pkexec-exit. */
class HelperClientTest : public ::testing::Test
{
public:
    /** The authority that signs the layouts' programs, one for all tests. */
    static const TestSigningAuthority& authority();

protected:
    HelperClientTest();
    ~HelperClientTest() override;

    /** A client of the layout's helper, started in that mode. */
    std::unique_ptr<HelperClient> makeClient (HelperLaunchMode mode = HelperLaunchMode::direct) const;

    /** Puts the real helper, signed, in the stand-in's place, with the trust
        folder it reads beside the main program's folder. */
    void useRealHelper() const;

    /** Ends the client's helper, when one was started, for a test whose helper
        serves nobody and so would not end by itself. */
    static void endHelperOf (const HelperClient& client);

    /** The lines the stand-in helper noted, in order ("start ID", "ping", "execute PATH ARGS", "shutdown"). */
    std::vector<std::string> helperLog() const;
    /** How many noted lines begin with the word. */
    int helperLogCount (const std::string& word) const;

    /** Makes an executable script at the path from the lines given. */
    static void writeScript (const juce::File& file, const std::string& body);

    /** The lines that pkexec was called with. */
    std::vector<std::string> pkexecCalls() const;

    TempFolder folder;
    const juce::File helperFile;
    LogCapture log;

private:
    ScopedEnvironmentVariable runtimeFolder;
    ScopedEnvironmentVariable helperLogFile;
    ScopedEnvironmentVariable commonData;
    ScopedEnvironmentVariable path;
};
} // namespace tolvin::test
