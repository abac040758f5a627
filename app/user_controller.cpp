#include "app/user_controller.h"

#include "app/lua_object_functions.h"
#include "foundation/error_code_identifiers.h"
#include "foundation/known_folders.h"
#include "foundation/logging.h"
#include "foundation/vesk_identifiers.h"

#include <array>
#include <filesystem>
#include <system_error>

namespace tolvin
{
namespace
{
    const juce::String noText;
    /** A sign-in that the person turned down in the browser: the window takes
        it as a choice, not as a fault, so the name stands outside the
        vocabulary of error codes. */
    const juce::Identifier signInCancelled { "Auth_Cancelled" };
    constexpr bool notVerified = false;

    /** The entries of the per-user data folder that a sign-out leaves: the log
        files, the sign-in's own records, and this user's default content folder. */
    constexpr std::array keptEntries { "logs", "persistent", "global.json" };

    bool isKept (const std::filesystem::path& entry)
    {
        const auto name = entry.filename().string();
        for (const auto* kept : keptEntries)
            if (name == kept)
                return true;
        return false;
    }
} // namespace

UserController::UserController (LoginService& service, LuaCallbackConnector& connector, const DataTree& node)
    : props (node, *this), loginService (service)
{
    connector.connect (*this, node);
    bindLuaFunction (*this, veskIds::login, &UserController::login);
    bindLuaFunction (*this, veskIds::logout, &UserController::logout);
    loginService.addListener (this);
    // A controller made for a reloaded script shows the state the service is
    // already in; a silent sign-in while signed in tells nobody again.
    loginStateChanged (loginService.getLastNotification());

    auto& oauth = loginService.getOauth();
    if (! oauth.isBusy())
        oauth.loginSilently();
}

UserController::~UserController()
{
    loginService.removeListener (this);
}

void UserController::applyProperties()
{
    using Group = PropGroup<UserController>;
    static const juce::String loggedOut = veskIds::loggedOut.toString();
    static const Group::Prop<juce::String> statusProp { veskIds::status, &loggedOut };
    static const Group::Prop<juce::String> errorCodeProp { veskIds::errorCode, &noText };
    static const Group::Prop<juce::String> emailAddressProp { veskIds::emailAddress, &noText };
    static const Group::Prop<bool> emailVerifiedProp { veskIds::emailVerified, &notVerified };

    props.apply (status, statusProp);
    props.apply (errorCode, errorCodeProp);
    props.apply (emailAddress, emailAddressProp);
    props.apply (emailVerified, emailVerifiedProp);
}

void UserController::login()
{
    if (auto& oauth = loginService.getOauth(); ! oauth.isBusy())
        oauth.login();
}

void UserController::logout()
{
    auto& oauth = loginService.getOauth();
    if (oauth.isBusy())
        return;
    // The sign-out page ends the account service's session in the browser;
    // the program signs out here at once instead of waiting for the page's
    // redirect, which a closed tab never sends. The late redirect then finds
    // nothing left to do.
    oauth.logoutInteractive();
    if (oauth.isLoggedIn())
        oauth.logoutSilently();
}

template <typename Member>
void UserController::write (Member& member, const juce::Identifier& name, const Member& value)
{
    if (! props.mayWrite (name))
        return;
    member = value;
    props.setProperty (name, member);
}

void UserController::writeSignedOut()
{
    write (status, veskIds::status, veskIds::loggedOut.toString());
    write (emailAddress, veskIds::emailAddress, noText);
    write (emailVerified, veskIds::emailVerified, notVerified);
}

void UserController::loginStateChanged (OauthInterface::Notification notification)
{
    using Event = OauthInterface::Event;
    write (errorCode, veskIds::errorCode, noText);

    switch (notification.event)
    {
        case Event::RefreshStarted:
        case Event::TokenRequested: write (status, veskIds::status, veskIds::refreshing.toString()); return;
        case Event::LoggedIn:
        {
            const auto user = loginService.getUser();
            write (emailAddress, veskIds::emailAddress, user ? user->email : noText);
            write (emailVerified, veskIds::emailVerified, user ? user->emailVerified : notVerified);
            write (status, veskIds::status, veskIds::loggedIn.toString());
            return;
        }
        case Event::Failed:
            write (errorCode, veskIds::errorCode, errorNameOf (notification.outcome).toString());
            writeSignedOut();
            return;
        case Event::BrowserOpened:
        case Event::LoggedOut: writeSignedOut(); return;
    }
}

const juce::Identifier& UserController::errorNameOf (OauthInterface::Outcome outcome)
{
    using Outcome = OauthInterface::Outcome;
    switch (outcome)
    {
        case Outcome::TokenInaccessible: return errorCodeIds::Auth_TokenInaccessible;
        case Outcome::TokenNotWritten: return errorCodeIds::Auth_TokenNotWritten;
        case Outcome::NetworkError: return errorCodeIds::Auth_NetworkErr;
        case Outcome::ServerError: return errorCodeIds::Auth_ServerErr;
        case Outcome::FailedToLaunchBrowser: return errorCodeIds::Auth_FailedToLaunchBrowser;
        case Outcome::AuthenticationFailed: return errorCodeIds::Auth_AuthenticationFailed;
        case Outcome::StateMismatch: return errorCodeIds::Auth_StateMismatch;
        case Outcome::BadApiUsage: return errorCodeIds::Auth_BadApiUsage;
        case Outcome::Cancelled: return signInCancelled;
        case Outcome::NoError: break;
    }
    return errorCodeIds::Unknown;
}

void purgeUserDataFolder (const juce::File& folder)
{
    if (folder.getFullPathName().isEmpty())
        return;
    std::error_code error;
    std::filesystem::directory_iterator entries (folder.getFullPathName().toStdString(), error);
    if (error)
        return;
    // remove_all removes a link itself and never walks into what it leads to.
    for (const auto& entry : entries)
        if (! isKept (entry.path()))
            std::filesystem::remove_all (entry.path(), error);
}

LogoutHandler::LogoutHandler (LoginService& service, std::vector<ProductsBroadcaster*> sourcesToClear)
    : loginService (service), sources (std::move (sourcesToClear))
{
    loginService.addListener (this);
}

LogoutHandler::~LogoutHandler()
{
    loginService.removeListener (this);
}

void LogoutHandler::loginStateChanged (OauthInterface::Notification notification)
{
    if (notification.event != OauthInterface::Event::LoggedOut)
        return;
    // A source cleared below may lead its owner to change the list.
    const auto toClear = sources;
    getCloudLogger().info ("LogoutHandler: Purging user data dir");
    purgeUserDataFolder (getUserAppDataDirectory());
    for (auto* source : toClear)
        source->clearProducts();
}
} // namespace tolvin
