/*
 * Sets up the signed-in library: warnings are sent to standard error before the downloads record
 * is loaded, and a failed sign-in is reported without ending the run.
 */
#include "tools/vesk_cli/signed_in_library.h"

#include "net/web_settings.h"
#include "tools/vesk_cli/standard_error_log.h"

#include <iostream>

namespace tolvin::vesk_cli
{
SignedInLibrary::SignedInLibrary() : apiBase (getWebSettings().apiBase)
{
    sendWarningsToStandardError();
    record.load();
}

void SignedInLibrary::signIn()
{
    if (const auto notSignedIn = session.signIn())
        std::cerr << "tolvin-vesk-cli: " << *notSignedIn << "\n";
}
} // namespace tolvin::vesk_cli
