#pragma once

#include "net/http_context.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace tolvin::test
{
/** A web API that answers at once, on the calling thread: "/status" as
    reachable or not, as the test sets it, and "/users/whoami" with the record
    of userId; anything else with 404, noting its URL. Any thread. */
class ScriptedWebApi : public HttpContext
{
public:
    void send (HttpRequest&& request, ReplyCallback callback, std::stop_token stop = {}) override;
    HttpReply sendSync (HttpRequest&& request) override;
    void setBearerToken (std::string_view, std::string_view) override {}

    void setReachable (bool reachable) noexcept { reachableNow = reachable; }

    /** The URLs asked for, in order, "/status" left out. */
    std::vector<std::string> urls() const;

    /** A clock for a NetworkStatus over this context that moves a whole check
        interval on at every read, so that each check follows the last one after
        a millisecond. */
    std::int64_t fastCheckClock() noexcept;

    /** The id of the signed-in user's record. */
    static inline const std::string userId = "6f1c2d3e-4a5b-4c6d-8e9f-0a1b2c3d4e5f";

private:
    mutable std::mutex mutex;
    std::vector<std::string> asked;
    std::atomic<bool> reachableNow { false };
    std::atomic<std::int64_t> checkClock { 1'000'000 };
};
} // namespace tolvin::test
