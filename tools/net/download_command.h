#pragma once

#include <optional>
#include <string>

namespace tolvin::tools
{
/** Downloads the URL into the file through the program's file downloader,
    resuming a part file a stopped run left and verified when a digest (64
    hexadecimal digits) is given. Prints progress lines, then "Complete: FILE"
    or the failure's message;
    returns the exit code (0 complete, 1 not, 2 a digest that is not 64 digits). */
int download (const std::string& url, const std::string& file, const std::optional<std::string>& sha256Hex);
} // namespace tolvin::tools
