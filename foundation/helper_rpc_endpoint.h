#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <string_view>

namespace tolvin
{
/** The prefix of every endpoint name; the caller ID follows it. */
inline constexpr std::string_view helperEndpointPrefix = "app_tolvin_vesk_helper_";

/** The longest path a Unix socket address holds (sun_path less its terminating NUL). */
inline constexpr std::size_t longestHelperSocketPath = 107;

/** The folder that holds the helper's sockets. Elevated (the helper runs as
    root): "/run/tolvin-vesk-helper", which only root may write. Otherwise the
    user's own "$XDG_RUNTIME_DIR/tolvin-vesk-helper", or "tolvin-vesk-helper" in
    the user's temporary folder when that variable does not name an absolute
    folder; empty when neither exists. The helper passes whether it runs as
    root, the client whether the helper it starts will. Creates nothing. */
juce::File getHelperSocketFolder (bool elevated);

/** Where the helper of a caller ID listens, or why it cannot. */
struct HelperSocketPath
{
    std::string path;  ///< empty on failure
    std::string error; ///< empty on success
    int errorCode = 0; ///< on failure EINVAL (caller ID), ENOENT (folder) or ENAMETOOLONG
};

/** The socket of the caller ID in the folder: "<folder>/app_tolvin_vesk_helper_<caller ID>"
    when that fits a Unix socket address, else the prefix followed by the first 32
    hexadecimal digits of the caller ID's SHA-256, which has a fixed length. Refused
    (error set) for an invalid caller ID, an empty or relative folder, or a folder so
    long that even the short name does not fit. Client and helper both find the path here. */
HelperSocketPath helperSocketPath (const juce::File& folder, std::string_view callerId);
} // namespace tolvin
