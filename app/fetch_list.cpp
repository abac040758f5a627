/*
 * Sends the blocking GET behind the product lists and supplies the parts of list fetching that
 * need no template. The header's fetchList calls fetchListBody first and parses what it returns; a
 * JSON exception from the parsing, the filter or a record's conversion ends in
 * refuseMalformedList. The two functions at the end choose path, record type and filter: owned
 * products are all kept, while offers go through hasSingleProduct.
 */
#include "app/fetch_list.h"

#include "foundation/logging.h"
#include "net/web_services.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace tolvin::cloud
{
namespace
{
    /** How much of a malformed reply a log line shows: enough to see what came
        back, not a whole catalogue or whatever else a server put in it. */
    constexpr std::size_t loggedBodyBytes = 1024;

    /** The text cut to at most that many bytes, without splitting a UTF-8 sequence. */
    std::string_view headOf (const std::string& text, std::size_t bytes)
    {
        if (text.size() <= bytes)
            return text;
        // The longer text makes text[bytes] a valid index. If the cut falls between the bytes C3
        // and A9 of "é", A9 is a continuation byte, so the cut moves back before C3.
        while (bytes > 0 && (static_cast<unsigned char> (text[bytes]) & 0xc0) == 0x80)
            --bytes;
        return std::string_view (text).substr (0, bytes);
    }

    std::string readableName (const std::type_info& type)
    {
        int status = 0;
        // The demangler allocates its result with malloc, hence std::free as the deleter.
        const std::unique_ptr<char, decltype (&std::free)> name (
            abi::__cxa_demangle (type.name(), nullptr, nullptr, &status), &std::free);
        return status == 0 && name != nullptr ? name.get() : type.name();
    }
} // namespace

bool hasSingleProduct (const nlohmann::json& element)
{
    // On a value that is not an object, find would just give end(), and the element would be
    // skipped as unsuitable. Throwing makes fetchList refuse the whole reply instead.
    if (! element.is_object())
        throw nlohmann::json::type_error::create (
            305, std::string ("cannot use operator[] with a string argument with ") + element.type_name(), &element);
    const auto products = element.find ("products");
    // An empty array or null has size 0 and two products have size 2, so both are filtered out
    // without an error.
    return products != element.end() && products->size() == 1;
}

namespace detail
{
    std::variant<std::string, std::error_code> fetchListBody (HttpContext& http, const CurlUrl& url)
    {
        HttpRequest request (HttpRequest::Method::Get, url);
        request.formFields.emplace ("limit", "1000");
        auto reply = http.sendSync (std::move (request));
        if (const auto failure = reply.outcome())
        {
            getCloudLogger().error ("API: {}: {}", failure.message(), url.toLoggableString());
            return makeApiError (reply.status);
        }
        return std::move (reply.body);
    }

    std::error_code refuseMalformedList (const std::type_info& recordType, const CurlUrl& url,
                                         const nlohmann::json::exception& error, const std::string& body)
    {
        getCloudLogger().error ("API: Malformed response, converting to {} from: {}\n{}\n {}",
                                readableName (recordType), url.toLoggableString(), error.what(),
                                headOf (body, loggedBodyBytes));
        return UserFacingApiError::Api_ProtocolErr;
    }
} // namespace detail

ListOrError<ProductOwned> fetchOwnedProducts (HttpContext& http)
{
    return fetchList<ProductOwned> (
        http, makeApiUrl (apiPath::ownedProducts), [] (const auto&) { return true; }, "data");
}

ListOrError<ProductDiscover> fetchDiscoverProducts (HttpContext& http)
{
    return fetchList<ProductDiscover> (
        http, makeApiUrl (apiPath::discoverProducts),
        [] (const nlohmann::json& element) { return hasSingleProduct (element); }, "data");
}
} // namespace tolvin::cloud
