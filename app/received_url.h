#pragma once

#include "net/curl_url.h"

#include <juce_core/juce_core.h>

namespace tolvin
{
/** Where the program's own "app.tolvin://" addresses lead: the sign-in
    workflow's redirect handlers and the main window. */
class ReceivedUrlTarget
{
public:
    virtual ~ReceivedUrlTarget() = default;

    /** The account service's sign-in redirect. */
    virtual void handleBrowserCallback (const CurlUrl& redirect) = 0;
    /** The account service's sign-out redirect. */
    virtual void handleLogoutCallback() = 0;
    /** Brings the main window to the front (after a short delay, the target's concern). */
    virtual void bringToFront() = 0;
};

/** A command line of the first start or one handed over by a later start:
    the double quotes at its start and end are removed, and only a text that
    then begins with "app.tolvin://", in exactly this case, goes on to
    handleAppUrl. Anything else, an empty text included, does nothing. Message thread. */
void handleReceivedCommandLine (const juce::String& commandLine, ReceivedUrlTarget& target);

/** A path starting "/oidc/" (with case) that is "/oidc/cb" or "/oidc/logout",
    A to Z compared without case, completes a sign-in or a sign-out; other paths
    do nothing. The window comes to the front in every case. Message thread. */
void handleAppUrl (const CurlUrl& url, ReceivedUrlTarget& target);
} // namespace tolvin
