#include "app/log_submitter.h"

#include "app/log_archive.h"
#include "foundation/async_call.h"
#include "foundation/known_folders.h"
#include "foundation/logging.h"
#include "foundation/nesting_limited_json.h"
#include "foundation/vesk_identifiers.h"
#include "net/web_services.h"
#include "scripting/lua_function.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <utility>

namespace tolvin
{
namespace
{
    constexpr const char* submitFunctionName = "submit";
    constexpr const char* logsFolderName = "logs";
    constexpr const char* uploadContentType = "application/octet-stream";
    constexpr std::int32_t uploadSuccessStatus = 200;

    constexpr const char* signedOutText = "Error: Can't get user details.";
    constexpr const char* rateLimitedText = "Error: You submitted logs recently. Contact support.";
    constexpr const char* sendingText = "Sending logs...";
    constexpr const char* succeededText = "Your logs have been uploaded. Please notify support.";
    constexpr const char* tooLargeText = "Error: Logs too large to submit.";
    constexpr const char* apiFailurePrefix = "Error: Couldn't access API: ";
    constexpr const char* storageFailurePrefix = "Error: Couldn't access storage server: ";
    // Said of an API answer that is not an object with a text "presignedURL".
    constexpr const char* malformedReplyText = "malformed reply";

    /** The upload address of the API's answer: its "presignedURL", empty text
        when the key is absent; nothing when the answer does not have that form. */
    std::optional<std::string> readUploadAddress (const std::string& body)
    {
        const auto json = parseNestingLimitedJson (body);
        if (! json.is_object())
            return std::nullopt;
        const auto found = json.find ("presignedURL");
        if (found == json.end())
            return std::string();
        if (! found->is_string())
            return std::nullopt;
        return found->get<std::string>();
    }
} // namespace

/** What the controller and its submissions in flight share; message thread only
    (a pool job only carries a reference to it). */
struct LogSubmitter::State : std::enable_shared_from_this<State>
{
    State (const DataTree& submitLogsNode, OauthClock& clockToUse) : node (submitLogsNode), clock (clockToUse) {}

    void write (const juce::String& errorMsg, const juce::String& successMsg)
    {
        node.setProperty (veskIds::errorMsg, errorMsg, nullptr);
        node.setProperty (veskIds::successMsg, successMsg, nullptr);
    }

    void fail (const juce::String& text)
    {
        write (text, {});
        status = Status::failed;
    }

    /** Clears both texts and makes the controller ready once the delay has passed;
        every reset scheduled runs. */
    void scheduleReset()
    {
        clock.callAfterDelay (resetDelayMilliseconds,
                              [self = shared_from_this()]
                              {
                                  self->status = Status::ready;
                                  self->write ({}, {});
                              });
    }

    /** True when a submission may start, which it then marks as running; otherwise
        writes why not, except during a submission, when nothing changes. */
    bool beginSubmission (std::int64_t now)
    {
        if (status == Status::submitting)
            return false;
        if (status == Status::signedOut)
        {
            fail (signedOutText);
            return false;
        }
        // Signed, so that a clock set back before the last upload still counts as recent.
        if (now - lastSubmission < rateLimitMilliseconds)
        {
            fail (rateLimitedText);
            scheduleReset();
            return false;
        }
        status = Status::submitting;
        write ({}, sendingText);
        return true;
    }

    DataTree node;
    OauthClock& clock;
    Status status = Status::signedOut;
    /** Milliseconds since 1970 of the last successful upload. */
    std::int64_t lastSubmission = 0;
};

namespace
{
    using State = LogSubmitter::State;

    void handleUploadReply (State& state, const HttpReply& reply)
    {
        if (const auto error = reply.outcome())
        {
            state.fail (storageFailurePrefix + error.message());
            logCloudError ("LogSubmitter: S3 returned error: {}", error.message());
        }
        else if (reply.status == uploadSuccessStatus)
        {
            const auto now = state.clock.nowMilliseconds();
            state.write ({}, succeededText);
            state.status = LogSubmitter::Status::succeeded;
            state.lastSubmission = now;
            state.scheduleReset();
            log (LoggerId::cloud, logInfo, "LogSubmitter: Log submission succeeded.");
        }
        else
        {
            state.fail (storageFailurePrefix + juce::String (reply.status));
            logCloudError ("LogSubmitter: S3 returned non-200 code: {}", reply.status);
        }
    }

    void upload (HttpContext& http, std::shared_ptr<State> state, const std::string& address, std::string archive)
    {
        HttpRequest request (HttpRequest::Method::Put, CurlUrl (address));
        request.setBody (std::move (archive), uploadContentType);
        // The upload address is presigned; the API's bearer token has no business there.
        request.useBearerToken = false;
        http.sendWithCallback (std::move (request),
                               [state = std::move (state)] (HttpReply reply) { handleUploadReply (*state, reply); });
    }

    /** Packs the logs folder on the pool, then uploads from the message thread. */
    void packAndUpload (HttpContext& http, Worker& pool, std::shared_ptr<State> state, std::string address)
    {
        pool.addJob (
            [&http, state = std::move (state), address = std::move (address),
             folder = childOfFolder (getUserAppDataDirectory(), logsFolderName)]() mutable
            {
                auto packed = packLogArchive (folder, LogSubmitter::maximumLogBytes);
                std::optional<std::string> archive;
                if (packed.has_value())
                    archive.emplace (static_cast<const char*> (packed->getData()), packed->getSize());
                packed.reset();

                callAsync (
                    [&http, state = std::move (state), address = std::move (address),
                     archive = std::move (archive)]() mutable
                    {
                        if (! archive.has_value())
                        {
                            state->fail (tooLargeText);
                            logCloudError ("LogSubmitter: The logs hold more than {} bytes",
                                           LogSubmitter::maximumLogBytes);
                            return;
                        }
                        upload (http, std::move (state), address, std::move (*archive));
                    });
            });
    }

    void handleApiReply (HttpContext& http, Worker& pool, std::shared_ptr<State> state, const HttpReply& reply)
    {
        if (const auto error = reply.outcome())
        {
            state->fail (apiFailurePrefix + error.message());
            logCloudError ("LogSubmitter: API returned error: {}", error.message());
            return;
        }
        auto address = readUploadAddress (reply.body);
        if (! address.has_value())
        {
            state->fail (juce::String (apiFailurePrefix) + malformedReplyText);
            logCloudError ("LogSubmitter: API returned error: {}", malformedReplyText);
            return;
        }
        packAndUpload (http, pool, std::move (state), std::move (*address));
    }

    void startSubmission (HttpContext& http, Worker& pool, std::shared_ptr<State> state)
    {
        log (LoggerId::cloud, logInfo, "LogSubmitter: Submitting a log");
        HttpRequest request (HttpRequest::Method::Get, makeApiUrl (apiPath::logUploadAddress));
        http.sendWithCallback (std::move (request), [&http, &pool, state = std::move (state)] (HttpReply reply) mutable
                               { handleApiReply (http, pool, std::move (state), reply); });
    }

    /** What "submit" does, for the controller and for its Lua function. */
    void submitFrom (HttpContext& http, Worker& pool, const std::shared_ptr<State>& state)
    {
        if (state->beginSubmission (state->clock.nowMilliseconds()))
            startSubmission (http, pool, state);
    }
} // namespace

LogSubmitter::LogSubmitter (HttpContext& httpToUse, LoginService& loginServiceToUse, LuaCallbackConnector& connector,
                            const DataTree& node, Worker& packingPoolToUse, OauthClock& clock)
    : http (httpToUse), loginService (loginServiceToUse), packingPool (packingPoolToUse),
      state (std::make_shared<State> (node, clock))
{
    connector.connect (*this, node);
    // The function outlives the controller in Lua; once the controller has gone it does nothing.
    auto submitFunction = [weakState = std::weak_ptr<State> (state), &httpUsed = http, &pool = packingPool]
    {
        if (const auto alive = weakState.lock())
            submitFrom (httpUsed, pool, alive);
    };
    if (auto* runtime = getRuntime())
        if (auto* entry = runtime->findCallbackObject (getObjectId()))
            entry->object.set (submitFunctionName, lua::Function { std::move (submitFunction) });
    loginService.addListener (this);
    // A submitter made for a reloaded script starts from the sign-in state
    // already reached, which no notification tells again.
    loginStateChanged (loginService.getLastNotification());
}

LogSubmitter::~LogSubmitter()
{
    loginService.removeListener (this);
}

void LogSubmitter::submit()
{
    submitFrom (http, packingPool, state);
}

void LogSubmitter::loginStateChanged (OauthInterface::Notification notification)
{
    state->status = notification.event == OauthInterface::Event::LoggedIn ? Status::ready : Status::signedOut;
}

LogSubmitter::Status LogSubmitter::getStatus() const noexcept
{
    return state->status;
}
} // namespace tolvin
