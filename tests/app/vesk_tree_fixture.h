#pragma once

#include "foundation/vesk_identifiers.h"
#include "net/http_context.h"
#include "net/login_service.h"
#include "tests/support/scripting/lua_runtime_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tolvin::test
{
/** The part of the app.vesk tree that the controllers bind to, as a project
    script sees it before the product manager fills it in. */
inline constexpr const char* veskTreeScript = R"(
local object = require ('tolvin.object')
local function Info (t) return object.new ('Info', t) end
app.vesk = Info {
    user = Info { status = 'loggedOut' },
    settings = Info { utilityFunctions = Info {} },
}
)";

/** Has the runtime mirror app.vesk, as the product manager's add-on does. */
class VeskObjectAddon : public LuaAddon
{
public:
    void addedToRuntime (LuaRuntime& runtime) override
    {
        runtime.addDefaultAppObject ({ veskIds::vesk, {}, false, false });
    }
};

/** A runtime that has run veskTreeScript, with its nodes at hand. */
class VeskTreeFixture : public LuaRuntimeFixture
{
protected:
    void SetUp() override { loadTree(); }

    /** Runs the tree script (again: a reload), finds the nodes of the new tree
        and forgets what the load logged. */
    void loadTree()
    {
        if (runtime == nullptr)
        {
            LuaRuntime::Addons addons;
            addons.push_back (std::make_unique<VeskObjectAddon>());
            makeRuntime (std::move (addons));
        }
        const auto app = load (veskTreeScript);
        ASSERT_TRUE (app.isValid());
        vesk = childNamed (app, "vesk");
        user = childNamed (vesk, "user");
        utilityFunctions = childNamed (childNamed (vesk, "settings"), "utilityFunctions");
        ASSERT_TRUE (user.isValid());
        ASSERT_TRUE (utilityFunctions.isValid());
        // What the load says of the objects a product manager's script leaves out.
        log.clear();
    }

    /** Loads the tree again in a fresh Lua state, as a project reloads its script. */
    void reload()
    {
        runtime->resetState();
        loadTree();
    }

    DataTree vesk, user, utilityFunctions;
};

/** A sign-in workflow that counts what it is asked and notifies when the test says. */
class CountingOauth : public OauthInterface
{
public:
    void login() override { calls.push_back ("login"); }
    void loginSilently() override { calls.push_back ("loginSilently"); }
    void logoutInteractive() override { calls.push_back ("logoutInteractive"); }
    void logoutSilently() override { calls.push_back ("logoutSilently"); }
    bool isLoggedIn() override { return loggedIn; }
    bool isBusy() override { return busy; }
    void checkTimers (const double&) override {}

    /** Notifies on the calling thread, as the workflow does on the message thread. */
    void fire (Event event, Outcome outcome = Outcome::NoError) { notify (event, outcome); }

    std::vector<std::string> calls;
    bool busy = false;
    bool loggedIn = false;
};

/** Answers every request at once with one reply, the account record by default. */
class AnsweringHttpContext : public HttpContext
{
public:
    void send (HttpRequest&&, ReplyCallback callback, std::stop_token = {}) override { callback (reply()); }
    HttpReply sendSync (HttpRequest&&) override { return reply(); }
    void setBearerToken (std::string_view, std::string_view) override {}

    /** The body of every reply (status 200, JSON). */
    std::string body =
        R"({"id":"6f1c2d3e-4a5b-4c6d-8e9f-0a1b2c3d4e5f","email":"ana@example.com","email_verified":true})";

private:
    HttpReply reply() const
    {
        HttpReply answer;
        answer.status = 200;
        answer.contentType = "application/json";
        answer.body = body;
        return answer;
    }
};
} // namespace tolvin::test
