#pragma once

#include "foundation/sha256.h"
#include "foundation/worker_thread_pool.h"
#include "net/downloads_record.h"
#include "net/file_downloader.h"
#include "tests/net/curl_context_fixture.h"
#include "tests/support/temp_folder.h"

#include <optional>
#include <string>
#include <vector>

namespace tolvin::test
{
/** A FileDownloader over the stand-in's context, with a pool for its hashing
    and a downloads record of its own in a fresh folder that also holds the
    destinations. */
class FileDownloaderTest : public TracedCurlContextTest
{
public:
    void SetUp() override;
    void TearDown() override;

    /** A request of the URL into the folder's file of that name, verified when a digest is given. */
    FileDownloader::Request requestFor (const std::string& url, const juce::String& name,
                                        std::optional<Sha256Digest> digest = {}) const;

    /** Downloads and waits for the result; one that does not come in time fails the test. */
    FileDownloader::Result fetch (FileDownloader::Request request, bool allowRetry = true);

    /** The digest of makeFile's file of that size. */
    static Sha256Digest digestOf (std::int64_t size);

    /** The file's bytes, or nothing when it is missing. */
    static std::optional<std::string> contentOf (const juce::File& file);

    /** The stand-in's requests since the test began with that method. */
    std::vector<StandinRequest> requestsWith (const std::string& method) const;

    /** The Last-Modified ticks the stand-in gives the URL. */
    std::int64_t lastModifiedOf (const std::string& url);

    TempFolder folder;
    std::optional<WorkerThreadPool> pool;
    std::optional<DownloadsRecord> record;
    std::optional<FileDownloader> downloader;
};

/** The result as text: "Complete", "Cancelled" or the error's message. */
std::string describe (const FileDownloader::Result& result);
} // namespace tolvin::test
