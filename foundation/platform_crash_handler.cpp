#include "foundation/platform_crash_handler.h"
#include "foundation/crash_handler.h"

#include <execinfo.h>
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <string_view>
#include <vector>

// Linux form of the unhandled-exception filter: handlers for the fatal signals
// write a text crash report (signal, faulting address, thread, backtrace).
// Everything below that runs inside the handler is async-signal-safe: no
// allocation, no locks, no stdio, no logger; texts are prepared at installation.
namespace tolvin
{
namespace
{
    constexpr std::array crashSignals { SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT };
    constexpr int maxBacktraceFrames = 64;
    constexpr std::size_t alternateStackBytes = 64 * 1024;
    constexpr mode_t reportFileMode = 0644;
    // A second crashing thread waits this long for the first one's report before the process dies.
    constexpr int otherReportWaitSteps = 500;
    constexpr long otherReportWaitStepNs = 10'000'000;
    constexpr std::int64_t secondsPerDay = 86'400;

    struct CrashHandlerState
    {
        CrashReportTexts texts;
        long utcOffsetSeconds = 0; ///< local time minus UTC when installed
        std::vector<char> alternateStack;
        std::atomic<bool> installed { false };
        std::atomic<pid_t> reportingThread { 0 }; ///< the thread that writes the report; 0 before any crash
        std::atomic<bool> reportWritten { false };
    };

    // Never destroyed: a crash during the process's exit still finds its texts.
    CrashHandlerState& crashState = *new CrashHandlerState();

    // A fixed buffer that formats text and numbers without allocating.
    class SignalSafeText
    {
    public:
        SignalSafeText& operator<< (std::string_view text)
        {
            for (const char c : text)
                if (length < buffer.size())
                    buffer[length++] = c;
            return *this;
        }

        SignalSafeText& decimal (std::uint64_t value, int minimumDigits = 1)
        {
            std::array<char, 20> digits {};
            int count = 0;
            do
            {
                digits[static_cast<std::size_t> (count++)] = static_cast<char> ('0' + value % 10);
                value /= 10;
            } while (value != 0 || count < minimumDigits);

            while (count > 0)
                *this << std::string_view (&digits[static_cast<std::size_t> (--count)], 1);
            return *this;
        }

        SignalSafeText& hex (std::uintptr_t value)
        {
            constexpr std::string_view hexDigits = "0123456789abcdef";
            *this << "0x";
            bool started = false;
            for (int shift = static_cast<int> (sizeof (value) * 8) - 4; shift >= 0; shift -= 4)
            {
                const auto digit = (value >> shift) & 0xf;
                if (digit != 0 || started || shift == 0)
                {
                    started = true;
                    *this << hexDigits.substr (digit, 1);
                }
            }
            return *this;
        }

        std::string_view view() const { return { buffer.data(), length }; }

    private:
        std::array<char, 256> buffer {};
        std::size_t length = 0;
    };

    bool writeAll (int fd, std::string_view text)
    {
        while (! text.empty())
        {
            const auto written = ::write (fd, text.data(), text.size());
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return false;
            text.remove_prefix (static_cast<std::size_t> (written));
        }
        return true;
    }

    const char* signalName (int signalNumber)
    {
        switch (signalNumber)
        {
            case SIGSEGV: return "SIGSEGV";
            case SIGBUS: return "SIGBUS";
            case SIGFPE: return "SIGFPE";
            case SIGILL: return "SIGILL";
            case SIGABRT: return "SIGABRT";
            default: return "unknown";
        }
    }

    // The log's own line start, "[YYYY-MM-DD HH:MM:SS.mmm] [general] [error] ",
    // in local time from the offset taken at installation (localtime is not
    // async-signal-safe); days to a civil date after H. Hinnant's algorithm.
    SignalSafeText logLinePrefix()
    {
        timespec now {};
        ::clock_gettime (CLOCK_REALTIME, &now);
        const std::int64_t localSeconds = now.tv_sec + crashState.utcOffsetSeconds;
        const std::int64_t days = (localSeconds >= 0 ? localSeconds : localSeconds - secondsPerDay + 1) / secondsPerDay;
        const std::int64_t secondOfDay = localSeconds - days * secondsPerDay;

        const std::int64_t shifted = days + 719'468;
        const std::int64_t era = (shifted >= 0 ? shifted : shifted - 146'096) / 146'097;
        const std::int64_t dayOfEra = shifted - era * 146'097;
        const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36'524 - dayOfEra / 146'096) / 365;
        const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
        const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
        const std::int64_t day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
        const std::int64_t month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
        const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);

        const auto digits = [] (std::int64_t value) { return static_cast<std::uint64_t> (value); };
        SignalSafeText prefix;
        prefix << "[";
        prefix.decimal (digits (year), 4) << "-";
        prefix.decimal (digits (month), 2) << "-";
        prefix.decimal (digits (day), 2) << " ";
        prefix.decimal (digits (secondOfDay / 3600), 2) << ":";
        prefix.decimal (digits (secondOfDay / 60 % 60), 2) << ":";
        prefix.decimal (digits (secondOfDay % 60), 2) << ".";
        prefix.decimal (static_cast<std::uint64_t> (now.tv_nsec / 1'000'000), 3) << "] [general] [error] ";
        return prefix;
    }

    // Appends one error line to the log file, whole, in a single write.
    void appendLogLine (std::string_view message)
    {
        if (crashState.texts.logPath.empty())
            return;

        const int fd = ::open (crashState.texts.logPath.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (fd < 0)
            return;

        const auto prefix = logLinePrefix();
        std::array<iovec, 3> parts { { { const_cast<char*> (prefix.view().data()), prefix.view().size() },
                                       { const_cast<char*> (message.data()), message.size() },
                                       { const_cast<char*> ("\n"), 1 } } };
        while (::writev (fd, parts.data(), static_cast<int> (parts.size())) < 0 && errno == EINTR)
        {
        }
        ::close (fd);
    }

    bool writeReport (int signalNumber, const siginfo_t* info)
    {
        const int fd =
            ::open (crashState.texts.reportPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, reportFileMode);
        if (fd < 0)
            return false;

        SignalSafeText details;
        details << "Signal: ";
        details.decimal (static_cast<std::uint64_t> (signalNumber)) << " (" << signalName (signalNumber) << "), code ";
        details.decimal (info != nullptr ? static_cast<std::uint64_t> (static_cast<std::uint32_t> (info->si_code)) : 0);
        details << "\nAddress: ";
        details.hex (info != nullptr ? reinterpret_cast<std::uintptr_t> (info->si_addr) : 0) << "\nThread: ";
        details.decimal (static_cast<std::uint64_t> (::gettid())) << "\nBacktrace:\n";

        bool ok = writeAll (fd, crashState.texts.reportHeader) && writeAll (fd, details.view());
        if (ok)
        {
            std::array<void*, maxBacktraceFrames> frames {};
            ::backtrace_symbols_fd (frames.data(), ::backtrace (frames.data(), maxBacktraceFrames), fd);
        }

        ok = (::close (fd) == 0) && ok;
        return ok;
    }

    void waitForReportOfOtherThread()
    {
        const timespec step { 0, otherReportWaitStepNs };
        for (int i = 0; i < otherReportWaitSteps && ! crashState.reportWritten.load(); ++i)
            ::nanosleep (&step, nullptr);
    }

    void onFatalSignal (int signalNumber, siginfo_t* info, void*)
    {
        writeCrashDump (signalNumber, info);

        // Die of the same signal with its default action, so that the parent
        // and the system see the real cause: the raised signal stays pending
        // until this handler returns.
        struct sigaction defaultAction
        {
        };
        defaultAction.sa_handler = SIG_DFL;
        sigemptyset (&defaultAction.sa_mask);
        ::sigaction (signalNumber, &defaultAction, nullptr);
        ::raise (signalNumber);
    }

    long currentUtcOffsetSeconds()
    {
        const std::time_t now = std::time (nullptr);
        std::tm local {};
        return ::localtime_r (&now, &local) != nullptr ? local.tm_gmtoff : 0;
    }
} // namespace

void writeCrashDump (int signalNumber, const siginfo_t* info) noexcept
{
    if (! crashState.installed.load())
        return;

    // Only the first crash writes; a crash on another thread meanwhile waits for
    // that report, a crash inside the handler itself does not.
    const pid_t self = ::gettid();
    pid_t reporter = 0;
    if (! crashState.reportingThread.compare_exchange_strong (reporter, self))
    {
        if (reporter != self)
            waitForReportOfOtherThread();
        return;
    }

    appendLogLine ("Crash detected");
    appendLogLine (crashState.texts.writingFileLine);
    const bool ok = writeReport (signalNumber, info);
    appendLogLine (ok ? "Writing minidump succeeded" : "Writing minidump failed");

    crashState.reportWritten.store (true);
}

namespace
{
    std::size_t crashStackBytes()
    {
        return std::max (alternateStackBytes, static_cast<std::size_t> (std::max (::sysconf (_SC_SIGSTKSZ), 0L)));
    }

    /** A thread's alternate signal stack, taken back before its memory goes. */
    class ThreadCrashStack
    {
    public:
        ThreadCrashStack()
        {
            stack_t current {};
            if (::sigaltstack (nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE) == 0)
                return;
            memory.resize (crashStackBytes());
            stack_t stack {};
            stack.ss_sp = memory.data();
            stack.ss_size = memory.size();
            if (::sigaltstack (&stack, nullptr) != 0)
                memory.clear();
        }

        ~ThreadCrashStack()
        {
            if (memory.empty())
                return;
            stack_t disabled {};
            disabled.ss_flags = SS_DISABLE;
            ::sigaltstack (&disabled, nullptr);
        }

        ThreadCrashStack (const ThreadCrashStack&) = delete;
        ThreadCrashStack& operator= (const ThreadCrashStack&) = delete;

    private:
        std::vector<char> memory;
    };
} // namespace

void giveThreadACrashStack()
{
    thread_local const ThreadCrashStack stack;
}

void installPlatformCrashHandler (CrashReportTexts texts)
{
    crashState.texts = std::move (texts);
    crashState.utcOffsetSeconds = currentUtcOffsetSeconds();

    // backtrace() loads its unwinder on first use, which allocates: do that now, not in the handler.
    std::array<void*, 1> frame {};
    ::backtrace (frame.data(), static_cast<int> (frame.size()));

    // A stack overflow leaves no room for the handler on the thread's own stack.
    // This alternate stack serves the installing (message) thread; every thread
    // the program starts takes one of its own (giveThreadACrashStack).
    crashState.alternateStack.resize (crashStackBytes());
    stack_t stack {};
    stack.ss_sp = crashState.alternateStack.data();
    stack.ss_size = crashState.alternateStack.size();
    ::sigaltstack (&stack, nullptr);

    crashState.installed.store (true);

    struct sigaction action
    {
    };
    action.sa_sigaction = onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset (&action.sa_mask);
    for (const int signalNumber : crashSignals)
        ::sigaction (signalNumber, &action, nullptr);
}
} // namespace tolvin
