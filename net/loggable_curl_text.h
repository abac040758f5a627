#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tolvin
{
/** The lines of a text from libcurl's verbose output (a header block, a
    header line or an informational text), each made fit for the log: blanks
    and the control characters 9 to 13 cut from its end, the value of a header
    that carries credentials (Authorization, Proxy-Authorization, Cookie,
    Set-Cookie) left out, and every query (from "?" up to the next blank or
    quote) removed, since queries carry codes, tokens and presigned addresses.
    Empty lines are dropped. */
std::vector<std::string> loggableCurlLines (std::string_view text);
} // namespace tolvin
