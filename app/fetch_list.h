#pragma once

#include "app/cloud_records.h"
#include "foundation/unique_function.h"
#include "net/http_context.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <system_error>
#include <typeinfo>
#include <variant>
#include <vector>

namespace tolvin::cloud
{
/** Decides which elements of a list reply are read into records. */
using ElementFilter = UniqueFunction<bool (const nlohmann::json& element)>;

/** The records of a list reply, in the reply's order, or why there are none. */
template <typename Record>
using ListOrError = std::variant<std::vector<Record>, std::error_code>;

/** The discover list's filter: true when the element's "products" holds
    exactly one value by nlohmann-json's size rule (so a lone text passes and
    then fails the read); false without "products". Throws nlohmann-json's
    type error for an element that is not an object. */
bool hasSingleProduct (const nlohmann::json& element);

namespace detail
{
    /** Sends the one GET of a list (the form field limit=1000) and gives the
        body of a successful reply, or the user-facing error of a failed one,
        logged as "API: {failure}: {url}". */
    std::variant<std::string, std::error_code> fetchListBody (HttpContext& http, const CurlUrl& url);

    /** Logs a reply that does not read as a list of recordType and gives Api_ProtocolErr. */
    std::error_code refuseMalformedList (const std::type_info& recordType, const CurlUrl& url,
                                         const nlohmann::json::exception& error, const std::string& body);
} // namespace detail

/** Fetches a list from the web API with one blocking GET (no further pages):
    the array (or any value, walked as nlohmann-json walks it) under key in the
    reply object, each element that passes the filter read as a Record. Any
    JSON error in any element fails the whole list with Api_ProtocolErr;
    failed exchanges give makeApiError of the status. Blocks its thread: call
    it from a worker, never the message thread. */
template <typename Record>
ListOrError<Record> fetchList (HttpContext& http, CurlUrl url, ElementFilter filter, std::string_view key)
{
    auto bodyOrError = detail::fetchListBody (http, url);
    if (const auto* error = std::get_if<std::error_code> (&bodyOrError))
        return *error;

    const auto& body = std::get<std::string> (bodyOrError);
    try
    {
        const auto reply = nlohmann::json::parse (body);
        std::vector<Record> records;
        for (const auto& element : reply.at (key))
            if (filter (element))
                records.push_back (element.template get<Record>());
        return records;
    }
    catch (const nlohmann::json::exception& error)
    {
        return detail::refuseMalformedList (typeid (Record), url, error, body);
    }
}

/** The signed-in user's products: GET of the web API's owned path, "data". */
ListOrError<ProductOwned> fetchOwnedProducts (HttpContext& http);

/** The products on offer: GET of the web API's discover path, "data", with hasSingleProduct. */
ListOrError<ProductDiscover> fetchDiscoverProducts (HttpContext& http);
} // namespace tolvin::cloud
