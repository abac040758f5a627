#include "app/vesk_lua_addon.h"

#include "foundation/identifiers.h"
#include "foundation/worker_thread_pool.h"
#include "tests/app/scripted_web_api.h"
#include "tests/app/timer_checking_oauth.h"
#include "tests/support/case_name.h"
#include "tests/support/message_thread.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/scripting/lua_runtime_fixture.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace tolvin::test
{
namespace
{
    /** The product manager's add-on in a headless runtime, over a scripted web
        API and every folder it uses moved into a temporary folder. */
    class VeskLuaAddonTest : public LuaRuntimeFixture
    {
    protected:
        VeskLuaAddonTest()
        {
            // The first reachability check passes; the scheduler hears of it
            // once the test runs the message loop, after its script loaded.
            http.setReachable (true);
            LuaRuntime::Addons addons;
            addons.push_back (std::make_unique<VeskLuaAddon> (http, oauth, pool, temp / "product temp"));
            makeRuntime (std::move (addons));
        }

        // The add-on's services use the pool and the context, which the base's runtime would outlive.
        ~VeskLuaAddonTest() override { runtime.reset(); }

        std::string path (const char* relative) const { return (temp / relative).getFullPathName().toStdString(); }

        /** Whether a field below app.vesk is there (false when a table on its way is missing). */
        bool has (const std::string& field) const
        {
            return value<bool> ("(function() local ok, v = pcall (function() return app.vesk." + field
                                + " end) return ok and v ~= nil end)()");
        }

        /** How many of the requested URLs end with the text. */
        int asked (const std::string& ending) const
        {
            const auto urls = http.urls();
            return static_cast<int> (std::count_if (urls.begin(), urls.end(),
                                                    [&] (const std::string& url) { return url.ends_with (ending); }));
        }

        /** Lets the scheduler hear that the service is reachable: the workflow
            check and the always-tasks run, the self-update check among them. */
        void runReachableTasks()
        {
            ASSERT_TRUE (pumpMessagesUntil ([&] { return oauth.timerChecks > 0; }));
        }

        /** Whether the self-update controller wrote the outcome of a check. */
        bool selfUpdateChecked() const
        {
            return pumpMessagesUntil ([&] { return has ("selfUpdate.installStatus"); },
                                      std::chrono::milliseconds (500));
        }

        void signIn()
        {
            oauth.fire (OauthInterface::Event::LoggedIn);
            ASSERT_TRUE (pumpMessagesUntil ([&] { return asked ("/users/whoami") > 0; }));
        }

        TempFolder temp;
        ScopedEnvironmentVariable home { "HOME", path ("home") };
        ScopedEnvironmentVariable local { "TOLVIN_LOCAL_APP_DATA_DIR", path ("local") };
        ScopedEnvironmentVariable common { "TOLVIN_COMMON_APP_DATA_DIR", path ("common") };
        ScopedEnvironmentVariable documents { "TOLVIN_DOCUMENTS_DIR", path ("documents") };
        ScopedEnvironmentVariable music { "TOLVIN_MUSIC_DIR", path ("music") };
        ScriptedWebApi http;
        TimerCheckingOauth oauth;
        WorkerThreadPool pool { 1 };
    };

    const std::vector<std::string> allControllers {
        "user", "library", "discover", "utilityFunctions", "installLocation", "submitLogs", "selfUpdate"
    };

    /** Which controllers a script leaves room for, seen through what each binds on its node. */
    struct ScriptCase
    {
        const char* what;
        std::string script;
        std::vector<std::string> bound;
    };

    class VeskControllers : public VeskLuaAddonTest, public ::testing::WithParamInterface<ScriptCase>
    {
    };

    TEST_P (VeskControllers, AreMadeForTheChildrenTheScriptKept)
    {
        const auto tree = load (GetParam().script);
        ASSERT_TRUE (childNamed (tree, "vesk").isValid());
        EXPECT_EQ (log.count ("tolvin-vesk-connector"), 0) << "the tree chunk failed";
        EXPECT_EQ (log.count ("rror"), 0);
        runReachableTasks();

        std::vector<std::string> bound;
        const auto note = [&] (const char* name, bool isBound)
        {
            if (isBound)
                bound.push_back (name);
        };
        note ("user", has ("user.login"));
        note ("library", has ("library.refreshNow"));
        note ("discover", has ("discover.refreshNow"));
        note ("utilityFunctions", has ("settings.utilityFunctions.chooseDirectory"));
        note ("installLocation",
              has ("settings.installLocation.value")
                  && value<std::string> ("app.vesk.settings.installLocation.value") == path ("documents"));
        note ("submitLogs", has ("settings.submitLogs.submit"));
        note ("selfUpdate", selfUpdateChecked() && asked ("/latest/manifest.json") == 1
                                && value<std::string> ("app.vesk.selfUpdate.installStatus") == "upToDate");

        EXPECT_EQ (bound, GetParam().bound);
        EXPECT_EQ (oauth.silentSignIns, has ("user") ? 1 : 0) << "the user controller signs in silently once";
    }

    INSTANTIATE_TEST_SUITE_P (
        VeskLuaAddon, VeskControllers,
        ::testing::Values (ScriptCase { "an untouched tree", "", allControllers },
                           ScriptCase { "without settings",
                                        "app.vesk.settings = nil",
                                        { "user", "library", "discover", "selfUpdate" } },
                           ScriptCase { "without app vesk the default object stands in", "app.vesk = nil", {} }),
        NameFromWhat {});

    /** The node at the path of "__objectName"s below the app tree, or a null tree. */
    DataTree nodeAt (const DataTree& appTree, std::initializer_list<const char*> names)
    {
        auto node = appTree;
        for (const auto* name : names)
            node = node.isValid() ? node.getChildWithProperty (ids::objectName, juce::String (name)) : DataTree();
        return node;
    }

    TEST_F (VeskLuaAddonTest, AReloadRebindsOnTheNewNodesWhileTheServicesKeepTheirState)
    {
        const auto first = load ("");
        runReachableTasks();
        signIn();
        const auto firstUser = nodeAt (first, { "vesk", "user" });
        ASSERT_EQ (firstUser.getProperty ("status").toString(), "loggedIn");

        const auto second = load ("");
        const auto secondUser = nodeAt (second, { "vesk", "user" });
        ASSERT_TRUE (secondUser.isValid());
        EXPECT_EQ (oauth.silentSignIns, 2) << "a new user controller for the new node";

        oauth.fire (OauthInterface::Event::LoggedOut);
        EXPECT_EQ (secondUser.getProperty ("status").toString(), "loggedOut");
        EXPECT_EQ (firstUser.getProperty ("status").toString(), "loggedIn") << "the old node's controller is gone";

        // The sign-in service was kept: it asks for the account again only for
        // a new sign-in, not because the script was reloaded.
        EXPECT_EQ (asked ("/users/whoami"), 1);
        signIn();
        EXPECT_EQ (asked ("/users/whoami"), 2);
        EXPECT_EQ (secondUser.getProperty ("status").toString(), "loggedIn");
    }

    TEST_F (VeskLuaAddonTest, AScriptThatReplacesVeskWithoutAUserKeepsTheUserControllerOnTheOldNode)
    {
        const auto firstUser = nodeAt (load (""), { "vesk", "user" });
        const auto second = load ("local object = require ('tolvin.object')\n"
                                  "app.vesk = object.new ('Info', { library = object.new ('Info', {}) })");
        ASSERT_TRUE (nodeAt (second, { "vesk", "library" }).isValid());
        EXPECT_FALSE (nodeAt (second, { "vesk", "user" }).isValid());

        signIn();
        EXPECT_EQ (firstUser.getProperty ("status").toString(), "loggedIn");
        EXPECT_EQ (oauth.silentSignIns, 1);
    }

    TEST_F (VeskLuaAddonTest, TheTreeCarriesTheSiteAddressesAndBackgroundAppsThatNothingNativeWrites)
    {
        // Texts a Lua literal must escape reach the script as they are.
        const std::string website = "https://example.com/\"quoted\"\\back\nline/";
        const std::string support = "https://support.example.com/";
        const ScopedEnvironmentVariable websiteSetting { "TOLVIN_WEBSITE_URL", website };
        const ScopedEnvironmentVariable supportSetting { "TOLVIN_SUPPORT_URL", support };

        const auto tree = load ("");
        runReachableTasks();
        signIn();

        EXPECT_EQ (value<std::string> ("app.vesk.misc.websiteUrl"), website);
        EXPECT_EQ (value<std::string> ("app.vesk.misc.supportUrl"), support);
        EXPECT_EQ (value<std::string> ("app.vesk.user.status"), "loggedIn");
        const auto backgroundApps = nodeAt (tree, { "vesk", "backgroundApps" });
        ASSERT_TRUE (backgroundApps.isValid());
        EXPECT_EQ (backgroundApps.getType().toString(), "Info");
        EXPECT_EQ (backgroundApps.getNumChildren(), 0);
        for (int index = 0; index < backgroundApps.getNumProperties(); ++index)
            EXPECT_TRUE (backgroundApps.getPropertyName (index).toString().startsWith ("__"))
                << backgroundApps.getPropertyName (index).toString();
    }

    TEST_F (VeskLuaAddonTest, OnlyASuccessfulChangeOfTheInstallLocationRefreshesTheLibrary)
    {
        // The GUI's text field writes the node, as here.
        auto installLocation = nodeAt (load (""), { "vesk", "settings", "installLocation" });
        ASSERT_TRUE (pumpMessagesUntil ([&] { return pool.getNumJobs() == 0; }));
        const auto before = asked ("/vesk/owned");

        installLocation.setProperty ("value", juce::String (path ("missing")), nullptr);
        EXPECT_EQ (installLocation.getProperty ("status").toString(), "errorDoesNotExist");
        pumpMessagesFor (std::chrono::milliseconds (100));
        EXPECT_EQ (asked ("/vesk/owned"), before);

        ASSERT_TRUE ((temp / "content").createDirectory().wasOk());
        installLocation.setProperty ("value", juce::String (path ("content")), nullptr);
        EXPECT_EQ (installLocation.getProperty ("status").toString(), "success");
        EXPECT_TRUE (pumpMessagesUntil ([&] { return asked ("/vesk/owned") == before + 1; }));
    }
} // namespace
} // namespace tolvin::test
