#pragma once

#include "net/curl_transfer.h"
#include "net/http_context.h"

#include <curl/curl.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace tolvin
{
/** The program's HttpContext over libcurl. Requests given to send run
    together on the context's own thread, the HTTP thread, through one libcurl
    multi handle; sendSync runs an easy handle on the calling thread. Every
    transfer speaks only http and https (redirects too), follows at most 10
    redirects, gives up connecting after 20 s and always verifies the peer's
    TLS certificate and host name. Not copyable. */
class HttpCurlContext final : public HttpContext
{
public:
    /** Sent as every request's User-Agent unless empty. The HTTP thread is
        not started: requests sent before start wait for it. */
    explicit HttpCurlContext (std::string userAgent);
    HttpCurlContext (const HttpCurlContext&) = delete;
    HttpCurlContext& operator= (const HttpCurlContext&) = delete;

    /** Joins the HTTP thread, which ends only once stop was requested on the
        token given to start: the owner requests stop first. Requests that
        never ran are released without a reply. Destroyed on the HTTP thread
        itself (inside a reply callback) the join throws std::system_error
        (resource deadlock would occur) out of this noexcept destructor, so
        the program ends instead of hanging. */
    ~HttpCurlContext() override;

    /** Starts the HTTP thread unless it runs. A stop requested on the token
        wakes the thread at once; it then gives every transfer in flight the
        cancelled reply and ends. Throws std::system_error when no thread can
        be made. */
    void start (std::stop_token stop);

    void send (HttpRequest&& request, ReplyCallback callback, std::stop_token stop = {}) override;
    HttpReply sendSync (HttpRequest&& request) override;
    void setBearerToken (std::string_view url, std::string_view token) override;

    /** The most a body collected in memory may hold; a longer one fails with
        libcurl's write error. A body given to onData has no limit. */
    static constexpr std::size_t maxBodyBytes = std::size_t { 64 } << 20;

private:
    using Job = UniqueFunction<void()>;

    struct Listed
    {
        std::uint64_t serial;
        std::unique_ptr<CurlTransfer> transfer;
    };

    struct MultiDeleter
    {
        void operator() (CURLM* multi) const noexcept { curl_multi_cleanup (multi); }
    };

    /** What a transfer of the request takes from the context; the bearer
        token is looked up now, so a token set later does not change it. */
    CurlTransfer::Settings settingsFor (const HttpRequest& request) const;
    std::string bearerTokenFor (const CurlUrl& url) const;
    /** Queues a job for the HTTP thread and wakes it; any thread. */
    void post (Job job);
    void loop (std::stop_token stop);
    void runQueued();
    void performAndProcessFinished();
    /** Completes the listed transfer through the step, then destroys it; a
        transfer no longer listed is left alone. HTTP thread only. */
    template <typename Matches, typename Step>
    void removeAndComplete (Matches matches, Step step);

    const std::string userAgent;
    std::unique_ptr<CURLM, MultiDeleter> multi;

    mutable std::mutex tokenMutex;
    /** Bearer tokens by host name; guarded by tokenMutex. */
    std::unordered_map<std::string, std::string> bearerTokens;

    /** Names each transfer, so that a late cancellation finds no other one. */
    std::atomic<std::uint64_t> nextSerial { 1 };

    std::thread loopThread;

    /** Guards only the queue; never held while a job runs. */
    std::mutex queueMutex;
    std::vector<Job> queue;

    /** The transfers in the multi handle; HTTP thread only. */
    std::vector<Listed> transfers;
};
} // namespace tolvin
