#pragma once

#include "app/products_broadcaster.h"
#include "gui/prop_group.h"
#include "net/login_service.h"
#include "scripting/lua_callback_connector.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace tolvin
{
/** Mirrors the sign-in state into the user node (app.vesk.user), which the
    Lua interface reads, and gives its Lua object the functions "login" and
    "logout". The properties status, errorCode, emailAddress and emailVerified
    are bound both ways: the controller writes them, and a change made to one
    from the tree is read back. Message thread only. Not copyable. */
class UserController : public LuaRuntime::LuaCallbackSource, public LoginService::Listener
{
public:
    /** Binds the four properties to node, connects to its Lua object through
        connector and sets "login" and "logout" on it, listens to the service
        and, unless the workflow is busy, starts the silent sign-in with the
        stored token. The service must outlive the controller. */
    UserController (LoginService& service, LuaCallbackConnector& connector, const DataTree& node);

    /** Leaves the service's listeners; the Lua functions then do nothing. */
    ~UserController() override;

    /** Writes the state of the notification: "refreshing" while a token is
        asked for, "loggedIn" with the user's address, "loggedOut" with the
        address cleared, and for a failure also its name in errorCode. */
    void loginStateChanged (OauthInterface::Notification notification) override;

    /** The errorCode of a failure: "Auth_NetworkErr" ... for the outcomes 1 to 8,
        "Unknown" for any other. */
    static const juce::Identifier& errorNameOf (OauthInterface::Outcome outcome);

    /** Runs each bound property through the group; called by the group. */
    void applyProperties();

private:
    void login();
    void logout();
    /** Sets the member and its property, unless the group is applying that
        property from the tree right now. */
    template <typename Member>
    void write (Member& member, const juce::Identifier& name, const Member& value);
    void writeSignedOut();

    juce::String status;
    juce::String errorCode;
    juce::String emailAddress;
    bool emailVerified = false;
    // After the members it reads into: its first read runs in its constructor.
    PropGroup<UserController> props;
    LoginService& loginService;

    JUCE_DECLARE_WEAK_REFERENCEABLE (UserController)
    JUCE_DECLARE_NON_COPYABLE (UserController)
};

/** Empties the per-user data folder: every direct entry but "logs",
    "persistent" and "global.json" (names compared exactly) goes, folders with
    all they hold; a symbolic link is removed as a link, never followed. What
    cannot be removed stays, unreported. A folder that does not exist is left
    alone. */
void purgeUserDataFolder (const juce::File& folder);

/** At every sign-out, purges the per-user data folder (the maker's folder in
    the user's local application data) and clears the product sources, in
    their order: what the signed-out user's account left behind goes. The
    default content folder ("global.json") is this user's setting, not
    account data, and stays. Message thread only. Not copyable. */
class LogoutHandler : private LoginService::Listener
{
public:
    /** Listens to the service; the service and the sources (the library, then
        the discover list) must outlive the handler. */
    LogoutHandler (LoginService& service, std::vector<ProductsBroadcaster*> sourcesToClear);
    ~LogoutHandler() override;

private:
    void loginStateChanged (OauthInterface::Notification notification) override;

    LoginService& loginService;
    std::vector<ProductsBroadcaster*> sources;

    JUCE_DECLARE_NON_COPYABLE (LogoutHandler)
};
} // namespace tolvin
