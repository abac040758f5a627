#pragma once

#include <string>
#include <string_view>

namespace tolvin
{
/** A fresh caller ID for a run: the user's name with every character other
    than an ASCII letter, digit, "_" or "-" made "_", cut to leave room for 16
    hexadecimal digits from OpenSSL's random generator, which follow it; at most
    64 characters, so it always passes the helper's caller ID rule. */
std::string makeHelperCallerId (std::string_view userName);

/** The name of the user this process runs as, "" when the system cannot tell. */
std::string currentUserName();
} // namespace tolvin
