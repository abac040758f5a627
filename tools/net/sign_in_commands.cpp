/*
 * Signs in and out of the account service by driving an OAuth workflow and blocking until it
 * reports back. A Session ties the pieces together: the workflow sends its requests through a
 * counting HTTP context, and its callback adds each notification to a mutex-guarded list that the
 * command's thread waits on. signIn starts the workflow and feeds it redirects until it reports
 * success or failure; signOut signs in silently, then logs out. Both wait for outstanding requests
 * before returning 0, because the end of the Session stops its HTTP context.
 */
#include "tools/net/sign_in_commands.h"

#include "foundation/build_info.h"
#include "net/credential_store.h"
#include "net/http_curl_context.h"
#include "net/oauth_workflow.h"
#include "net/scripted_browser.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <initializer_list>
#include <iostream>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace tolvin::tools
{
namespace
{
    using Event = OauthInterface::Event;

    /** How every redirect of the account service to this program begins. */
    constexpr std::string_view appRedirectPrefix = "app.tolvin://";

    /** The longest wait for an answer of the account service. */
    constexpr auto answerLimit = std::chrono::seconds (90);

    /** The program's context, counting the requests still waiting for their
        replies, so that the tool ends only once its revocations were answered. */
    class CountingHttpContext final : public HttpContext
    {
    public:
        CountingHttpContext() { curl.start (stop.get_token()); }
        ~CountingHttpContext() override { stop.request_stop(); }

        // Counts the request before handing it over, so a quick reply cannot lower the count
        // before it was raised. The lock is released first, since the reply callback takes the
        // same mutex.
        void send (HttpRequest&& request, ReplyCallback callback, std::stop_token token = {}) override
        {
            {
                const std::scoped_lock lock (mutex);
                ++outstanding;
            }
            curl.send (
                std::move (request),
                [this, c = std::move (callback)] (HttpReply reply) mutable
                {
                    // The caller's callback runs before the count drops, and without the lock, so
                    // it may send a follow-up request. The count then goes 1, 2, 1 instead of
                    // touching 0 in between, which would let waitUntilIdle return too early.
                    c (std::move (reply));
                    const std::scoped_lock lock (mutex);
                    --outstanding;
                    idle.notify_all();
                },
                std::move (token));
        }

        HttpReply sendSync (HttpRequest&& request) override { return curl.sendSync (std::move (request)); }
        void setBearerToken (std::string_view url, std::string_view token) override
        {
            curl.setBearerToken (url, token);
        }

        /** Waits until every request sent has had its reply, or the limit passed. */
        void waitUntilIdle()
        {
            std::unique_lock lock (mutex);
            // Returns in either case without telling the caller which; with nothing outstanding
            // there is no wait.
            idle.wait_for (lock, answerLimit, [this] { return outstanding == 0; });
        }

    private:
        // Declared before the context, whose destruction still hands out cancelled replies.
        std::mutex mutex;
        std::condition_variable idle;
        int outstanding = 0;
        std::stop_source stop;
        HttpCurlContext curl { build::userAgent };
    };

    /** The workflow's notifications, which come on the HTTP thread too. */
    class Notifications
    {
    public:
        // Appends instead of replacing, so reports that arrive before next is called are kept, in
        // order.
        void add (OauthInterface::Notification notification)
        {
            const std::scoped_lock lock (mutex);
            seen.push_back (notification);
            changed.notify_all();
        }

        /** The first of the events reported after the ones already taken; none when none came in time. */
        std::optional<OauthInterface::Notification> next (std::initializer_list<Event> events)
        {
            std::unique_lock lock (mutex);
            std::optional<OauthInterface::Notification> found;
            changed.wait_for (lock, answerLimit,
                              [&]
                              {
                                  // Reports that match none of the events are passed over for
                                  // good, and the match itself is taken too. With BrowserOpened
                                  // and LoggedIn in the list, the first call in signIn returns the
                                  // former and leaves taken at 1, so the second starts at
                                  // LoggedIn. The limit covers the whole wait, not each report.
                                  for (; taken < seen.size() && ! found; ++taken)
                                      for (const auto event : events)
                                          if (seen[taken].event == event)
                                              found = seen[taken];
                                  return found.has_value();
                              });
            return found;
        }

    private:
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<OauthInterface::Notification> seen;
        std::size_t taken = 0;
    };

    /** What the sign-in tools share: the context, the store, the workflow and its reports. */
    struct Session
    {
        // The opener and the callback keep a pointer to this object, so it must stay where it was
        // built.
        explicit Session (bool scripted)
            : workflow (http, *store, OauthWorkflow::getDefaultPendingFile(),
                        scripted ? OauthWorkflow::UrlOpener ([this] (const char* url) { return browser.open (url); })
                                 : OauthWorkflow::UrlOpener())
        {
            workflow.setCallback ([this] (auto notification) { notifications.add (notification); });
        }

        /** Prints why a report is not the one hoped for; returns the exit code 1. */
        int failed (const std::optional<OauthInterface::Notification>& notification)
        {
            if (! notification)
                std::cerr << "tolvin-net: the account service did not answer in time\n";
            else if (notification->event == Event::LoggedOut)
                std::cerr << "tolvin-net: not signed in\n";
            else
            {
                std::cerr << "tolvin-net: sign-in failed: " << OauthInterface::outcomeName (notification->outcome);
                if (notification->outcome == OauthInterface::Outcome::FailedToLaunchBrowser)
                    if (const auto why = browser.getLastFailure(); ! why.empty())
                        std::cerr << ": the scripted browser found no redirect, " << why
                                  << " (a sign-in page that waits for a person; the stand-in redirects at once"
                                     " when started with --auto-approve)";
                std::cerr << "\n";
            }
            return 1;
        }

        /** Hands the redirect to the workflow; prints why when it was not taken and returns false. */
        bool handOver (const std::string& redirect)
        {
            if (workflow.handleBrowserCallback (CurlUrl (redirect)))
                return true;
            std::cerr << "tolvin-net: the redirect does not belong to a sign-in this program started\n";
            return false;
        }

        // Members are built in this order and destroyed in reverse: JUCE is up first and goes
        // last, while the workflow, which uses the members above it, is built last and goes first.
        juce::ScopedJuceInitialiser_GUI juce;
        CountingHttpContext http;
        ScriptedBrowser browser { http };
        std::shared_ptr<CredentialStore> store = platformCredentialStore();
        Notifications notifications;
        OauthWorkflow workflow;
    };

    /** The redirect that the browser handed back: the scripted browser's, else a line of standard input. */
    std::optional<std::string> redirectFromBrowser (Session& session, bool scripted)
    {
        if (scripted)
            return session.browser.takeRedirect();
        std::cerr << "Paste the app.tolvin:// address the browser was sent to:\n";
        std::string line;
        // End of input gives no redirect, which signIn answers with 1; an empty line comes back as
        // an empty string, fails the prefix check there and gives 2.
        if (! std::getline (std::cin, line))
            return std::nullopt;
        return line;
    }

    bool isAppRedirect (std::string_view text)
    {
        return text.starts_with (appRedirectPrefix);
    }
} // namespace

int signIn (const SignInOptions& options)
{
    Session session (options.scripted);
    if (options.silent)
        session.workflow.loginSilently();
    else if (! options.redirect.empty())
    {
        if (! session.handOver (options.redirect))
            return 1;
    }
    else
        session.workflow.login();

    // BrowserOpened is the one report that keeps the loop going: a redirect is fetched and handed
    // over, and the next pass waits for what the workflow makes of it. A redirect from the command
    // line was handed over already, so its result can end the first pass.
    for (;;)
    {
        const auto notification =
            session.notifications.next ({ Event::LoggedIn, Event::LoggedOut, Event::Failed, Event::BrowserOpened });
        if (! notification || notification->event != Event::BrowserOpened)
        {
            if (! notification || notification->event != Event::LoggedIn)
                return session.failed (notification);
            break;
        }
        const auto redirect = redirectFromBrowser (session, options.scripted);
        if (! redirect)
        {
            std::cerr << "tolvin-net: no redirect was given\n";
            return 1;
        }
        // Looks just at how the text begins, so a wrong paste gets its own message and exit code;
        // whether the redirect belongs to this sign-in is decided in handOver.
        if (! isAppRedirect (*redirect))
        {
            std::cerr << "tolvin-net: expected the " << appRedirectPrefix << " address the browser was sent to, not '"
                      << *redirect << "'\n";
            return 2;
        }
        if (! session.handOver (*redirect))
            return 1;
    }

    const auto refresh = session.workflow.getSecondsUntilRefresh();
    // Rounds to whole seconds, so 3599.6 prints as 3600; without a refresh time it prints 0.
    std::cout << "Signed in; refresh in " << (refresh ? std::llround (*refresh) : 0) << " s" << std::endl;
    session.http.waitUntilIdle();
    return 0;
}

// If the silent sign-in reports LoggedOut, there is no session to end, and the command still
// prints "Signed out" and returns 0.
int signOut()
{
    Session session (false);
    session.workflow.loginSilently();
    const auto notification = session.notifications.next ({ Event::LoggedIn, Event::LoggedOut, Event::Failed });
    if (! notification || notification->event == Event::Failed)
        return session.failed (notification);
    if (notification->event == Event::LoggedIn)
    {
        session.workflow.logoutSilently();
        if (const auto out = session.notifications.next ({ Event::LoggedOut }); ! out)
            return session.failed (out);
    }
    session.http.waitUntilIdle();
    std::cout << "Signed out" << std::endl;
    return 0;
}
} // namespace tolvin::tools
