/*
 * Checks the process-wide loggers from outside: what reaches the log file, the console and extra
 * sinks, at which level, in which order and on which thread. A scenario sets up logging with a
 * file in a temporary folder, logs some lines, then parses the written text back into LogLine
 * values and compares them with the expected list. Standard output is redirected to a file or a
 * pseudo-terminal before the set-up, so that the console side can be read too. The last two tests
 * cover the text form of the platform names and need no logging.
 */
#include "foundation/logging.h"
#include "foundation/platform_cpu_info.h"
#include "tests/support/log_capture.h"
#include "tests/support/message_thread.h"
#include "tests/support/process_scenario.h"
#include "tests/support/temp_folder.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

// Each set-up scenario runs in a child process of its own, since the loggers
// are process-wide and set up once.
namespace
{
using namespace std::chrono_literals;
using tolvin::test::expectScenarioPasses;
using tolvin::test::ScenarioChecks;
using tolvin::test::TempFolder;
using Sinks = std::vector<spdlog::sink_ptr>;

/** One written line, split at the parts of its pattern. */
struct LogLine
{
    std::string logger;
    std::string level;
    std::string text;

    // Lets whole lists of lines be compared with ==, member by member, so a line under the wrong
    // logger or level counts as different.
    bool operator== (const LogLine&) const = default;
};

// GoogleTest finds this by argument-dependent lookup when it prints a LogLine, so it has to stay
// in the namespace of that type.
void PrintTo (const LogLine& line, std::ostream* out)
{
    *out << "[" << line.logger << "|" << line.level << "] " << line.text;
}

using LogLines = std::vector<LogLine>;

using LineSplitter = std::optional<LogLine> (*) (std::string_view);

/** Splits a line in spdlog's default pattern: "[date time.ms] [logger] [level] text". */
std::optional<LogLine> splitDefaultPattern (std::string_view line)
{
    // '0' stands for a digit.
    constexpr std::string_view timeShape = "[0000-00-00 00:00:00.000] [";
    // A shorter line cannot match, and the comparison below relies on this check to stay inside
    // the line.
    if (line.size() < timeShape.size())
        return std::nullopt;
    // Only the form of the time is compared, never its value. The cast is needed because
    // std::isdigit is undefined for negative values, which char can have for bytes outside ASCII.
    for (std::size_t i = 0; i < timeShape.size(); ++i)
        if (timeShape[i] == '0' ? ! std::isdigit (static_cast<unsigned char> (line[i])) : line[i] != timeShape[i])
            return std::nullopt;

    // What is left starts at the logger name. For "general] [info] text" loggerEnd is 7, the level
    // starts at 7 + 3 = 10 and levelEnd is 14, so the level has 14 - 7 - 3 = 4 characters and the
    // text starts at 16. The first match ends the search, so the text itself may hold brackets.
    line.remove_prefix (timeShape.size());
    const auto loggerEnd = line.find ("] [");
    if (loggerEnd == std::string_view::npos)
        return std::nullopt;
    const auto levelEnd = line.find ("] ", loggerEnd + 3);
    if (levelEnd == std::string_view::npos)
        return std::nullopt;
    return LogLine { std::string (line.substr (0, loggerEnd)),
                     std::string (line.substr (loggerEnd + 3, levelEnd - loggerEnd - 3)),
                     std::string (line.substr (levelEnd + 2)) };
}

/** Splits a line in the console pattern the tests set: "logger|level|text". */
std::optional<LogLine> splitConsolePattern (std::string_view line)
{
    const auto loggerEnd = line.find ('|');
    // A missing first bar is passed on as npos, since npos + 1 would wrap round to 0 and search
    // from the start again. For "lua|info|a|b" the bars are found at 3 and 8, and the text keeps
    // its own bar: "a|b".
    const auto levelEnd = loggerEnd == std::string_view::npos ? loggerEnd : line.find ('|', loggerEnd + 1);
    if (levelEnd == std::string_view::npos)
        return std::nullopt;
    return LogLine { std::string (line.substr (0, loggerEnd)),
                     std::string (line.substr (loggerEnd + 1, levelEnd - loggerEnd - 1)),
                     std::string (line.substr (levelEnd + 1)) };
}

/** The lines of a text, each split by the pattern; a line that does not match
    keeps its whole text with "?" for logger and level. */
LogLines parseLines (std::string_view text, LineSplitter split = splitDefaultPattern)
{
    LogLines lines;
    while (! text.empty())
    {
        // The minimum turns "no line end found" into the end of the text, so a last line without
        // one is kept. "a\nb" gives two lines, and "a\n" gives one with no empty line after it,
        // while an empty line in the middle is kept and shows up with "?".
        const auto end = std::min (text.find ('\n'), text.size());
        const auto line = text.substr (0, end);
        lines.push_back (split (line).value_or (LogLine { "?", "?", std::string (line) }));
        text.remove_prefix (std::min (end + 1, text.size()));
    }
    return lines;
}

std::string contentOf (const juce::File& file)
{
    return file.loadFileAsString().toStdString();
}

/** Flushes the shared sinks and reads the log file's lines. */
LogLines logLinesOf (const juce::File& logFile)
{
    tolvin::getGeneralLogger().flush();
    return parseLines (contentOf (logFile));
}

void checkLineEnds (ScenarioChecks& checks, const std::string& text, std::string_view where)
{
    // An empty text passes, and it is tested first because back() must not be called on an empty
    // string.
    checks.check (text.empty() || text.back() == '\n', std::string (where) + ": last line has no line end");
    checks.check (text.find ('\r') == std::string::npos, std::string (where) + ": holds a carriage return");
}

std::shared_ptr<spdlog::sinks::sink> setUpQuietLogging (const juce::File& logFile)
{
    // The set-up that most file checks build on: lines from debug upwards go to the file, and
    // nothing goes to standard output.
    return tolvin::initialiseLogging (logFile, tolvin::logDebug, false, {});
}

/** Sends standard output to a file from now on; the child process never takes it back. */
class StdoutToFile
{
public:
    explicit StdoutToFile (juce::File target) : file (std::move (target))
    {
        // Text still in the buffer belongs to the old output and would otherwise end up in the
        // file.
        std::fflush (stdout);
        // Redirects the descriptor itself, so output is caught however it is written. The copy
        // made by dup2 stays open after the original descriptor is closed.
        const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2 (fd, STDOUT_FILENO);
        ::close (fd);
    }

    std::string text() const
    {
        // Standard output is normally written in large blocks once it goes to a file, so without
        // this flush the file could lack the latest lines.
        std::fflush (stdout);
        return contentOf (file);
    }

private:
    juce::File file;
};

/** Makes standard output a pseudo-terminal whose other end the test reads. */
class StdoutToTerminal
{
public:
    StdoutToTerminal()
    {
        // spdlog colours only terminals whose TERM it knows.
        ::setenv ("TERM", "xterm", 1);
        // The order is fixed: access has to be granted and the terminal unlocked before its other
        // end can be opened. O_NOCTTY keeps it from becoming the controlling terminal of the
        // process. Each failure returns before standard output is touched, which leaves opened
        // false.
        controller = ::posix_openpt (O_RDWR | O_NOCTTY);
        if (controller < 0 || ::grantpt (controller) != 0 || ::unlockpt (controller) != 0)
            return;
        const int terminal = ::open (::ptsname (controller), O_RDWR | O_NOCTTY);
        if (terminal < 0)
            return;
        // Flushed before the switch, so that earlier output does not turn up among the lines read
        // from the terminal.
        std::fflush (stdout);
        opened = ::dup2 (terminal, STDOUT_FILENO) >= 0;
        ::close (terminal);
    }

    ~StdoutToTerminal()
    {
        if (controller >= 0)
            ::close (controller);
    }

    /** False when the system gave no pseudo-terminal; standard output is then unchanged. */
    bool isOpen() const noexcept { return opened; }

    /** What reached the terminal, once it holds the given number of lines or the time-out passed. */
    std::string readLines (std::size_t lineCount)
    {
        std::string text;
        if (! opened)
            return text;
        std::fflush (stdout);
        // The time limit turns missing lines into a failed comparison and not into a test that
        // hangs.
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (static_cast<std::size_t> (std::count (text.begin(), text.end(), '\n')) < lineCount
               && std::chrono::steady_clock::now() < deadline)
        {
            pollfd request { controller, POLLIN, 0 };
            // Waits 100 ms at most, so that the deadline is looked at again even if nothing
            // arrives. A time-out and an interrupted call are both simply tried again.
            if (::poll (&request, 1, 100) <= 0)
                continue;
            char buffer[4096];
            // One read may return part of a line or several lines, which is why the loop counts
            // the line ends collected so far and not the reads.
            const auto got = ::read (controller, buffer, sizeof (buffer));
            if (got > 0)
                text.append (buffer, static_cast<std::size_t> (got));
        }
        return text;
    }

    JUCE_DECLARE_NON_COPYABLE (StdoutToTerminal)

private:
    // -1 means that no descriptor is held, and the destructor then closes nothing.
    int controller = -1;
    bool opened = false;
};

/** The text without carriage returns and without the colour sequences ("ESC [ digits ; m"). */
std::string withoutColoursAndCarriageReturns (std::string_view text)
{
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        // Moves to the closing 'm', which the loop's own step then passes: "ESC[32minfo" becomes
        // "info". A sequence that is cut off before its 'm' drops the rest of the text.
        if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[')
            i = std::min (text.find ('m', i), text.size());
        else if (text[i] != '\r')
            plain.push_back (text[i]);
    }
    return plain;
}

enum class Stdout
{
    file,
    terminal
};

TEST (Logging, LevelsSinksAndConsoleOfEachMode)
{
    const struct
    {
        const char* mode;
        bool verbose;
        // An empty pattern leaves the console with the default one, the same as in the log file.
        const char* consolePattern;
        Stdout stdoutKind;
    } cases[] = {
        { "quiet", false, "", Stdout::file },
        { "verbose with a console pattern", true, "%n|%l|%v", Stdout::file },
        { "verbose on a terminal", true, "", Stdout::terminal },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode);
        expectScenarioPasses (
            [&c] (ScenarioChecks& checks)
            {
                auto& general = tolvin::getGeneralLogger();
                auto& cloud = tolvin::getCloudLogger();
                auto& lua = tolvin::getLuaLogger();
                auto& contentPack = tolvin::contentPackLogger();

                // The loggers can be used before the set-up but have nowhere to write, and they
                // are not found by name through spdlog.
                for (auto* logger : { &general, &cloud, &lua, &contentPack })
                {
                    checks.check (logger->sinks().empty(), logger->name() + " has sinks before the set-up");
                    checks.check (spdlog::get (logger->name()) == nullptr, logger->name() + " is in spdlog's registry");
                }
                // These lines must vanish: none of the lists compared below contains them, so an
                // early line that was kept and written later would fail the test.
                general.error ("early general");
                cloud.error ("early cloud");
                tolvin::logLua (tolvin::logErr, "early lua");
                contentPack.error ("early contentpack");

                TempFolder folder;
                const auto logFile = folder / "logs/log.log";
                logFile.create();
                constexpr std::string_view earlierRun = "previous run\n";
                // The line end is given explicitly because JUCE writes "\r\n" by default, and
                // checkLineEnds would report the carriage return as an error of the log.
                logFile.replaceWithText (juce::String (earlierRun.data()), false, false, "\n");
                // Reads the file without flushing first, so that the test sees only what the
                // loggers flushed by themselves. Cutting off the earlier run is limited to the
                // size of the text, as substr throws when it starts beyond the end.
                const auto linesAfterEarlierRun = [&logFile, &checks, earlierRun]
                {
                    const auto text = contentOf (logFile);
                    checks.check (text.starts_with (earlierRun), "the existing log was not appended to");
                    checkLineEnds (checks, text, "log file");
                    return parseLines (std::string_view (text).substr (std::min (earlierRun.size(), text.size())));
                };

                // Standard output has to be redirected before the set-up, because spdlog decides
                // on colours when the console sink is created.
                std::unique_ptr<StdoutToFile> stdoutFile;
                std::unique_ptr<StdoutToTerminal> stdoutTerminal;
                if (c.stdoutKind == Stdout::file)
                    stdoutFile = std::make_unique<StdoutToFile> (folder / "stdout.txt");
                else
                {
                    stdoutTerminal = std::make_unique<StdoutToTerminal>();
                    checks.check (stdoutTerminal->isOpen(), "no pseudo-terminal for standard output");
                }

                const auto filter = tolvin::initialiseLogging (logFile, c.verbose ? tolvin::logTrace : tolvin::logDebug,
                                                               c.verbose, c.consolePattern);

                checks.check (filter != nullptr, "no duplicate filter returned");
                checks.check (general.sinks() == Sinks { filter }, "general does not write to the filter alone");
                checks.check (cloud.sinks() == Sinks { filter }, "cloud does not write to the filter alone");
                checks.check (lua.sinks() == Sinks { filter }, "lua does not write to the filter alone");
                // This logger takes part in verbose mode only, and then with a sink other than the
                // shared filter, so its lines show on the console but must never appear in the
                // file.
                checks.expectEqual (contentPack.sinks().size(), c.verbose ? 1u : 0u, "contentpack sinks");
                const auto mainLevel = c.verbose ? spdlog::level::trace : spdlog::level::debug;
                checks.expectEqual (general.level(), mainLevel, "general level");
                checks.expectEqual (cloud.level(), mainLevel, "cloud level");
                checks.expectEqual (general.flush_level(), spdlog::level::err, "general flush level");
                checks.expectEqual (cloud.flush_level(), spdlog::level::err, "cloud flush level");
                // Stays at info even in verbose mode, unlike general and cloud, and sets off no
                // flush of its own.
                checks.expectEqual (lua.level(), spdlog::level::info, "lua level");
                checks.expectEqual (lua.flush_level(), spdlog::level::off, "lua flush level");
                checks.expectEqual (contentPack.level(), spdlog::level::info, "contentpack level");

                // Each text is used once, so that the duplicate filter shared by three of the
                // loggers drops none of them.
                general.trace ("general trace");
                general.debug ("general debug");
                cloud.trace ("cloud trace");
                cloud.debug ("cloud debug");
                // This line and the next are below the lua level in every mode, so they are
                // missing from the expected lists.
                tolvin::logLua (tolvin::logTrace, "lua trace");
                tolvin::logLua (tolvin::logDebug, "lua debug");
                tolvin::logLua (tolvin::logInfo, "lua info");
                contentPack.info ("contentpack info");
                general.error ("general error");

                LogLines toFileUpToError;
                if (c.verbose)
                    toFileUpToError.push_back ({ "general", "trace", "general trace" });
                toFileUpToError.push_back ({ "general", "debug", "general debug" });
                if (c.verbose)
                    toFileUpToError.push_back ({ "cloud", "trace", "cloud trace" });
                toFileUpToError.push_back ({ "cloud", "debug", "cloud debug" });
                toFileUpToError.push_back ({ "lua", "info", "lua info" });
                toFileUpToError.push_back ({ "general", "error", "general error" });

                // An error on "general" flushes the file with the lines of all loggers before it.
                checks.expectEqual (linesAfterEarlierRun(), toFileUpToError,
                                    "file after an error on general, unflushed");

                // An info line does not flush, so it reaches the file only through the error on
                // cloud that follows. This shows that cloud flushes on errors as general does.
                general.info ("general info");
                cloud.error ("cloud error");
                auto toFile = toFileUpToError;
                toFile.push_back ({ "general", "info", "general info" });
                toFile.push_back ({ "cloud", "error", "cloud error" });

                checks.expectEqual (linesAfterEarlierRun(), toFile, "file after an error on cloud, unflushed");

                // The console shows the file's lines plus the content pack line, which was logged
                // just before "general error". In verbose mode toFileUpToError has 6 entries with
                // that error at index 5, so the line goes in at 6 - 1 = 5.
                auto toConsole = toFile;
                toConsole.insert (toConsole.begin() + static_cast<std::ptrdiff_t> (toFileUpToError.size() - 1),
                                  { "contentpack", "info", "contentpack info" });

                if (! c.verbose)
                {
                    checks.expectEqual (stdoutFile->text(), std::string(), "standard output without --verbose");
                }
                else if (stdoutFile != nullptr)
                {
                    const auto consoleText = stdoutFile->text();
                    checks.check (consoleText.find ('\x1b') == std::string::npos, "colours on a plain file");
                    checkLineEnds (checks, consoleText, "standard output");
                    checks.expectEqual (parseLines (consoleText, splitConsolePattern), toConsole,
                                        "standard output in the console pattern");
                }
                else
                {
                    // In verbose mode 8 file lines and 1 content pack line make 9, and reading
                    // stops as soon as that many have arrived.
                    const auto terminalText = stdoutTerminal->readLines (toConsole.size());
                    checks.check (terminalText.find ("\x1b[") != std::string::npos, "no colours on a terminal");
                    // The terminal turns each "\n" into "\r\n", so the carriage returns are
                    // removed along with the colours before the lines are split.
                    checks.expectEqual (parseLines (withoutColoursAndCarriageReturns (terminalText)), toConsole,
                                        "terminal in the default pattern");
                }
            });
    }
}

TEST (Logging, DuplicateFilterIsSharedByGeneralCloudAndLua)
{
    expectScenarioPasses (
        [] (ScenarioChecks& checks)
        {
            TempFolder folder;
            const auto logFile = folder / "log.log";
            setUpQuietLogging (logFile);
            auto& general = tolvin::getGeneralLogger();
            auto& cloud = tolvin::getCloudLogger();

            // Only the text is compared: another logger or level is still a repeat.
            general.info ("repeated text");
            tolvin::logLua (tolvin::logWarn, "repeated text");
            // The first different line makes the filter write its notice ahead of it. One line was
            // dropped, so the notice says 1; it comes out at info and under cloud, the logger of
            // the new line, although the dropped line was a lua warning.
            cloud.info ("first different");

            // The first of these is written, the second and the error on general are dropped, and
            // the notice counts 2. So even an error is lost when its text repeats the line before
            // it.
            cloud.debug ("twice more");
            cloud.debug ("twice more");
            general.error ("twice more");
            tolvin::logLua (tolvin::logInfo, "second different");

            // The reference is the last line let through, not any earlier one.
            general.info ("alpha");
            // Because of this line the second "alpha" is not a repeat, and all three are written
            // without a notice.
            general.info ("beta");
            general.info ("alpha");
            // A line the logger's level drops never reaches the filter, so it is not counted.
            tolvin::logLua (tolvin::logDebug, "alpha");
            general.info ("gamma");

            checks.expectEqual (logLinesOf (logFile),
                                LogLines {
                                    { "general", "info", "repeated text" },
                                    { "cloud", "info", "Skipped 1 duplicate messages.." },
                                    { "cloud", "info", "first different" },
                                    { "cloud", "debug", "twice more" },
                                    { "lua", "info", "Skipped 2 duplicate messages.." },
                                    { "lua", "info", "second different" },
                                    { "general", "info", "alpha" },
                                    { "general", "info", "beta" },
                                    { "general", "info", "alpha" },
                                    { "general", "info", "gamma" },
                                },
                                "lines through the duplicate filter");
        });
}

TEST (Logging, HelpersFormatArgumentsAndLogOnTheirLogger)
{
    expectScenarioPasses (
        [] (ScenarioChecks& checks)
        {
            using tolvin::LoggerId;
            TempFolder folder;
            const auto logFile = folder / "log.log";
            setUpQuietLogging (logFile);

            // Text outside ASCII shows that a juce::String argument reaches the log as UTF-8.
            const juce::String umlauts (juce::CharPointer_UTF8 ("Gr\u00fc\u00dfe"));
            // The cases run one after another through the same duplicate filter, so each text has
            // to differ from the one before it; the prefixes such as "w1" and "e2" see to that.
            const struct
            {
                std::function<void()> log;
                LogLine expected;
            } cases[] = {
                { [] { tolvin::luaWarning ("w1 {}", juce::String ("a")); }, { "lua", "warning", "w1 a" } },
                { [] { tolvin::luaWarning ("w2 {} {}", juce::String ("a"), juce::String ("b")); },
                  { "lua", "warning", "w2 a b" } },
                { [&] { tolvin::luaError ("e1 {}", umlauts); }, { "lua", "error", "e1 Gr\u00fc\u00dfe" } },
                { [] { tolvin::luaError ("e2 {} {}", juce::String ("a"), juce::String ("b")); },
                  { "lua", "error", "e2 a b" } },
                { [] { tolvin::luaError ("e3 {} {} {}", juce::String ("a"), juce::String ("b"), juce::String ("c")); },
                  { "lua", "error", "e3 a b c" } },
                { [] { tolvin::luaError ("e4 {}", std::string ("std")); }, { "lua", "error", "e4 std" } },
                { [] { tolvin::luaError ("e5 {} {}", juce::String ("juce"), std::string ("std")); },
                  { "lua", "error", "e5 juce std" } },
                { [] { tolvin::log (LoggerId::general, tolvin::logInfo, "l1 {}", juce::String ("juce")); },
                  { "general", "info", "l1 juce" } },
                { [] { tolvin::log (LoggerId::cloud, tolvin::logDebug, "l2 {}", std::string ("std")); },
                  { "cloud", "debug", "l2 std" } },
                { [] { tolvin::log (LoggerId::general, tolvin::logCritical, "l3 {}", "c string"); },
                  { "general", "critical", "l3 c string" } },
                { [] { tolvin::logCloudError ("c1 {}", std::string_view ("view")); }, { "cloud", "error", "c1 view" } },
                { [] { tolvin::logCloudError ("c2 {} {}", std::string_view ("view"), "c string"); },
                  { "cloud", "error", "c2 view c string" } },
                { [] { tolvin::logError ("crash: {}", juce::String ("signal 11")); },
                  { "general", "error", "crash: signal 11" } },
                // Messages logged as given keep their braces.
                { [] { tolvin::logWarning (LoggerId::cloud, "as given {} {:d} {"); },
                  { "cloud", "warning", "as given {} {:d} {" } },
                { [] { tolvin::logWarning (LoggerId::general, "general as given {}"); },
                  { "general", "warning", "general as given {}" } },
                { [] { tolvin::logLua (tolvin::logInfo, "lua as given {}"); }, { "lua", "info", "lua as given {}" } },
            };

            LogLines expected;
            for (const auto& c : cases)
            {
                c.log();
                expected.push_back (c.expected);
            }

            // A literal format that does not fit its arguments fails the build; a text
            // made at run time is checked when it is used.
            const std::function<void()> malformed[] = {
                [] {
                    // fmt::runtime skips the check at build time, so the fault comes up only when
                    // the call formats: two placeholders here with one argument. The other cases
                    // are a brace that is never closed and an integer format for a text.
                    tolvin::log (LoggerId::general, tolvin::logInfo, fmt::runtime ("{} {}"), juce::String ("only one"));
                },
                [] { tolvin::luaError (fmt::runtime ("{"), std::string ("x")); },
                [] { tolvin::logCloudError (fmt::runtime ("{:d}"), std::string_view ("text")); },
            };
            for (const auto& logMalformed : malformed)
            {
                // The exception has to reach the caller. These calls also add nothing to the
                // expected list, so a half-written or substitute line in the file would fail the
                // comparison below.
                try
                {
                    logMalformed();
                    checks.check (false, "a malformed format did not throw");
                }
                catch (const fmt::format_error&)
                {
                }
            }

            checks.expectEqual (logLinesOf (logFile), expected, "lines of the helpers");
        });
}

#if defined(__x86_64__) || defined(__i386__)
/** The processor's texts read straight from CPUID, to hold the Linux form against. */
tolvin::CpuIdentity cpuIdentityFromCpuid()
{
    tolvin::CpuIdentity identity;
    unsigned int registers[4] {};
    // Leaf 0 returns the vendor text in EBX, EDX, ECX, in that order, which is why registers 1, 3
    // and 2 are copied. The thirteenth byte stays zero and ends the string.
    __cpuid (0, registers[0], registers[1], registers[2], registers[3]);
    char vendor[13] {};
    std::memcpy (vendor, &registers[1], 4);
    std::memcpy (vendor + 4, &registers[3], 4);
    std::memcpy (vendor + 8, &registers[2], 4);
    identity.vendor = vendor;

    // The brand text needs the extended leaves up to 0x80000004. Where the processor does not
    // offer them, the brand is left as it was created.
    if (static_cast<unsigned int> (__get_cpuid_max (0x80000000, nullptr)) >= 0x80000004)
    {
        // Three leaves with 16 bytes each give 48 characters, and the last byte stays zero as the
        // end of the string.
        char brand[49] {};
        for (unsigned int leaf = 0; leaf < 3; ++leaf)
        {
            __cpuid (0x80000002 + leaf, registers[0], registers[1], registers[2], registers[3]);
            std::memcpy (brand + 16 * leaf, registers, 16);
        }
        // Processors may pad the brand with spaces, so they are trimmed before the comparison with
        // the banner.
        identity.brand = juce::String (brand).trim().toStdString();
    }
    return identity;
}
#endif

TEST (Logging, StartBannerWritesFourFlushedLines)
{
    expectScenarioPasses (
        [] (ScenarioChecks& checks)
        {
            TempFolder folder;
            // The set-up creates the missing folders of the log file.
            const auto logFile = folder / "Tolvin/logs/app.tolvin.TolvinVesk/log.log";
            setUpQuietLogging (logFile);

            tolvin::logStartBanner ("app.tolvin.TolvinVesk", "1.4.0", "7d2485f3", "20250715T160930");

#if defined(__x86_64__) || defined(__i386__)
            // On x86 the expected texts come from the processor itself, so a wrong reading in the
            // library cannot confirm itself. Elsewhere the library's own reading is all there is
            // to compare with.
            const auto cpu = cpuIdentityFromCpuid();
#else
            const auto cpu = tolvin::readCpuIdentity();
#endif
            const auto os = juce::SystemStats::getOperatingSystemName().toStdString();
            // Reads the file directly and not through logLinesOf, which would flush first and hide
            // a banner that does not flush by itself.
            checks.expectEqual (parseLines (contentOf (logFile)),
                                LogLines {
                                    { "general", "info", "Start: app.tolvin.TolvinVesk v1.4.0 (engine v0.7.6)" },
                                    { "general", "info", "Build: 7d2485f3 [20250715T160930], linux_x64" },
                                    { "general", "info", "OS: " + os },
                                    { "general", "info", "CPU: " + cpu.vendor + ", " + cpu.brand },
                                },
                                "banner lines, unflushed");
            // An empty name would still pass the comparison above, because both sides would be
            // equally empty.
            checks.check (! os.empty(), "the banner names no operating system");
        });
}

TEST (Logging, RotatesAtAMillionBytesKeepingFiveOlderFiles)
{
    expectScenarioPasses (
        [] (ScenarioChecks& checks)
        {
            constexpr juce::int64 maxBytes = 1'000'000;
            constexpr int keptFiles = 5;
            TempFolder folder;
            const auto logFile = folder / "log.log";
            const auto rotated = [&folder] (int index) { return folder / ("log." + juce::String (index) + ".log"); };

            // A file left by an earlier run counts towards the limit.
            const std::string earlier = std::string (999'950, 'x') + "\n";
            logFile.replaceWithText (earlier, false, false, "\n");
            setUpQuietLogging (logFile);
            // The file is still below the limit, so merely opening it must leave it as it is; the
            // rotation comes with the first line that does not fit.
            checks.expectEqual (logFile.getSize(), static_cast<juce::int64> (earlier.size()),
                                "opening the log rotated or truncated it");

            auto& general = tolvin::getGeneralLogger();
            const std::string padding (1000, 'p');
            general.info (fmt::format ("line {:05} {}", 0, padding));
            checks.check (contentOf (rotated (1)) == earlier, "the earlier file was not rotated to log.1.log");
            checks.expectEqual (logLinesOf (logFile).size(), 1u, "lines in log.log after the first rotation");

            // About six more files' worth of lines, each unique so that the filter lets it through.
            constexpr int lastLine = 6'000;
            // At 1,055 bytes a line, 947 lines fill a file, so 6,001 lines need seven files. Only
            // log.log and five older ones may remain, which means that the earlier run and the
            // oldest lines have to be gone.
            for (int line = 1; line <= lastLine; ++line)
                general.info (fmt::format ("line {:05} {}", line, padding));
            general.flush();

            checks.check (! rotated (keptFiles + 1).exists(), "more than five older files kept");
            std::vector<int> lineNumbers;
            // Goes from log.5.log, the oldest, down to log.log, so that the collected line numbers
            // should rise without a break.
            for (int index = keptFiles; index >= 0; --index)
            {
                const auto file = index == 0 ? logFile : rotated (index);
                const auto name = file.getFileName().toStdString();
                checks.check (file.getSize() <= maxBytes, name + " is larger than the limit");
                // A file may stop short of the limit only by less than one line, here 1,055 bytes.
                // The allowance of 2 * 1,000 covers that and still reports a file that was given
                // up much too early.
                if (index > 0)
                    checks.check (file.getSize() > maxBytes - 2 * static_cast<juce::int64> (padding.size()),
                                  name + " was rotated before it was full");
                // The number follows the five characters of "line ", and std::atoi stops at the
                // space before the padding: "00042 ppp" gives 42.
                for (const auto& line : parseLines (contentOf (file)))
                    lineNumbers.push_back (std::atoi (line.text.substr (std::strlen ("line ")).c_str()));
            }

            checks.check (! lineNumbers.empty() && lineNumbers.back() == lastLine, "the newest line is missing");
            // Each number has to be one more than the last. The first one is left open, since the
            // oldest lines were dropped with their file.
            for (std::size_t i = 1; i < lineNumbers.size(); ++i)
                if (lineNumbers[i] != lineNumbers[i - 1] + 1)
                {
                    checks.check (false, "lines are missing or out of order across the rotated files");
                    break;
                }
        });
}

TEST (Logging, LogFileThatCannotBeOpenedLeavesTheConsole)
{
    const struct
    {
        const char* problem;
        // Brings about the problem in the given folder and returns the path that logging is then
        // asked to open.
        std::function<juce::File (const TempFolder&)> prepare;
    } cases[] = {
        { "the log file is a folder",
          [] (const TempFolder& folder)
          {
              (folder / "log.log").createDirectory();
              return folder / "log.log";
          } },
        { "its folder is a file",
          [] (const TempFolder& folder)
          {
              (folder / "blocked").create();
              return folder / "blocked/log.log";
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.problem);
        expectScenarioPasses (
            [&c] (ScenarioChecks& checks)
            {
                TempFolder folder;
                const auto logFile = c.prepare (folder);
                StdoutToFile stdoutFile (folder / "stdout.txt");

                // The pattern "%v" writes the bare text without a time, so the whole output can be
                // compared as one fixed string.
                const auto filter = tolvin::initialiseLogging (logFile, tolvin::logTrace, true, "%v");
                checks.check (filter != nullptr, "no duplicate filter returned");
                tolvin::getGeneralLogger().info ("general goes on");
                tolvin::logLua (tolvin::logInfo, "lua goes on");
                tolvin::getGeneralLogger().flush();

                // The failure text has no line end of its own.
                checks.expectEqual (stdoutFile.text(),
                                    std::string ("Opening log file failed!!!general goes on\nlua goes on\n"),
                                    "standard output");
                // A folder at that path does not count as a file, so the check also holds for the
                // case in which the folder was put there on purpose.
                checks.check (! logFile.existsAsFile(), "a log file appeared");
            });
    }
}

/** What a lua sink saw: the text and whether it arrived on the message thread. */
using Arrival = std::pair<std::string, bool>;

std::vector<Arrival> arrivals (const tolvin::test::LogCapture& capture)
{
    std::vector<Arrival> result;
    for (const auto& line : capture.lines())
        result.emplace_back (line.text, line.onMessageThread);
    return result;
}

TEST (Logging, LuaLinesFromOtherThreadsAreWrittenOnTheMessageThreadInOrder)
{
    expectScenarioPasses (
        [] (ScenarioChecks& checks)
        {
            TempFolder folder;
            const auto logFile = folder / "log.log";
            setUpQuietLogging (logFile);
            // An extra sink on the lua logger that records each line together with the thread it
            // arrived on.
            const tolvin::test::LogCapture capture (tolvin::getLuaLogger());

            constexpr int workerLines = 100;
            std::thread worker (
                []
                {
                    for (int i = 0; i < workerLines; ++i)
                    {
                        // The caller's text is gone once the call returns.
                        auto text = "worker " + std::to_string (i);
                        tolvin::logLua (tolvin::logInfo, text);
                        // The new content has the same length and overwrites the old in place, so
                        // a logger that kept only a view of the text would later write '#'
                        // characters.
                        text.assign (text.size(), '#');
                    }
                    // Below the lua level, so it must appear neither in the capture nor in the
                    // file, even after the detour through the message thread.
                    tolvin::logLua (tolvin::logDebug, "worker debug");
                    tolvin::getGeneralLogger().info ("general from worker");
                });
            // The message loop does not run during this join, so logging from a worker must not
            // wait for the message thread, or both would be stuck here.
            worker.join();

            checks.check (capture.lines().empty(), "lua lines written before the message loop ran");
            // Only lua lines are passed on to the message thread; the general logger writes
            // directly from the worker.
            checks.expectEqual (logLinesOf (logFile), LogLines { { "general", "info", "general from worker" } },
                                "file before the message loop ran");

            // A line logged on the message thread overtakes those still waiting.
            tolvin::logLua (tolvin::logInfo, "direct");
            std::vector<Arrival> expected { { "direct", true } };
            LogLines expectedFile { { "general", "info", "general from worker" }, { "lua", "info", "direct" } };
            for (int i = 0; i < workerLines; ++i)
            {
                expected.push_back ({ "worker " + std::to_string (i), true });
                expectedFile.push_back ({ "lua", "info", "worker " + std::to_string (i) });
            }

            tolvin::test::pumpMessagesUntil ([&] { return capture.lines().size() >= expected.size(); }, 10s);
            // The wait above ends as soon as enough lines are there. Running the loop a little
            // longer gives a surplus or doubled line the chance to arrive and fail the comparison.
            tolvin::test::pumpMessagesFor (50ms);
            checks.expectEqual (arrivals (capture), expected, "lines reaching a lua sink");
            checks.expectEqual (logLinesOf (logFile), expectedFile, "file after the message loop ran");

            // Removing a sink takes every entry of it and keeps the order of the rest.
            const auto first = std::make_shared<spdlog::sinks::null_sink_mt>();
            const auto second = std::make_shared<spdlog::sinks::null_sink_mt>();
            // Remembers the sinks already in place, the filter and the capture among them, which
            // adding and removing must leave alone.
            const auto luaSinksBefore = tolvin::getLuaLogger().sinks();
            tolvin::addLuaLogSink (first);
            tolvin::addLuaLogSink (second);
            tolvin::addLuaLogSink (first);
            auto expectedSinks = luaSinksBefore;
            expectedSinks.insert (expectedSinks.end(), { first, second, first });
            checks.check (tolvin::getLuaLogger().sinks() == expectedSinks, "sinks are not appended in order");
            // One call removes both entries of the sink: after the earlier ones, first, second,
            // first becomes just second.
            tolvin::removeLuaLogSink (first);
            expectedSinks = luaSinksBefore;
            expectedSinks.push_back (second);
            checks.check (tolvin::getLuaLogger().sinks() == expectedSinks, "removing a sink");
        });
}

TEST (PlatformFormatter, WritesTheTargetNameForAnEmptyOrStringFormat)
{
    using tolvin::Platform;
    const struct
    {
        Platform platform;
        const char* name;
    } cases[] = { { Platform::linux_x64, "linux_x64" },
                  { Platform::windows_x64, "windows_x64" },
                  { Platform::macos_x64, "macos_x64" },
                  { Platform::macos_arm64, "macos_arm64" } };

    // The formats vary at run time and so need fmt::runtime. An empty format, an empty specifier
    // and "s" all have to give the same name.
    for (const auto& c : cases)
        for (const auto* formatText : { "{}", "{:}", "{:s}" })
            EXPECT_EQ (fmt::format (fmt::runtime (formatText), c.platform), c.name) << formatText;

    // A literal format is checked during the build, so this line also needs the formatter to work
    // at compile time. The expected name ties the test to a Linux x64 build.
    EXPECT_EQ (fmt::format ("{}", tolvin::currentPlatform), "linux_x64");
}

TEST (PlatformFormatter, RejectsEveryOtherFormat)
{
    // Apart from other type letters, the list has an upper-case and a doubled "s", and widths and
    // alignment, which are refused even when a valid "s" follows them.
    for (const auto* formatText : { "{:d}", "{:x}", "{:S}", "{:ss}", "{:>12}", "{:12}", "{:12s}" })
    {
        SCOPED_TRACE (formatText);
        try
        {
            (void)fmt::format (fmt::runtime (formatText), tolvin::Platform::linux_x64);
            // Reached only when the format did not throw, and the trace above then names the
            // format that was let through.
            ADD_FAILURE() << "accepted";
        }
        catch (const fmt::format_error& error)
        {
            EXPECT_STREQ (error.what(), "invalid type specifier");
        }
    }
}
} // namespace
