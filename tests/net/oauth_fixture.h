#pragma once

#include "foundation/logging.h"
#include "net/http_context.h"
#include "net/memory_credential_store.h"
#include "net/oauth_clock.h"
#include "net/oauth_workflow.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace tolvin::test
{
/** An HttpContext that keeps every request it is given; the test answers each
    one itself, on its own thread, as the HTTP thread would. */
class RecordingHttpContext : public HttpContext
{
public:
    struct Sent
    {
        HttpRequest::Method method;
        std::string url;
        std::unordered_map<std::string, std::string> fields;
        std::int32_t lowSpeedTime;
    };

    void send (HttpRequest&& request, ReplyCallback callback, std::stop_token stop = {}) override;
    HttpReply sendSync (HttpRequest&& request) override;
    void setBearerToken (std::string_view url, std::string_view token) override;

    /** Calls the callback of request `index` with the reply, once. */
    void answer (std::size_t index, HttpReply reply);
    /** Answers the last request sent. */
    void answerLast (HttpReply reply) { answer (count() - 1, std::move (reply)); }

    std::size_t count() const;
    Sent request (std::size_t index) const;
    /** The URL paths of the requests from `from` on, in order. */
    std::vector<std::string> paths (std::size_t from = 0) const;
    /** The token for the URL's host; none when never set or set empty. */
    std::string bearerToken (const std::string& url) const;

private:
    mutable std::mutex mutex;
    std::vector<Sent> sent;
    std::vector<ReplyCallback> callbacks;
    std::map<std::string, std::string> tokens;
};

/** A clock whose time moves only when told; delayed calls run from advance,
    on the thread that calls it. Any thread. */
class ManualOauthClock : public OauthClock
{
public:
    std::int64_t nowMilliseconds() override;
    void callAfterDelay (int delayMilliseconds, AsyncCallable callable) override;

    /** Moves time on and runs, in due order, the calls that fell due. */
    void advance (std::int64_t milliseconds);
    /** The delays of the calls still waiting, as asked for. */
    std::vector<int> waitingDelays() const;

private:
    mutable std::mutex mutex;
    std::int64_t now = 1'700'000'000'000;

    struct Waiting
    {
        std::int64_t due;
        int delay;
        AsyncCallable callable;
    };
    std::vector<Waiting> waiting;
};

/** A reply with the status, the content type and the body. */
HttpReply makeReply (std::int32_t status, std::string contentType, std::string body);
/** A complete token reply of the account service. */
HttpReply makeTokenReply (const std::string& refreshToken = "refresh-2", const std::string& expiresIn = "3600");
/** The reply of a transfer that failed with the libcurl result. */
HttpReply makeTransferFailure (int curlCode);

/** The refresh token the store holds, or the message of the error that says why there is none. */
std::string storedTokenOf (CredentialStore& store);

/** A workflow over the recording context, an in-memory store, the manual
    clock and a recording browser, with a pending file in a fresh folder. */
class OauthWorkflowTest : public ::testing::Test
{
public:
    void SetUp() override;
    void TearDown() override;

    void makeWorkflow();
    /** Stores a refresh token, as an earlier run would have. */
    void storeRefreshToken (const std::string& token = "refresh-1");
    /** Signs in from a stored token through a silent refresh answered with tokens. */
    void signIn();
    /** Puts the workflow in Error through a refresh answered with text. */
    void failWithServerError();
    /** Opens an authorisation from Error; returns the opened URL. */
    std::string openAuthorisation();
    /** The redirect of an opened authorisation URL with the code. */
    static CurlUrl redirectFor (const std::string& openedUrl, const std::string& code = "code-1");
    std::string storedToken() { return storedTokenOf (store); }

    std::vector<OauthInterface::Event> events() const;

    TempFolder folder;
    MemoryCredentialStore store;
    RecordingHttpContext http;
    ManualOauthClock clock;
    bool openerAnswers = true;
    std::vector<std::string> opened;
    std::vector<OauthInterface::Notification> notifications;
    std::unique_ptr<OauthWorkflow> workflow;
    std::unique_ptr<LogCapture> cloudLog;
    std::unique_ptr<LogCapture> generalLog;
};
} // namespace tolvin::test
