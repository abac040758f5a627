#pragma once

#include "foundation/logging.h"
#include "net/http_curl_context.h"
#include "tests/support/log_capture.h"
#include "tests/support/net/running_http_context.h"
#include "tests/support/standin.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

namespace tolvin::test
{
/** A GET request of the URL. */
inline HttpRequest get (const std::string& url)
{
    return HttpRequest (HttpRequest::Method::Get, CurlUrl (url));
}

/** The reply error of a libcurl result. */
inline std::error_code curlError (CURLcode code)
{
    return { static_cast<int> (code), networkErrorCategory() };
}

/** Runs "cloud" at trace level, as when a user asks for every line, while it lives. */
class TraceCloudLogger
{
public:
    TraceCloudLogger() { getCloudLogger().set_level (spdlog::level::trace); }
    ~TraceCloudLogger() { getCloudLogger().set_level (previous); }
    TraceCloudLogger (const TraceCloudLogger&) = delete;
    TraceCloudLogger& operator= (const TraceCloudLogger&) = delete;

private:
    spdlog::level::level_enum previous = getCloudLogger().level();
};

/** A started HttpCurlContext (user agent "TolvinVesk/test") over one stand-in
    shared by the tests of a suite, whose faults and request log each test
    starts without. */
class CurlContextTest : public ::testing::Test
{
public:
    static constexpr const char* userAgent = RunningHttpContext::testUserAgent;
    /** How long a test waits for a reply before it fails. */
    static constexpr std::chrono::seconds replyLimit { 60 };

    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    /** The suite's stand-in. */
    static Standin& server();

    /** Requests stop on the context's token and destroys the context, which
        joins the HTTP thread. */
    void stopAndDestroy();
    /** Requests stop on the context's token; the context stays. */
    void requestStop() { running->stopSource.request_stop(); }

    /** Sends through send and waits for the reply; a reply that does not come
        within the limit fails the test (the cancelled reply stands in). */
    HttpReply sendAndWait (HttpRequest request, std::stop_token stop = {});

    /** The one request the stand-in saw since the test began; fails when it saw another count. */
    StandinRequest onlyRequest() const;

    /** Writes a file of the file host, its bytes counting up from 0, and returns its URL. */
    std::string makeFile (const std::string& name, std::int64_t size) const;

    /** The bytes of makeFile's file of that size. */
    static std::string fileBytes (std::int64_t size);

    /** The test's context, running from SetUp until stopAndDestroy. */
    HttpCurlContext* context = nullptr;

private:
    std::optional<RunningHttpContext> running;
    static std::unique_ptr<Standin> standin;
};

/** A CurlContextTest whose "cloud" logger runs at trace level into a capture
    that is made before the HTTP thread starts and goes after it has ended,
    so no line of the thread is missed or races the capture's sink list. */
class TracedCurlContextTest : public CurlContextTest
{
public:
    void SetUp() override;
    void TearDown() override;

    std::optional<TraceCloudLogger> trace;
    std::optional<LogCapture> capture;
};
} // namespace tolvin::test
