/*
 * Inserts the suffix ahead of the first "?" or "#", so "a/b.exe?x=1" becomes "a/b.exe.sig?x=1";
 * without either mark it goes last.
 */
#include "app/signature_url.h"

#include <string>

namespace tolvin
{
CurlUrl signatureUrlOf (const CurlUrl& url)
{
    auto text = url.toString();
    const auto authority = text.find ("://");
    const auto end = text.find_first_of ("?#", authority == std::string::npos ? 0 : authority + 3);
    text.insert (end == std::string::npos ? text.size() : end, ".sig");
    return CurlUrl (text);
}
} // namespace tolvin
