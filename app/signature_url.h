#pragma once

#include "net/curl_url.h"

namespace tolvin
{
/** The download's URL with ".sig" after its path, its query kept: where a
    file host, and the update site, keep a file's detached signature. */
CurlUrl signatureUrlOf (const CurlUrl& url);
} // namespace tolvin
