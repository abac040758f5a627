/*
 * Runs HTTP transfers on one thread that drives a libcurl multi handle. Other threads reach it
 * through a queue of jobs: send wraps the new transfer in a job, post queues the job and wakes the
 * poll, and the loop adds the handle, drives it and completes it once libcurl reports it done. A
 * cancellation travels the same way, so the list of transfers needs no lock. sendSync bypasses the
 * queue and blocks its caller on an easy handle of its own. Bearer tokens are shared between the
 * calling threads under a separate mutex.
 */
#include "net/http_curl_context.h"

#include "foundation/logging.h"
#include "foundation/program_thread.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace tolvin
{
namespace
{
    // How long the HTTP thread waits for its sockets before it looks at the
    // queue and the stop token again, when nothing wakes it sooner.
    constexpr int pollMilliseconds = 200;

    void initialiseCurlOnce()
    {
        // Contexts made at the same moment on several threads wait here until the first
        // initialisation has returned. The cleanup is tied to program exit, not to a context,
        // because another context may still be using libcurl when one goes.
        static std::once_flag once;
        std::call_once (once,
                        []
                        {
                            curl_global_init (CURL_GLOBAL_DEFAULT);
                            std::atexit (curl_global_cleanup);
                        });
    }
} // namespace

HttpCurlContext::HttpCurlContext (std::string agent) : userAgent (std::move (agent))
{
    initialiseCurlOnce();
    multi.reset (curl_multi_init());
}

HttpCurlContext::~HttpCurlContext()
{
    // Joining from the HTTP thread throws (resource deadlock would occur).
    if (loopThread.joinable())
        loopThread.join();

    // Stop callbacks of the unrun transfers may still post while those go, so
    // they go from a list of their own, not from the queue being posted to.
    std::vector<Job> unrun;
    {
        // The list is declared outside this block, so the jobs are destroyed after the lock is
        // released. Destroyed under it, a stop callback that posts would lock the same mutex again
        // and hang.
        const std::scoped_lock lock (queueMutex);
        unrun.swap (queue);
    }
}

void HttpCurlContext::start (std::stop_token stop)
{
    // A second call ends here and its token is ignored. A thread whose loop has ended stays
    // joinable until it is joined, so a stopped context is not started again either.
    if (loopThread.joinable())
        return;
    loopThread = startProgramThread ([this, stop = std::move (stop)] { loop (stop); });
}

void HttpCurlContext::send (HttpRequest&& request, ReplyCallback callback, std::stop_token stop)
{
    if (! checkCallback (request, callback))
        return;

    const auto serial = nextSerial.fetch_add (1, std::memory_order_relaxed);
    // Taken before the next line moves the request away, since the lookup reads its URL. It also
    // fixes the token on the sender's thread.
    const auto settings = settingsFor (request);
    auto transfer = std::make_unique<CurlTransfer> (std::move (request), std::move (callback), settings);
    transfer->cancelOnStop (
        std::move (stop),
        [this, serial]
        {
            // A stop can be requested on any thread, so the removal is posted instead of done
            // here. The job carries the serial, not a pointer: if transfer 7 has already completed
            // while 8 runs, the job for 7 matches nothing.
            post (
                [this, serial]
                {
                    removeAndComplete ([serial] (const Listed& listed) { return listed.serial == serial; },
                                       [] (CurlTransfer& cancelled) { cancelled.complete (makeCancelledReply()); });
                });
        });

    post (
        [this, listed = Listed { serial, std::move (transfer) }]() mutable
        {
            // Runs on the HTTP thread. Moving the entry into the list, or growing the list later,
            // moves just the owning pointer, so the easy handle that libcurl now knows stays where
            // it is.
            curl_multi_add_handle (multi.get(), listed.transfer->handle());
            transfers.push_back (std::move (listed));
        });
}

HttpReply HttpCurlContext::sendSync (HttpRequest&& request)
{
    // Declared outside the block so that it outlives the transfer whose callback writes to it. The
    // dereference at the end relies on finish having run that callback.
    std::optional<HttpReply> result;
    {
        const auto settings = settingsFor (request);
        CurlTransfer transfer (
            std::move (request), [&result] (HttpReply reply) { result = std::move (reply); }, settings);
        transfer.finish (curl_easy_perform (transfer.handle()));
    }
    return std::move (*result);
}

void HttpCurlContext::setBearerToken (std::string_view url, std::string_view token)
{
    // The key is the host alone, so a token set through one path serves other paths on that host,
    // and setting it again replaces the old one.
    auto host = CurlUrl (std::string (url)).getHost();
    const std::scoped_lock lock (tokenMutex);
    bearerTokens.insert_or_assign (std::move (host), std::string (token));
}

CurlTransfer::Settings HttpCurlContext::settingsFor (const HttpRequest& request) const
{
    return { userAgent, request.useBearerToken ? bearerTokenFor (request.url) : std::string(), maxBodyBytes };
}

std::string HttpCurlContext::bearerTokenFor (const CurlUrl& url) const
{
    const auto host = url.getHost();
    const std::scoped_lock lock (tokenMutex);
    const auto found = bearerTokens.find (host);
    return found != bearerTokens.end() ? found->second : std::string();
}

void HttpCurlContext::post (Job job)
{
    {
        const std::scoped_lock lock (queueMutex);
        queue.push_back (std::move (job));
    }
    // A wakeup sent while no poll is waiting makes the next poll return at once, so a job queued
    // just before the poll does not wait out the interval.
    curl_multi_wakeup (multi.get());
}

void HttpCurlContext::runQueued()
{
    std::vector<Job> jobs;
    {
        const std::scoped_lock lock (queueMutex);
        // Jobs run in the order posted and without the lock, so a job may itself post. What it
        // posts waits for the next call.
        jobs.swap (queue);
    }
    for (auto& job : jobs)
        job();
}

void HttpCurlContext::performAndProcessFinished()
{
    int running = 0;
    curl_multi_perform (multi.get(), &running);

    int left = 0;
    while (const CURLMsg* message = curl_multi_info_read (multi.get(), &left))
    {
        if (message->msg != CURLMSG_DONE)
            continue;
        // The message goes when its handle leaves the multi handle: keep what is needed.
        CURL* const handle = message->easy_handle;
        const CURLcode result = message->data.result;
        removeAndComplete ([handle] (const Listed& listed) { return listed.transfer->handle() == handle; },
                           [result] (CurlTransfer& finished) { finished.finish (result); });
    }
}

template <typename Matches, typename Step>
void HttpCurlContext::removeAndComplete (Matches matches, Step step)
{
    const auto found = std::find_if (transfers.begin(), transfers.end(), matches);
    if (found == transfers.end())
        return;
    // The handle must leave the multi handle before the transfer that owns it is destroyed. The
    // entry also leaves the list before the step runs, so the step works on a transfer that no
    // later search can find.
    curl_multi_remove_handle (multi.get(), found->transfer->handle());
    auto listed = std::move (*found);
    transfers.erase (found);
    step (*listed.transfer);
}

void HttpCurlContext::loop (std::stop_token stop)
{
    log (LoggerId::cloud, logTrace, "Http: Starting http context loop");
    // If stop was already requested, this wakes the handle right here and the first poll returns
    // at once.
    const std::stop_callback wakeOnStop (stop, [this] { curl_multi_wakeup (multi.get()); });

    performAndProcessFinished();
    while (true)
    {
        runQueued();
        if (curl_multi_poll (multi.get(), nullptr, 0, pollMilliseconds, nullptr) == CURLM_OK)
            performAndProcessFinished();
        if (stop.stop_requested())
            break;
    }

    log (LoggerId::cloud, logTrace, "Http: Stopping http context loop");
    // A last round: requests still queued enter the list and so get a cancelled reply below, and
    // transfers that have just finished deliver their real result.
    runQueued();
    performAndProcessFinished();

    for (auto& listed : transfers)
    {
        curl_multi_remove_handle (multi.get(), listed.transfer->handle());
        // A reply callback that calls send here adds to the queue, not to this list, so the
        // iteration stays valid.
        listed.transfer->complete (makeCancelledReply());
    }
    transfers.clear();
}
} // namespace tolvin
