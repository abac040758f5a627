/*
 * Supplies the error categories for failed requests, the texts of their values and the mapping
 * from an HTTP status to a user-facing error. Error codes compare their categories by address, so
 * each accessor hands out one static instance, and codes meant to compare equal must be built from
 * it.
 */
#include "net/network_errors.h"

#include <curl/curl.h>

namespace tolvin
{
namespace
{
    // libcurl's texts are used only for the codes it may produce; larger
    // values never come from a transfer.
    constexpr int firstUnknownCurlCode = 100;

    // Lies above the three-digit HTTP statuses, so it cannot be mistaken for one.
    constexpr int noStatusReceived = 9999;
} // namespace

const char* NetworkErrorCategory::name() const noexcept
{
    return "NetworkError (curl)";
}

std::string NetworkErrorCategory::message (int value) const
{
    // 99 still gets libcurl's text, 100 gets the fixed one.
    if (value < firstUnknownCurlCode)
        return curl_easy_strerror (static_cast<CURLcode> (value));
    return "Unknown NetworkError";
}

const char* HttpStatusCodeCategory::name() const noexcept
{
    return "HttpStatusCode";
}

std::string HttpStatusCodeCategory::message (int value) const
{
    return std::to_string (value);
}

const char* UserFacingApiErrorCategory::name() const noexcept
{
    return "Online communication error";
}

std::string UserFacingApiErrorCategory::message (int value) const
{
    switch (static_cast<UserFacingApiError> (value))
    {
        // There is no default case: a number cast to the enum that names none of these, such as 9,
        // leaves the switch and gives "Unknown (API) 9".
        case UserFacingApiError::Api_ServerErr: return "Api_ServerErr";
        case UserFacingApiError::Api_NetworkErr: return "Api_NetworkErr";
        case UserFacingApiError::Api_AuthErr: return "Api_AuthErr";
        case UserFacingApiError::Api_ProtocolErr: return "Api_ProtocolErr";
    }
    return "Unknown (API) " + std::to_string (value);
}

const std::error_category& networkErrorCategory() noexcept
{
    // Built on the first call; the language makes concurrent first calls wait for it.
    static const NetworkErrorCategory category;
    return category;
}

const std::error_category& httpStatusCodeCategory() noexcept
{
    static const HttpStatusCodeCategory category;
    return category;
}

const std::error_category& userFacingApiErrorCategory() noexcept
{
    static const UserFacingApiErrorCategory category;
    return category;
}

std::error_code make_error_code (UserFacingApiError error) noexcept
{
    return { static_cast<int> (error), userFacingApiErrorCategory() };
}

std::error_code makeApiError (int status) noexcept
{
    switch (status)
    {
        // The enumerators returned here become error codes through make_error_code, which the
        // is_error_code_enum specialisation in the header allows.
        case noStatusReceived:
        case 408: return UserFacingApiError::Api_NetworkErr;
        case 401:
        case 403: return UserFacingApiError::Api_AuthErr;
        case 400:
        case 405: return UserFacingApiError::Api_ProtocolErr;
        // Takes 404 and 429 as well as 500. A success such as 200 would land here too, so call
        // this for failed replies.
        default: return UserFacingApiError::Api_ServerErr;
    }
}
} // namespace tolvin
