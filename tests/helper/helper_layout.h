#pragma once

#include "tests/support/temp_folder.h"
#include "tests/support/test_certificates.h"

#include <juce_core/juce_core.h>

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tolvin::test
{
/** The user the end-to-end programs run as when the tests run as root. */
inline constexpr uid_t nobodyUser = 65534;

/** A file's permission bits and owner, not following a link. */
struct FileStatus
{
    mode_t mode = 0;
    uid_t owner = 0;
    bool operator== (const FileStatus&) const = default;
};

/** The status of the file; a failed check when it cannot be read. */
FileStatus fileStatus (const juce::File& file);
void PrintTo (const FileStatus& status, std::ostream* out);

/** Writes an executable shell script at file that first touches ranMarkerOf (file),
    then runs body; signs it with the signer unless none is given. Returns file. */
juce::File writeScript (const juce::File& file, const juce::String& body, const TestSigningAuthority& authority,
                        std::optional<TestSigningAuthority::Signer> signer = TestSigningAuthority::Signer::expected);
/** The file a script of writeScript touches when it runs: its path with ".ran" appended. */
juce::File ranMarkerOf (const juce::File& script);

/** A program started with pipes on its standard input and output, with exactly
    the environment given, as the given user. Killed and reaped when the object
    goes unless it has ended before. */
class LaunchedProgram
{
public:
    /** Throws std::runtime_error when the program cannot be started. */
    LaunchedProgram (const juce::File& program, const std::vector<std::string>& arguments,
                     const std::vector<std::string>& environment, uid_t user, gid_t group);
    ~LaunchedProgram();

    pid_t processId() const noexcept { return child; }

    /** Writes the line and a line feed to the program's standard input. */
    void writeLine (const std::string& line);
    /** The next line of its standard output, without the line feed; empty when
        none came within 30 s or the output ended. */
    std::string readLine();
    /** Asks and reads the answer. */
    std::string ask (const std::string& line);

    /** Its exit code (128 + s when ended by signal s) once it has ended within
        the limit; nothing while it still runs. */
    std::optional<int> waitForExit (std::chrono::milliseconds limit);

    /** Kills and reaps it. */
    void kill();

private:
    pid_t child = -1;
    int input = -1;
    int output = -1;
    std::string pending;
    JUCE_DECLARE_NON_COPYABLE (LaunchedProgram)
};

/** The product's layout for the real helper in a temporary folder: the helper in
    <root>/bin/, the signed test client in <root>/, the trust folder in
    <root>/trust/, and the folders the helper writes (its runtime folder
    <root>/run, its log under <root>/appdata). The programs run as the test's
    user, or as "nobody" when the test runs as root: the test pause is honoured
    only by an unprivileged helper. */
class HelperLayout
{
public:
    explicit HelperLayout (std::string callerId = "tester_0123456789abcdef");

    /** Starts the helper with the arguments (the caller ID unless told) and the
        layout's environment, where the entries given ("NAME=VALUE") take the place
        of those of the same name. */
    LaunchedProgram startHelper (std::optional<std::vector<std::string>> arguments = std::nullopt,
                                 const std::vector<std::string>& extraEnvironment = {}) const;
    /** Starts a test client on the helper's socket. */
    LaunchedProgram startClient() const;

    /** A shell script in <root>/programs that touches ranMarker (name) and then runs
        body, signed by the expected signer unless told otherwise. */
    juce::File
    script (const juce::String& name, const juce::String& body,
            std::optional<TestSigningAuthority::Signer> signer = TestSigningAuthority::Signer::expected) const;
    juce::File ranMarker (const juce::String& name) const;
    /** A folder below the root that the programs' user may write. */
    juce::File writableFolder (const juce::String& name) const;

    /** What the helper has logged so far. */
    juce::String log() const;

    const juce::File& getRoot() const noexcept { return temp.get(); }
    const juce::File& getRuntimeFolder() const noexcept { return runtime; }
    const std::string& getCallerId() const noexcept { return callerId; }
    const std::string& getSocketPath() const noexcept { return socketPath; }
    const TestSigningAuthority& getAuthority() const noexcept { return authority; }
    uid_t getUser() const noexcept { return user; }

private:
    /** Gives the file to the programs' user, when the test runs as root. */
    void handOver (const juce::File& file) const;
    std::vector<std::string> environment() const;

    TempFolder temp;
    TestSigningAuthority authority;
    std::string callerId;
    uid_t user;
    gid_t group;
    juce::File runtime, appData, helper, client;
    std::string socketPath;
};
} // namespace tolvin::test
