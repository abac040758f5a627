#pragma once

#include <string>

namespace tolvin
{
/** Where the maker's services are. Each has an embedded default that points at
    the local stand-in of the services on port 8470 (its own loopback address
    per service, since bearer tokens are kept per host); an environment
    variable overrides each, like the folder roots. */
struct WebSettings
{
    std::string apiBase;      ///< the web API, ending in "/api/v1"; TOLVIN_API_BASE
    std::string accountsBase; ///< the account service, ending in "/api/v1"; TOLVIN_ACCOUNTS_BASE
    std::string websiteUrl;   ///< the maker's web site; TOLVIN_WEBSITE_URL
    std::string supportUrl;   ///< the support page; TOLVIN_SUPPORT_URL
    std::string updateSite;   ///< the self-update site, without a trailing "/"; TOLVIN_UPDATE_SITE
    std::string clientId;     ///< the program's sign-in client id; TOLVIN_CLIENT_ID
};

/** The settings as the environment gives them now, defaults for the variables
    that are unset or empty. Any thread; set the variables before threads that
    read the environment start. */
WebSettings getWebSettings();
} // namespace tolvin
