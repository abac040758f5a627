/*
 * Turns a received command line into calls on the target. An accepted text is parsed into an
 * address whose path picks at most one of the two redirect handlers, and raising the window comes
 * last.
 */
#include "app/received_url.h"

#include <algorithm>
#include <string_view>

namespace tolvin
{
namespace
{
    constexpr std::string_view appUrlPrefix = "app.tolvin://";
    constexpr std::string_view oidcPrefix = "/oidc/";
    constexpr std::string_view browserCallbackPath = "/oidc/cb";
    constexpr std::string_view logoutCallbackPath = "/oidc/logout";

    char lowerAsciiLetter (char c)
    {
        return c >= 'A' && c <= 'Z' ? static_cast<char> (c - 'A' + 'a') : c;
    }

    // Only A to Z fold, whatever the locale, so no other character can pass for one of these.
    bool equalsIgnoringAsciiCase (std::string_view text, std::string_view lowerCase)
    {
        // Only the first argument is folded, so the second must already be lower case, as both
        // callback path constants are.
        return std::ranges::equal (text, lowerCase, [] (char a, char b) { return lowerAsciiLetter (a) == b; });
    }
} // namespace

void handleReceivedCommandLine (const juce::String& commandLine, ReceivedUrlTarget& target)
{
    const auto text = commandLine.trimCharactersAtStart ("\"").trimCharactersAtEnd ("\"").toStdString();
    if (text.starts_with (appUrlPrefix))
        handleAppUrl (CurlUrl (text), target);
}

void handleAppUrl (const CurlUrl& url, ReceivedUrlTarget& target)
{
    const auto path = url.getPath();
    // Case counts in this test but not in the two below: "/oidc/CB" completes a sign-in, while
    // "/OIDC/cb" only raises the window.
    if (path.starts_with (oidcPrefix))
    {
        if (equalsIgnoringAsciiCase (path, browserCallbackPath))
            target.handleBrowserCallback (url);
        else if (equalsIgnoringAsciiCase (path, logoutCallbackPath))
            target.handleLogoutCallback();
    }
    target.bringToFront();
}
} // namespace tolvin
