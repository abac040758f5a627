/*
 * Runs a program from a private copy that has passed the check of its detached signature.
 * runVerifiedProgram opens the program and its signature once, copies both through those
 * descriptors into a fresh folder, verifies the copy and starts that same copy, so a file put at
 * the original path after the opening does not change what runs. The outcome comes back as one
 * number: a refusal, a failed start, an exit code with an offset, or a passed time limit. The
 * folder is removed at the end unless the program outlived its limit.
 */
#include "helper/verified_program_run.h"

#include "foundation/logging.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>

namespace tolvin
{
namespace
{
    namespace fs = std::filesystem;

    constexpr const char* cleanPath = "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";
    constexpr int exitCodeOfSignal = 128;
    constexpr auto pausePoll = std::chrono::milliseconds (10);
    constexpr auto longestPause = std::chrono::seconds (60);

    // Owns one descriptor and closes it at the end of its scope, which covers the early returns.
    // It cannot be copied, since a second close of the same number could hit a file that another
    // thread has opened meanwhile.
    class FileDescriptor
    {
    public:
        explicit FileDescriptor (int fd = -1) : fd (fd) {}
        ~FileDescriptor()
        {
            if (fd >= 0)
                ::close (fd);
        }
        FileDescriptor (const FileDescriptor&) = delete;
        FileDescriptor& operator= (const FileDescriptor&) = delete;

        int get() const noexcept { return fd; }
        explicit operator bool() const noexcept { return fd >= 0; }

    private:
        int fd;
    };

    /** Opens a file for reading without following a link in its last component
        and without blocking on a FIFO; -1 unless it is a regular file. */
    int openRegularFile (const std::string& path)
    {
        const int fd = ::open (path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return -1;

        struct stat status
        {
        };
        if (::fstat (fd, &status) != 0 || ! S_ISREG (status.st_mode))
        {
            ::close (fd);
            // Set after ::close, which may itself change errno. The refusal's log text is made
            // from this value.
            errno = EISDIR;
            return -1;
        }
        return fd;
    }

    /** Copies everything readable from source into a new file at path. */
    bool copyInto (int source, const fs::path& path, mode_t mode)
    {
        // O_EXCL makes the call fail if the name already exists, so the mode applies to a file
        // made here. The descriptor closes on return, which matters for the program's copy: Linux
        // refuses to execute a file that is open for writing.
        const FileDescriptor target (::open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (! target)
            return false;

        char buffer[65536];
        for (;;)
        {
            const auto got = ::read (source, buffer, sizeof (buffer));
            if (got == 0)
                return true;
            if (got < 0)
            {
                if (errno == EINTR)
                    continue;
                return false;
            }
            // A write may take fewer bytes than asked: if 65536 were read and 40000 written, the
            // next turn sends the remaining 25536. An interrupted write counts as 0 bytes and is
            // repeated.
            for (ssize_t written = 0; written < got;)
            {
                const auto put = ::write (target.get(), buffer + written, static_cast<std::size_t> (got - written));
                if (put < 0 && errno != EINTR)
                    return false;
                written += std::max<ssize_t> (put, 0);
            }
        }
    }

    /** A fresh folder that only this process's user may enter, removed with its content. */
    class PrivateFolder
    {
    public:
        PrivateFolder()
        {
            // A root helper ignores TMPDIR, which its caller could have chosen.
            const auto base = ::geteuid() == 0 ? fs::path ("/tmp") : fs::temp_directory_path();
            auto pattern = (base / "tolvin-vesk-helper-run-XXXXXX").string();
            // mkdtemp fills in the X characters in place and makes the folder with mode 0700. On
            // failure path stays empty, which is what the caller tests for and what makes the
            // destructor remove nothing.
            if (::mkdtemp (pattern.data()) != nullptr)
                path = pattern;
        }
        ~PrivateFolder()
        {
            if (! path.empty() && ! kept)
            {
                std::error_code ignored;
                // The overload with an error code reports failure without throwing, as a
                // destructor must not let an exception out.
                fs::remove_all (path, ignored);
            }
        }
        PrivateFolder (const PrivateFolder&) = delete;
        PrivateFolder& operator= (const PrivateFolder&) = delete;

        const fs::path& get() const noexcept { return path; }
        /** Leaves the folder in place for a program that may still use it. */
        void keep() noexcept { kept = true; }

    private:
        fs::path path;
        bool kept = false;
    };

    // Does nothing for a default File. Otherwise it writes the program's path to "opened" and
    // waits for "resume" to appear, in steps of 10 ms up to 60 s of counted sleep, or 6000 steps,
    // after which the run continues anyway. It is called between opening and copying, so a test
    // can change the files at exactly that point.
    void pauseForTest (const juce::File& folder, const std::string& path)
    {
        if (folder == juce::File())
            return;
        folder.getChildFile ("opened").replaceWithText (juce::String::fromUTF8 (path.c_str()));
        const auto resume = folder.getChildFile ("resume");
        for (auto waited = std::chrono::milliseconds (0); ! resume.exists() && waited < longestPause;
             waited += pausePoll)
            std::this_thread::sleep_for (pausePoll);
    }

    std::int32_t failedToStart (const std::string& path, const char* step, int error)
    {
        logError ("Execute: {} of {} failed ({}: {})", step, path, error, std::strerror (error));
        return programRunResult::failedToStart;
    }

    // Refusals made before the signature check use the same kind and offset as a failed check, so
    // the caller sees both as verification failures.
    std::int32_t refusedFile (const std::string& path, const char* why)
    {
        logError ("Execute: verification of {} failed (kind {}): {}", path, int (SignatureFailure::InvalidFile), why);
        return SignatureFailure::InvalidFile + programRunResult::verificationKindOffset;
    }

    /** Starts the copy with the argument vector; the child's pid, or -1 with errno set. */
    pid_t spawn (const fs::path& copy, const std::string& path, const std::vector<std::string>& arguments)
    {
        std::vector<char*> argv;
        // The program sees the original path as its argv[0], although the file executed is the
        // copy. The vector only borrows the strings, which outlive the spawn; the casts are there
        // because posix_spawn takes pointers to non-const char.
        argv.push_back (const_cast<char*> (path.c_str()));
        for (const auto& argument : arguments)
            argv.push_back (const_cast<char*> (argument.c_str()));
        argv.push_back (nullptr);
        // The child gets this PATH as its whole environment; none of the helper's own variables
        // are passed on.
        char* const envp[] = { const_cast<char*> (cleanPath), nullptr };

        posix_spawn_file_actions_t actions;
        posix_spawnattr_t attributes;
        posix_spawn_file_actions_init (&actions);
        posix_spawnattr_init (&attributes);

        posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
        // The actions run in the order they were added: descriptors 0 to 2 are first opened on
        // /dev/null, then everything from 3 up is closed, so the child keeps none of the helper's
        // sockets or files.
        posix_spawn_file_actions_addclosefrom_np (&actions, 3);

        // The program starts with no signal blocked or ignored, whatever the helper's threads do.
        sigset_t none, all;
        sigemptyset (&none);
        sigfillset (&all);
        posix_spawnattr_setsigmask (&attributes, &none);
        posix_spawnattr_setsigdefault (&attributes, &all);
        // Without these flags posix_spawn would ignore the mask and the default set stored above.
        posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

        pid_t child = -1;
        const int error = ::posix_spawn (&child, copy.c_str(), &actions, &attributes, argv.data(), envp);

        posix_spawnattr_destroy (&attributes);
        posix_spawn_file_actions_destroy (&actions);
        if (error != 0)
        {
            // posix_spawn returns its error instead of setting errno. It is stored after the
            // destroy calls, so they cannot overwrite what the caller logs.
            errno = error;
            return -1;
        }
        return child;
    }

    /** The exit code of the ended child (128 + s for signal s). */
    int exitCodeOf (const siginfo_t& info)
    {
        // si_status holds the exit code after a normal exit and the signal number otherwise: exit
        // 3 gives 3, and an end by signal 9 gives 128 + 9 = 137.
        return info.si_code == CLD_EXITED ? info.si_status : exitCodeOfSignal + info.si_status;
    }

    /** Waits for the child until the deadline; its exit code, or nothing when it still runs. */
    std::optional<int> waitFor (pid_t child, std::chrono::milliseconds limit)
    {
        siginfo_t info {};
        // The child has not been waited for yet, so its process ID still belongs to it even if it
        // has already ended.
        const FileDescriptor process (static_cast<int> (::syscall (SYS_pidfd_open, child, 0)));
        if (! process)
        {
            logError ("Execute: watching process {} failed ({}: {}); waiting without a time limit", child, errno,
                      std::strerror (errno));
            while (::waitid (P_PID, static_cast<id_t> (child), &info, WEXITED) != 0 && errno == EINTR)
                ;
            return exitCodeOf (info);
        }

        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;)
        {
            // The rest is worked out anew on each turn, so signals do not lengthen the wait: with
            // a limit of 500 ms, an interruption after 200 ms leaves a poll of 300 ms. The floor
            // of 0 below matters because a negative timeout would make poll wait forever.
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now());
            pollfd ready { process.get(), POLLIN, 0 };
            const int got = ::poll (&ready, 1, static_cast<int> (std::max<std::int64_t> (left.count(), 0)));
            if (got > 0)
                break;
            if (got == 0)
                return std::nullopt;
            if (errno != EINTR)
                return std::nullopt;
        }

        // poll only tells that the child has ended; this call fetches its status and removes its
        // process entry.
        while (::waitid (P_PIDFD, static_cast<id_t> (process.get()), &info, WEXITED) != 0 && errno == EINTR)
            ;
        return exitCodeOf (info);
    }
} // namespace

std::int32_t runVerifiedProgram (const std::string& path, const std::vector<std::string>& arguments,
                                 const ProgramRunSettings& settings)
{
    // A relative path would depend on the helper's working directory, so it is refused before
    // anything is opened.
    if (path.empty() || path.front() != '/')
        return refusedFile (path, "not an absolute path");

    const FileDescriptor program (openRegularFile (path));
    if (! program)
        return refusedFile (path, std::strerror (errno));
    // Failing to open the signature does not end the run here; the empty descriptor skips the
    // copying, and the check below gives the refusal.
    const FileDescriptor signature (openRegularFile (path + ".sig"));

    pauseForTest (settings.pauseFolder, path);

    PrivateFolder folder;
    if (folder.get().empty())
        return failedToStart (path, "making the private folder", errno);

    // The copy keeps the program's file name and the signature sits beside it: /opt/a/tool becomes
    // tool and tool.sig in the private folder.
    const auto copy = folder.get() / fs::path (path).filename();
    auto signatureCopy = copy;
    signatureCopy += ".sig";
    if (! copyInto (program.get(), copy, S_IRWXU))
        return failedToStart (path, "copying", errno);
    if (signature && ! copyInto (signature.get(), signatureCopy, S_IRUSR | S_IWUSR))
        return failedToStart (path, "copying the signature", errno);

    // Without a signature the check is given a path that names nothing, which it reports as unsigned.
    if (const auto failure =
            verifyDetachedSignature (juce::File (copy.string()), juce::File (signatureCopy.string()), settings.trust))
    {
        logError ("Execute: verification of {} failed (kind {}): {}", path, int (failure->kind), failure->detail);
        return failure->kind + programRunResult::verificationKindOffset;
    }

    const pid_t child = spawn (copy, path, arguments);
    if (child < 0)
        return failedToStart (path, "starting", errno);

    const auto exitCode = waitFor (child, settings.timeLimit);
    if (! exitCode)
    {
        logError ("Execute: {} still runs after {} ms; left running", path, settings.timeLimit.count());
        folder.keep();
        return programRunResult::outlivedTheTimeLimit;
    }

    // Zero has a result of its own, so the offset is added to nonzero codes only: exit 3 gives
    // exitCodeOffset + 3. The sum is made unsigned because it then wraps, where a signed overflow
    // would be undefined.
    if (*exitCode == 0)
        return programRunResult::exitedWithZero;
    return static_cast<std::int32_t> (static_cast<std::uint32_t> (*exitCode)
                                      + static_cast<std::uint32_t> (programRunResult::exitCodeOffset));
}
} // namespace tolvin
