#include "tools/vesk_cli/preferences_command.h"

#include "app/preferences.h"
#include "foundation/logging.h"
#include "foundation/named_lock.h"
#include "tools/vesk_cli/standard_error_log.h"
#include "tools/vesk_cli/subcommand.h"

#include <iostream>
#include <string>

namespace tolvin::vesk_cli
{
namespace
{
    void printDocument (const char* which, const juce::File& file, const nlohmann::json& document)
    {
        std::cout << which << "\t" << file.getFullPathName() << "\t"
                  << document.dump (-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    }
} // namespace

// "common<TAB>FILE<TAB>DOCUMENT", then the same for "user"; a missing file
// prints {}, one that cannot be read {} with the reason on standard error.
int printProductPreferences (std::span<const std::string_view> arguments)
{
    sendWarningsToStandardError();

    // Held across the read, so that a lock that cannot be taken is told apart from missing files.
    const NamedLock::ScopedEntry entry (getPreferencesLock());
    if (! entry.isEntered())
        return failure;

    const auto bundle = juce::String::fromUTF8 (arguments[0].data(), static_cast<int> (arguments[0].size()));
    const auto preferences = ProductPreferences::open ({}, {}, bundle);
    printDocument ("common", preferences.getCommonFile(), preferences.common);
    printDocument ("user", preferences.getUserFile(), preferences.user);
    std::cout << std::flush;
    return success;
}
} // namespace tolvin::vesk_cli
