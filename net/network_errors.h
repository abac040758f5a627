#pragma once

#include <string>
#include <system_error>
#include <type_traits>

namespace tolvin
{
/** Transfer failures: the values are libcurl's easy result codes (CURLcode). */
class NetworkErrorCategory : public std::error_category
{
public:
    const char* name() const noexcept override;
    /** libcurl's own text below 100 (negative values included), else "Unknown NetworkError". */
    std::string message (int value) const override;
};

/** HTTP answers that the outcome rule counts as failures: the value is the status. */
class HttpStatusCodeCategory : public std::error_category
{
public:
    const char* name() const noexcept override;
    /** The status as decimal text, "404". */
    std::string message (int value) const override;
};

/** A request that was cancelled before its reply; only the value 1 is made. */
class HttpCancellationCategory : public std::error_category
{
public:
    const char* name() const noexcept override { return "HttpCancellation"; }
    std::string message (int) const override { return "Http request cancelled"; }
};

/** The failures of the online services as the user interface names them; each
    value's message is the key under which the scripts find the text to show. */
enum class UserFacingApiError : int
{
    Api_ServerErr = 1,  ///< the service answered with an error, or another failure
    Api_NetworkErr = 2, ///< no answer (no HTTP status), or a request time-out
    Api_AuthErr = 3,    ///< the service refused the credentials
    Api_ProtocolErr = 4 ///< the request or the answer did not fit the protocol
};

/** The category of UserFacingApiError values. */
class UserFacingApiErrorCategory : public std::error_category
{
public:
    const char* name() const noexcept override;
    /** The value's name, or "Unknown (API) " followed by the value. */
    std::string message (int value) const override;
};

/** The one instance of each category; any thread. */
const std::error_category& networkErrorCategory() noexcept;
const std::error_category& httpStatusCodeCategory() noexcept;
const std::error_category& userFacingApiErrorCategory() noexcept;

inline const std::error_category& httpCancellationCategory() noexcept
{
    static const HttpCancellationCategory category;
    return category;
}

/** The code of a cancelled request: {1, HttpCancellationCategory}. */
inline std::error_code makeCancelledError() noexcept
{
    return { 1, httpCancellationCategory() };
}

/** Lets a UserFacingApiError convert to a std::error_code. */
std::error_code make_error_code (UserFacingApiError error) noexcept;

/** The user-facing error of a failed reply's HTTP status (9999: no status arrived). */
std::error_code makeApiError (int status) noexcept;
} // namespace tolvin

template <>
struct std::is_error_code_enum<tolvin::UserFacingApiError> : std::true_type
{
};
