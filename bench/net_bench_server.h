#pragma once

#include "foundation/build_info.h"
#include "net/http_curl_context.h"
#include "tests/support/standin.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <filesystem>
#include <stop_token>
#include <string>

namespace tolvin::bench
{
constexpr int smallFileBytes = 1024;
constexpr std::uintmax_t largeFileBytes = std::uintmax_t { 1 } << 30;

/** The stand-in that every network benchmark of a run shares, with a small
    file and a large (sparse) one on its file host. */
struct BenchServer
{
    BenchServer()
    {
        const auto folder = server.dataFolder().getChildFile ("files/bench");
        folder.createDirectory();
        juce::MemoryBlock small (smallFileBytes);
        small.fillWith ('x');
        folder.getChildFile ("small.bin").replaceWithData (small.getData(), small.getSize());

        large = folder.getChildFile ("large.bin");
        large.create();
        std::filesystem::resize_file (large.getFullPathName().toStdString(), largeFileBytes);
        readThrough (large);
    }

    /** Reads the file once, so that its pages are cached before either side
        is timed and the first GET does not pay for filling the cache. */
    static void readThrough (const juce::File& file)
    {
        juce::FileInputStream in (file);
        juce::HeapBlock<char> buffer (1 << 20);
        while (in.read (buffer.get(), 1 << 20) > 0)
        {
        }
    }

    std::string fileUrl (const std::string& name) const { return server.files() + "/bench/" + name; }

    tolvin::test::Standin server { { .sample = false } };
    juce::File large;
};

inline const BenchServer& benchServer()
{
    static const BenchServer instance;
    return instance;
}

/** A running context of the program, stopped before it goes. */
struct RunningContext
{
    RunningContext() { http.start (stop.get_token()); }
    ~RunningContext() { stop.request_stop(); }

    tolvin::HttpCurlContext http { tolvin::build::userAgent };
    std::stop_source stop;
};

/** Runs the program with the arguments and waits for it; false when it did
    not end with 0. Its standard output goes to output when given. */
inline bool runProgram (const juce::StringArray& arguments, juce::String* output = nullptr)
{
    juce::ChildProcess child;
    if (! child.start (arguments, output != nullptr ? juce::ChildProcess::wantStdOut : 0))
        return false;
    if (output != nullptr)
        *output = child.readAllProcessOutput();
    return child.waitForProcessToFinish (-1) && child.getExitCode() == 0;
}

/** Runs curl with the arguments, quietly and failing on an error status. */
inline bool runCurl (juce::StringArray arguments)
{
    arguments.insert (0, "curl");
    arguments.addArray ({ "--silent", "--show-error", "--fail" });
    return runProgram (arguments);
}
} // namespace tolvin::bench
