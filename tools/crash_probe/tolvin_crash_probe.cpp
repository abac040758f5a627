// Installs the crash handler the way the program does, then dies of the fault
// it is asked for, so that the report it leaves can be checked from outside.
//
//   tolvin-crash-probe LOG_FOLDER CRASH_FOLDER FAULT [SECOND_CRASH_FOLDER]
//
// FAULT is segv, bus, fpe, ill, abort, stack-overflow, segv-thread (a fault on
// a thread of its own), stack-overflow-thread (on a thread the program starts)
// or stack-overflow-pool (in a job of a worker pool); the log goes to LOG_FOLDER/log.log. With
// SECOND_CRASH_FOLDER the handler is installed a second time there before the fault.
#include "foundation/build_info.h"
#include "foundation/crash_handler.h"
#include "foundation/logging.h"
#include "foundation/program_thread.h"
#include "foundation/worker_thread_pool.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string_view>
#include <thread>

namespace
{
constexpr const char* probeName = "app.tolvin.CrashProbe";
constexpr const char* probeVersion = tolvin::build::version;
constexpr int usageError = 2;

void faultOnBadAddress()
{
    // Read through a volatile so that the compiler cannot prove the address bad.
    volatile std::uintptr_t address = 16;
    std::cout << *reinterpret_cast<volatile int*> (address);
}

void faultOnTruncatedMapping (const juce::File& folder)
{
    // Touching a mapped page beyond the end of its file raises SIGBUS.
    const auto file = folder.getChildFile ("empty-mapping");
    file.create();
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY);
    const auto pageBytes = static_cast<std::size_t> (::sysconf (_SC_PAGESIZE));
    auto* page = static_cast<volatile char*> (::mmap (nullptr, pageBytes, PROT_READ, MAP_PRIVATE, fd, 0));
    std::cout << page[0];
}

// The undefined-behaviour sanitizer would report the division instead of letting it trap.
__attribute__ ((no_sanitize ("undefined"))) void faultOnDivision()
{
    // Both operands volatile: a constant dividend lets the compiler avoid the division.
    volatile int dividend = 1;
    volatile int zero = 0;
    std::cout << dividend / zero;
}

volatile bool stopRecursing = false;

// Recurses until the stack runs out; the handler then needs its alternate stack.
int overflowTheStack (int depth)
{
    volatile char frame[1024];
    frame[0] = static_cast<char> (depth);
    if (stopRecursing)
        return frame[0];
    return overflowTheStack (depth + 1) + frame[0];
}

bool fault (std::string_view kind, const juce::File& folder)
{
    if (kind == "segv")
        faultOnBadAddress();
    else if (kind == "bus")
        faultOnTruncatedMapping (folder);
    else if (kind == "fpe")
        faultOnDivision();
    else if (kind == "ill")
        __builtin_trap();
    else if (kind == "abort")
        std::abort();
    else if (kind == "stack-overflow")
        std::cout << overflowTheStack (0);
    else if (kind == "segv-thread")
        std::thread (faultOnBadAddress).join();
    else if (kind == "stack-overflow-thread")
        tolvin::startProgramThread ([] { std::cout << overflowTheStack (0); }).join();
    else if (kind == "stack-overflow-pool")
    {
        tolvin::WorkerThreadPool pool (1);
        pool.addJob ([] { std::cout << overflowTheStack (0); });
        std::this_thread::sleep_for (std::chrono::seconds (30));
    }
    else
        return false;
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 4)
    {
        std::cerr << "usage: tolvin-crash-probe LOG_FOLDER CRASH_FOLDER FAULT [SECOND_CRASH_FOLDER]\n";
        return usageError;
    }

    // The report is what is checked; a core file would only litter the machine.
    const rlimit noCore { 0, 0 };
    ::setrlimit (RLIMIT_CORE, &noCore);

    // Start from the default action of every fatal signal (a sanitizer runtime
    // installs handlers of its own), so that only ours or the default is seen.
    for (const int signalNumber : { SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT })
        std::signal (signalNumber, SIG_DFL);

    const juce::File logFolder (juce::String::fromUTF8 (argv[1]));
    auto keepAlive = tolvin::initialiseLogging (logFolder.getChildFile ("log.log"), tolvin::logDebug, false, {});

    for (int folderArgument : { 2, 4 })
        if (folderArgument < argc)
            tolvin::installCrashHandler (juce::File (juce::String::fromUTF8 (argv[folderArgument])), probeName,
                                         probeVersion, tolvin::build::commitId, tolvin::build::timestamp);

    if (! fault (argv[3], logFolder))
    {
        std::cerr << "unknown fault: " << argv[3] << "\n";
        return usageError;
    }
    return 0;
}
