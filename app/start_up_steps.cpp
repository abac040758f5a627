/*
 * Independent steps that turn the command line, the configured name, the environment and the
 * program's resources into what the start-up needs. They share no state, and the start-up can call
 * each one by itself. Unusable input leads to a fallback instead of an error: the default wait, a
 * placeholder for an address, or an empty image path after a warning.
 */
#include "app/start_up_steps.h"

#include "app/process_lock.h"
#include "foundation/atomic_file_write.h"
#include "foundation/known_folders.h"
#include "foundation/logging.h"
#include "net/curl_url.h"

#include <cstdlib>

namespace tolvin
{
namespace
{
    constexpr const char* stagingMark = " STAGING";
    constexpr const char* addressMark = "://";
    constexpr const char* unparsedAddress = "<address>";
    constexpr const char* notificationImageResource = "Images/Tolvin-Logomark-White-64x64-Alpha-Channel-RGB.png";
    constexpr const char* notificationImageFile = "NotificationsImage.png";
} // namespace

juce::StringArray splitStartUpCommandLine (const juce::String& commandLine)
{
    juce::StringArray tokens;
    tokens.addTokens (commandLine, " \n\r\t", "\"");
    return tokens;
}

juce::String loggableCommandLine (const juce::String& commandLine)
{
    auto tokens = splitStartUpCommandLine (commandLine);
    // Two blanks in a row give an empty token, which would show as a doubled blank after joining.
    tokens.removeEmptyStrings();
    for (auto& token : tokens)
        if (token.contains (addressMark))
        {
            // The split keeps the quotes on a token, and they are not part of the address, so they
            // come off before parsing.
            const auto loggable = CurlUrl (token.unquoted().toStdString()).toLoggableString();
            token = loggable.empty() ? juce::String (unparsedAddress) : juce::String (loggable);
        }
    return tokens.joinIntoString (" ");
}

juce::String preferencesNameFor (const juce::String& configuredName)
{
    return configuredName.upToFirstOccurrenceOf (stagingMark, false, false);
}

std::chrono::milliseconds processLockLimit()
{
    const char* value = std::getenv (processLockLimitVariable);
    const auto text = juce::String::fromUTF8 (value != nullptr ? value : "");
    // The empty check is needed because containsOnly accepts an empty text. Nine digits at most
    // keep the wait below 1,000,000,000 ms; "0" is valid, while "-5" and "5s" give the default.
    if (text.isEmpty() || ! text.containsOnly ("0123456789") || text.length() > 9)
        return ProcessLock::defaultLimit;
    return std::chrono::milliseconds (text.getLargeIntValue());
}

juce::String prepareNotificationImage (const ResourceFinder& finder, const juce::File& temporaryFolder)
{
    const auto image = finder.createInputStream (notificationImageResource);
    if (image.stream == nullptr)
    {
        logWarning (LoggerId::general,
                    fmt::format ("Start-up: no {}; notifications show no image", notificationImageResource));
        return {};
    }
    // The name is fixed, so each start replaces the copy of the one before.
    const auto target = childOfFolder (temporaryFolder, notificationImageFile);
    if (const auto written = writeStreamToFileAtomically (target, *image.stream); written.failed())
    {
        logWarning (LoggerId::general, fmt::format ("Start-up: cannot write {}: {}; notifications show no image",
                                                    target.getFullPathName(), written.getErrorMessage()));
        return {};
    }
    return target.getFullPathName();
}
} // namespace tolvin
