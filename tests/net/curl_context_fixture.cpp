#include "tests/net/curl_context_fixture.h"

#include <future>

namespace tolvin::test
{
std::unique_ptr<Standin> CurlContextTest::standin;

void CurlContextTest::SetUpTestSuite()
{
    standin = std::make_unique<Standin>();
}

void CurlContextTest::TearDownTestSuite()
{
    standin.reset();
}

void CurlContextTest::SetUp()
{
    server().clearFaults();
    server().clearLog();
    running.emplace (userAgent);
    context = &running->http;
}

void CurlContextTest::TearDown()
{
    stopAndDestroy();
}

void TracedCurlContextTest::SetUp()
{
    trace.emplace();
    capture.emplace (getCloudLogger());
    CurlContextTest::SetUp();
}

void TracedCurlContextTest::TearDown()
{
    CurlContextTest::TearDown();
    capture.reset();
    trace.reset();
}

Standin& CurlContextTest::server()
{
    return *standin;
}

void CurlContextTest::stopAndDestroy()
{
    context = nullptr;
    running.reset();
}

HttpReply CurlContextTest::sendAndWait (HttpRequest request, std::stop_token stop)
{
    auto promise = std::make_shared<std::promise<HttpReply>>();
    auto future = promise->get_future();
    context->send (
        std::move (request), [promise] (HttpReply reply) { promise->set_value (std::move (reply)); }, std::move (stop));
    if (future.wait_for (replyLimit) != std::future_status::ready)
    {
        ADD_FAILURE() << "no reply within " << replyLimit.count() << " s";
        return makeCancelledReply();
    }
    return future.get();
}

StandinRequest CurlContextTest::onlyRequest() const
{
    auto seen = standin->requests();
    if (seen.size() != 1)
    {
        ADD_FAILURE() << "the stand-in saw " << seen.size() << " requests";
        return {};
    }
    return seen.front();
}

std::string CurlContextTest::fileBytes (std::int64_t size)
{
    std::string bytes (static_cast<std::size_t> (size), '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char> (i & 0xff);
    return bytes;
}

std::string CurlContextTest::makeFile (const std::string& name, std::int64_t size) const
{
    const auto file = standin->dataFolder().getChildFile ("files").getChildFile (name);
    file.getParentDirectory().createDirectory();
    const auto bytes = fileBytes (size);
    EXPECT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
    return standin->files() + "/" + name;
}
} // namespace tolvin::test
