/*
 * Works out where the helper's Unix socket lies: one function picks the folder, the other adds a
 * file name made from the caller ID. The path follows from the folder and the caller ID alone, so
 * two processes that pass the same values arrive at the same socket.
 */
#include "foundation/helper_rpc_endpoint.h"

#include "foundation/helper_rpc_protocol.h"
#include "foundation/known_folders.h"
#include "foundation/sha256.h"
#include "foundation/sha256_hex.h"

#include <cerrno>
#include <cstdlib>

namespace tolvin
{
namespace
{
    constexpr const char* socketFolderName = "tolvin-vesk-helper";
    constexpr const char* elevatedSocketFolder = "/run/tolvin-vesk-helper";
    constexpr int digestDigits = 32;
} // namespace

// A root-owned folder under /run for the elevated helper, whose socket a user may
// reach but nobody may replace; the user's runtime folder for a helper of their own.
juce::File getHelperSocketFolder (bool elevated)
{
    if (elevated)
        return juce::File (elevatedSocketFolder);

    // An unset, empty or relative variable leads to the temporary folder instead.
    const char* runtime = std::getenv ("XDG_RUNTIME_DIR");
    if (runtime != nullptr && juce::File::isAbsolutePath (juce::String::fromUTF8 (runtime)))
        return juce::File (juce::String::fromUTF8 (runtime)).getChildFile (socketFolderName);

    return childOfFolder (getTemporaryDirectory(), socketFolderName);
}

HelperSocketPath helperSocketPath (const juce::File& folder, std::string_view callerId)
{
    if (! isValidHelperCallerId (callerId))
        return { {}, "Invalid caller ID", EINVAL };

    const auto folderPath = folder.getFullPathName().toStdString();
    if (folderPath.empty() || ! juce::File::isAbsolutePath (folder.getFullPathName()))
        return { {}, "No folder for the helper's socket", ENOENT };

    auto path = folderPath + "/" + std::string (helperEndpointPrefix) + std::string (callerId);
    if (path.size() <= longestHelperSocketPath)
        return { std::move (path), {} };

    // A caller ID that makes the path too long is replaced by the first 32 hex digits of its
    // SHA-256, 128 bits, so the name has a fixed length and still differs between callers in
    // practice. Under /run/tolvin-vesk-helper the path then takes 23 + 1 + 32 = 56 bytes plus the
    // prefix.
    const auto digest = sha256 (callerId.data(), callerId.size());
    if (! digest)
        return { {}, "Digest of the caller ID failed", EINVAL };

    path = folderPath + "/" + std::string (helperEndpointPrefix)
           + toHexText (*digest).substring (0, digestDigits).toStdString();
    if (path.size() <= longestHelperSocketPath)
        return { std::move (path), {} };

    // The name's length no longer depends on the caller ID, so a shorter folder path is the only
    // remedy.
    return { {},
             "Socket path too long for a Unix socket address (" + std::to_string (path.size()) + " > "
                 + std::to_string (longestHelperSocketPath) + " bytes): " + path,
             ENAMETOOLONG };
}
} // namespace tolvin
