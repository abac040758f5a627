/*
 * Gives download tests a FileDownloader and the means to judge it from outside: what it reported,
 * what lies on disk and what the server logged. SetUp builds the context first, then the pool and
 * the record, then the downloader that works with all three. A test can pass requestFor's result
 * to fetch, which turns the completion callback into a blocking call, and then check contentOf and
 * requestsWith.
 */
#include "tests/net/file_downloader_fixture.h"

#include <future>

namespace tolvin::test
{
void FileDownloaderTest::SetUp()
{
    TracedCurlContextTest::SetUp();
    pool.emplace (2);
    record.emplace (folder / "downloads.json");
    downloader.emplace (*context, *pool, *record);
}

void FileDownloaderTest::TearDown()
{
    // Goes before the base class's teardown, since its destructor waits for downloads still
    // running, and those need the context.
    downloader.reset();
    TracedCurlContextTest::TearDown();
}

FileDownloader::Request FileDownloaderTest::requestFor (const std::string& url, const juce::String& name,
                                                        std::optional<Sha256Digest> digest) const
{
    FileDownloader::Request request;
    request.url = CurlUrl (url);
    request.destination = folder / name;
    request.verifySha256 = digest.has_value();
    request.expectedSha256 = digest.value_or (Sha256Digest {});
    return request;
}

FileDownloader::Result FileDownloaderTest::fetch (FileDownloader::Request request, bool allowRetry)
{
    // Shared with the callback because fetch may give up at the time limit and return; a
    // completion that comes later still has a promise to set.
    auto result = std::make_shared<std::promise<FileDownloader::Result>>();
    auto future = result->get_future();
    request.onComplete = [result] (FileDownloader::Result r) { result->set_value (r); };
    downloader->download (std::move (request), allowRetry);
    if (future.wait_for (replyLimit) != std::future_status::ready)
    {
        ADD_FAILURE() << "no result in time";
        return FileDownloader::Outcome::Cancelled;
    }
    return future.get();
}

Sha256Digest FileDownloaderTest::digestOf (std::int64_t size)
{
    const auto bytes = fileBytes (size);
    return sha256 (bytes.data(), bytes.size()).value();
}

std::optional<std::string> FileDownloaderTest::contentOf (const juce::File& file)
{
    juce::MemoryBlock block;
    if (! file.existsAsFile() || ! file.loadFileAsData (block))
        return std::nullopt;
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}

std::vector<StandinRequest> FileDownloaderTest::requestsWith (const std::string& method) const
{
    std::vector<StandinRequest> found;
    for (auto& request : server().requests())
        if (request.method == method)
            found.push_back (request);
    return found;
}

std::int64_t FileDownloaderTest::lastModifiedOf (const std::string& url)
{
    const auto reply = sendAndWait (HttpRequest (HttpRequest::Method::Head, CurlUrl (url)));
    // Empties the whole log, so this HEAD is not counted by requestsWith, but neither is anything
    // sent earlier in the test.
    server().clearLog();
    return reply.lastModified.time_since_epoch().count();
}

std::string describe (const FileDownloader::Result& result)
{
    if (const auto* error = std::get_if<std::error_code> (&result))
        return error->message();
    return std::get<FileDownloader::Outcome> (result) == FileDownloader::Outcome::Complete ? "Complete" : "Cancelled";
}
} // namespace tolvin::test
