/*
 * Supplies the surroundings in which the sign-in tests run the real workflow: an HTTP context that
 * records requests until a test answers them, a clock that moves only when told to, ready-made
 * replies, and the fixture that joins them. A request goes from the workflow into the record, and
 * the test's answer calls the stored callback on the test's own thread. Delayed calls likewise run
 * inside advance(), so a test decides the order of events itself.
 */
#include "tests/net/oauth_fixture.h"

#include "net/credential_store.h"

#include <algorithm>

namespace tolvin::test
{
void RecordingHttpContext::send (HttpRequest&& request, ReplyCallback callback, std::stop_token)
{
    const std::scoped_lock lock (mutex);
    // Request and callback are added under one lock, so the same index finds both. The stop token
    // is not kept, so a request can be answered even after it was told to stop.
    sent.push_back ({ request.method,
                      request.url.toString(),
                      { request.formFields.begin(), request.formFields.end() },
                      request.lowSpeedTime });
    callbacks.push_back (std::move (callback));
}

HttpReply RecordingHttpContext::sendSync (HttpRequest&&)
{
    ADD_FAILURE() << "the sign-in sends nothing synchronously";
    return makeCancelledReply();
}

void RecordingHttpContext::setBearerToken (std::string_view url, std::string_view token)
{
    const std::scoped_lock lock (mutex);
    // Kept by host alone: a token set for one path is found for any URL of the same host, and a
    // later one replaces it.
    tokens[CurlUrl (std::string (url)).getHost()] = std::string (token);
}

void RecordingHttpContext::answer (std::size_t index, HttpReply reply)
{
    ReplyCallback callback;
    {
        const std::scoped_lock lock (mutex);
        // A failed assertion returns from this function only; the calling test runs on.
        ASSERT_LT (index, callbacks.size());
        ASSERT_TRUE (callbacks[index]) << "request " << index << " was answered before";
        callback = std::move (callbacks[index]);
    }
    // Called without the lock, because the callback may send the next request, and send() takes
    // the same mutex.
    callback (std::move (reply));
}

std::size_t RecordingHttpContext::count() const
{
    const std::scoped_lock lock (mutex);
    return sent.size();
}

// Returns a copy, so the caller holds no reference into a vector that later requests may move.
RecordingHttpContext::Sent RecordingHttpContext::request (std::size_t index) const
{
    const std::scoped_lock lock (mutex);
    return sent.at (index);
}

std::vector<std::string> RecordingHttpContext::paths (std::size_t from) const
{
    const std::scoped_lock lock (mutex);
    std::vector<std::string> result;
    for (auto i = from; i < sent.size(); ++i)
        result.push_back (CurlUrl (sent[i].url).getPath());
    return result;
}

std::string RecordingHttpContext::bearerToken (const std::string& url) const
{
    const std::scoped_lock lock (mutex);
    const auto found = tokens.find (CurlUrl (url).getHost());
    return found != tokens.end() ? found->second : std::string();
}

std::int64_t ManualOauthClock::nowMilliseconds()
{
    const std::scoped_lock lock (mutex);
    return now;
}

void ManualOauthClock::callAfterDelay (int delayMilliseconds, AsyncCallable callable)
{
    const std::scoped_lock lock (mutex);
    waiting.push_back ({ now + delayMilliseconds, delayMilliseconds, std::move (callable) });
}

// Sets the new time first and then runs the due calls, earliest first, so each of them sees the
// final time. From 0, advance(1000) runs a call due at 200; if that one asks for a further 300 ms,
// it is due at 1300 and stays waiting.
void ManualOauthClock::advance (std::int64_t milliseconds)
{
    std::unique_lock lock (mutex);
    now += milliseconds;
    for (;;)
    {
        // Searched afresh each time round, since the call just run may have added others and so
        // made iterators invalid. Calls due at the same time run in the order they were added.
        const auto next = std::min_element (waiting.begin(), waiting.end(),
                                            [] (const auto& a, const auto& b) { return a.due < b.due; });
        if (next == waiting.end() || next->due > now)
            return;
        auto callable = std::move (next->callable);
        waiting.erase (next);
        // The call may read the clock or ask for another delay, and both take this mutex.
        lock.unlock();
        callable();
        lock.lock();
    }
}

std::vector<int> ManualOauthClock::waitingDelays() const
{
    const std::scoped_lock lock (mutex);
    std::vector<int> delays;
    for (const auto& call : waiting)
        delays.push_back (call.delay);
    return delays;
}

HttpReply makeReply (std::int32_t status, std::string contentType, std::string body)
{
    HttpReply reply;
    reply.status = status;
    reply.contentType = std::move (contentType);
    reply.body = std::move (body);
    return reply;
}

HttpReply makeTokenReply (const std::string& refreshToken, const std::string& expiresIn)
{
    // The lifetime is put in without quotes, so it must be text that is valid JSON by itself, such
    // as a number, unless a test wants a malformed reply.
    return makeReply (200, "application/json",
                      R"({"access_token":"access-2","refresh_token":")" + refreshToken
                          + R"(","id_token":"id-2","token_type":"bearer","expires_in":)" + expiresIn + "}");
}

HttpReply makeTransferFailure (int curlCode)
{
    HttpReply reply;
    reply.error = { curlCode, networkErrorCategory() };
    return reply;
}

void OauthWorkflowTest::SetUp()
{
    // The logs are captured before the workflow exists, so lines from its construction are
    // included.
    cloudLog = std::make_unique<LogCapture> (getCloudLogger());
    generalLog = std::make_unique<LogCapture> (getGeneralLogger());
    makeWorkflow();
}

void OauthWorkflowTest::TearDown()
{
    // Destroyed here while the rest of the fixture is intact, as the workflow's callbacks use its
    // members.
    workflow.reset();
}

void OauthWorkflowTest::makeWorkflow()
{
    // When called again, the new workflow is built before the old one is destroyed, so for a
    // moment both use the same store and pending file.
    workflow = std::make_unique<OauthWorkflow> (
        http, store, folder / "persistent/oauth",
        [this] (const char* url)
        {
            // The URL is recorded even when the opener is set to report failure.
            opened.emplace_back (url);
            return openerAnswers;
        },
        clock);
    workflow->setCallback ([this] (OauthInterface::Notification notification)
                           { notifications.push_back (notification); });
}

void OauthWorkflowTest::storeRefreshToken (const std::string& token)
{
    ASSERT_TRUE (saveRefreshToken (store, token));
}

void OauthWorkflowTest::signIn()
{
    storeRefreshToken();
    workflow->loginSilently();
    http.answerLast (makeTokenReply());
    ASSERT_TRUE (workflow->isLoggedIn());
}

void OauthWorkflowTest::failWithServerError()
{
    storeRefreshToken();
    workflow->loginSilently();
    // A successful status with a body that is no token reply, which the workflow reports as a
    // failure while the stored token remains.
    http.answerLast (makeReply (200, "text/plain", "hello"));
    ASSERT_EQ (events().back(), OauthInterface::Event::Failed);
}

std::string OauthWorkflowTest::openAuthorisation()
{
    const auto before = opened.size();
    workflow->login();
    // Not a fatal assertion, as those need a function returning void. If no browser was opened,
    // the result is the previous URL, or empty text if there was none.
    EXPECT_EQ (opened.size(), before + 1) << "no browser was opened";
    return opened.empty() ? std::string() : opened.back();
}

CurlUrl OauthWorkflowTest::redirectFor (const std::string& openedUrl, const std::string& code)
{
    const auto state = CurlUrl (openedUrl).getQueryParameters()["state"];
    return CurlUrl ("app.tolvin://oidc/cb?code=" + code + "&state=" + state);
}

std::string storedTokenOf (CredentialStore& store)
{
    const auto stored = loadRefreshToken (store);
    if (const auto* token = std::get_if<std::string> (&stored))
        return *token;
    // An error's message stands in for the token, so a failed comparison in a test shows why
    // nothing could be loaded.
    return std::get<std::error_code> (stored).message();
}

std::vector<OauthInterface::Event> OauthWorkflowTest::events() const
{
    std::vector<OauthInterface::Event> result;
    for (const auto& notification : notifications)
        result.push_back (notification.event);
    return result;
}
} // namespace tolvin::test
