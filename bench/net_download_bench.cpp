// The file downloader against curl's command line, on the stand-in that the
// HTTP benchmarks use: a 1 GiB file downloaded with its SHA-256 verified and
// put on the disk, against `curl -o FILE`, then `openssl dgst -sha256 FILE`,
// then `sync FILE`, the same work done by the fastest common tools (ours also
// fsyncs the file before it takes the destination's place); and the server's
// raw rate (`curl -o /dev/null`) for reference. Each iteration runs the three
// in turn, so they meet the same load; the benchmark prints the three rates
// and ours_over_curl_openssl_sync, our rate over that of the three tools
// together; the goal is at least 1.0.
#include "bench/batch_comparison.h"
#include "bench/net_bench_server.h"
#include "foundation/sha256_hex.h"
#include "foundation/worker_thread_pool.h"
#include "net/downloads_record.h"
#include "net/file_downloader.h"
#include "tests/support/temp_folder.h"

#include <benchmark/benchmark.h>
#include <juce_core/juce_core.h>

#include <future>
#include <string>

namespace
{
using tolvin::FileDownloader;
using tolvin::bench::largeFileBytes;

/** The large file's digest, made once and never timed. */
const tolvin::Sha256Digest& largeFileDigest()
{
    static const auto digest = tolvin::sha256OfFile (tolvin::bench::benchServer().large).value();
    return digest;
}

/** Downloads the URL into the destination, verified, from byte 0; true when it ended Complete. */
bool downloadVerified (FileDownloader& downloader, const std::string& url, const juce::File& destination)
{
    destination.deleteFile();
    FileDownloader::partFileOf (destination).deleteFile();
    FileDownloader::Request request;
    request.url = tolvin::CurlUrl (url);
    request.destination = destination;
    request.verifySha256 = true;
    request.expectedSha256 = largeFileDigest();
    std::promise<FileDownloader::Result> finished;
    auto result = finished.get_future();
    request.onComplete = [&finished] (FileDownloader::Result outcome) { finished.set_value (outcome); };
    downloader.download (std::move (request), true);
    return result.get() == FileDownloader::Result (FileDownloader::Outcome::Complete);
}

/** curl -o FILE, then openssl dgst -sha256 FILE, then sync FILE; true when all
    three succeeded and the digest is right. */
bool curlThenOpensslThenSync (const std::string& url, const juce::File& file)
{
    file.deleteFile();
    juce::String printed;
    const auto path = file.getFullPathName();
    // -r prints the digest first, as sha256sum does.
    return tolvin::bench::runCurl ({ "--output", path, juce::String (url) })
           && tolvin::bench::runProgram ({ "openssl", "dgst", "-sha256", "-r", path }, &printed)
           && printed.upToFirstOccurrenceOf (" ", false, false) == tolvin::toHexText (largeFileDigest())
           && tolvin::bench::runProgram ({ "sync", path });
}

void verifiedDownload (benchmark::State& state)
{
    const auto url = tolvin::bench::benchServer().fileUrl ("large.bin");
    largeFileDigest();
    tolvin::test::TempFolder folder;
    tolvin::bench::RunningContext context;
    tolvin::WorkerThreadPool hashing (1);
    tolvin::DownloadsRecord record (folder / "downloads.json");
    FileDownloader downloader (context.http, hashing, record);

    bool ok = true;
    auto ours = [&] { ok = downloadVerified (downloader, url, folder / "ours.bin") && ok; };
    auto theirs = [&] { ok = curlThenOpensslThenSync (url, folder / "curl.bin") && ok; };
    auto raw = [&] { ok = tolvin::bench::runCurl ({ "--output", "/dev/null", juce::String (url) }) && ok; };

    double oursSeconds = 0, theirsSeconds = 0, rawSeconds = 0;
    for (auto _ : state)
    {
        oursSeconds += tolvin::bench::secondsFor (1, ours);
        theirsSeconds += tolvin::bench::secondsFor (1, theirs);
        rawSeconds += tolvin::bench::secondsFor (1, raw);
    }
    if (! ok)
        state.SkipWithError ("a download failed or came out wrong");

    const auto mebibytes = static_cast<double> (state.iterations() * (largeFileBytes >> 20));
    state.counters["ours_MiB_per_s"] = mebibytes / oursSeconds;
    state.counters["curl_openssl_sync_MiB_per_s"] = mebibytes / theirsSeconds;
    state.counters["curl_raw_MiB_per_s"] = mebibytes / rawSeconds;
    state.counters["ours_over_curl_openssl_sync"] = theirsSeconds / oursSeconds;
}

BENCHMARK (verifiedDownload)->Unit (benchmark::kMillisecond)->Iterations (3)->UseRealTime();
} // namespace
