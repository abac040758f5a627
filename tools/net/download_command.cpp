#include "tools/net/download_command.h"

#include "foundation/build_info.h"
#include "foundation/sha256_hex.h"
#include "foundation/worker_thread_pool.h"
#include "net/downloads_record.h"
#include "net/file_downloader.h"
#include "net/http_curl_context.h"

#include <future>
#include <iostream>

namespace tolvin::tools
{
namespace
{
    /** A progress line at most every this many per cent of a file of known size. */
    constexpr std::int64_t percentStep = 10;
    /** A progress line every this many bytes of a file of unknown size. */
    constexpr std::int64_t unknownSizeStep = 1 << 20;

    /** Prints a line each time the download passes another step. */
    class ProgressPrinter
    {
    public:
        void operator() (FileDownloader::Progress progress)
        {
            const auto present = progress.startOffset + progress.received;
            const auto step = progress.contentLength > 0 ? present * 100 / progress.contentLength / percentStep
                                                         : present / unknownSizeStep;
            if (step == lastStep)
                return;
            lastStep = step;
            std::cout << "Progress: " << present << " of " << progress.contentLength << " bytes" << std::endl;
        }

    private:
        std::int64_t lastStep = -1;
    };
} // namespace

int download (const std::string& url, const std::string& file, const std::optional<std::string>& sha256Hex)
{
    std::optional<Sha256Digest> digest;
    if (sha256Hex.has_value())
    {
        digest = sha256FromHexText (*sha256Hex);
        if (! digest.has_value())
        {
            std::cerr << "tolvin-net: --sha256 takes 64 hexadecimal digits\n";
            return 2;
        }
    }

    const auto destination = juce::File::getCurrentWorkingDirectory().getChildFile (file);
    if (const auto folder = destination.getParentDirectory(); ! folder.exists())
    {
        std::cout << "No such folder: " << folder.getFullPathName() << std::endl;
        return 1;
    }

    std::stop_source stop;
    HttpCurlContext http (build::userAgent);
    http.start (stop.get_token());
    WorkerThreadPool hashing (1);
    DownloadsRecord record;
    record.load();
    const auto result = [&]
    {
        // The downloader goes first, while the HTTP thread still delivers its callbacks.
        FileDownloader downloader (http, hashing, record);
        FileDownloader::Request request;
        request.url = CurlUrl (url);
        request.destination = destination;
        request.verifySha256 = digest.has_value();
        request.expectedSha256 = digest.value_or (Sha256Digest {});
        request.onProgress = ProgressPrinter();
        std::promise<FileDownloader::Result> finished;
        auto future = finished.get_future();
        request.onComplete = [&finished] (FileDownloader::Result outcome) { finished.set_value (outcome); };
        downloader.download (std::move (request), true);
        return future.get();
    }();
    stop.request_stop();

    if (const auto* error = std::get_if<std::error_code> (&result))
    {
        if (*error == FileDownloader::makeError (FileDownloader::Error::checksumMismatch))
        {
            // Its bytes are not the file's, so a later run must not resume from them.
            FileDownloader::partFileOf (destination).deleteFile();
            std::cout << "Checksum mismatch: the downloaded file's SHA-256 is not the one given" << std::endl;
            return 1;
        }
        std::cout << error->message() << std::endl;
        return 1;
    }
    if (std::get<FileDownloader::Outcome> (result) != FileDownloader::Outcome::Complete)
    {
        std::cout << "Cancelled" << std::endl;
        return 1;
    }
    std::cout << "Complete: " << file << std::endl;
    return 0;
}
} // namespace tolvin::tools
