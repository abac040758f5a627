/*
 * Drives the self-update controller from the manifest check to the launch of the installer,
 * against a local update site, a Lua runtime and a fake helper. A test puts a manifest in the
 * site's folder, makes a controller, checks, and then calls the function bound into the script's
 * object, as a script would. Outcomes are read from the status and detail properties of one tree
 * node, from the site's request log and from the helper's log. Replies arrive through the message
 * loop, so tests must pump messages before they look. The node outlives a controller, so a state
 * left by one case is still there for the next.
 */
#include "app/self_update_controller.h"

#include "foundation/code_signature.h"
#include "foundation/logging.h"
#include "foundation/sha256.h"
#include "foundation/sha256_hex.h"
#include "foundation/vesk_identifiers.h"
#include "foundation/worker_thread_pool.h"
#include "net/downloads_record.h"
#include "scripting/lua_addon.h"
#include "scripting/lua_callback_connector.h"
#include "scripting/lua_runtime.h"
#include "tests/app/helper_client_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/message_thread.h"
#include "tests/support/net/running_http_context.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/scripting/lua_test_state.h"
#include "tests/support/scripting/project_modules.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tolvin
{
namespace
{
    using test::StandinFault;

    // An upper bound for a wait, which ends as soon as its condition holds. It must stay well
    // above the time the trickled downloads below take.
    constexpr auto replyLimit = std::chrono::seconds (20);
    // The same relative path serves as the manifest's source_path, as the file's place in the
    // update site's folder and as its place in the temporary folder after the download.
    const std::string sampleInstaller = "installers/TolvinVeskSetup-1.4.0.1.sh";

    /** The Lua tree that the add-on gives a script, reduced to the node this controller binds. */
    constexpr const char* selfUpdateScript = R"(
        local app = require "tolvin.app"
        local object = require "tolvin.object"
        app.vesk = object.new ("Info", { selfUpdate = object.new ("Info", {}) })
    )";

    /** Has the runtime mirror the script's app.vesk, as the product manager's add-on does. */
    struct VeskObjectAddon : LuaAddon
    {
        // The name "vesk" has to match both the key the script sets in app and the __objectName
        // that the fixture's constructor looks up; otherwise the node it finds is invalid.
        void addedToRuntime (LuaRuntime& runtime) override
        {
            runtime.addDefaultAppObject ({ "vesk", "require('tolvin.app').Info {}", true, false });
        }
    };

    // Makes a fresh add-on at each call, as one expression that the fixture's member initializer
    // can hand to the runtime.
    LuaRuntime::Addons veskObjectAddon()
    {
        LuaRuntime::Addons addons;
        addons.push_back (std::make_unique<VeskObjectAddon>());
        return addons;
    }

    /** Records every value the node's detail takes, in order. */
    struct DetailRecorder : DataTree::Listener
    {
        // Leaves out the status and other properties, so that the list can be compared with the
        // texts a user would see, and so that a first entry tells checkAndWait that the reply was
        // handled.
        void propertyChanged (DataTree& tree, const juce::Identifier& property) override
        {
            if (property == veskIds::installDetail)
                details.push_back (tree.getProperty (property).toString());
        }

        // Tests empty this before the step they watch; an entry then belongs to that step and not
        // to an earlier check.
        std::vector<juce::String> details;
    };

    /** The stand-in's update site, a script's app.vesk.selfUpdate mirrored by a
        runtime, the program's HTTP context and file downloader, and a helper
        client of the fake helper (HelperClientTest) to run what is downloaded. */
    class SelfUpdateAgainstStandin : public test::HelperClientTest, public test::StandinHttp
    {
    protected:
        // The listener is added after the script has loaded, so values set while loading are not
        // recorded. EXPECT is used because googletest's ASSERT macros return from the function,
        // which a constructor does not allow.
        SelfUpdateAgainstStandin()
        {
            record.load();
            const auto script = std::string (selfUpdateScript);
            root = runtime->loadScript (juce::MemoryBlock (script.data(), script.size()), "main");
            node =
                root.getChildWithProperty ("__objectName", "vesk").getChildWithProperty ("__objectName", "selfUpdate");
            EXPECT_TRUE (node.isValid());
            node.addListener (&recorder);
        }

        // The order matters. The controller goes first, as it was made with the downloader, the
        // connector, the node and the helper. The recorder is taken off the node before the
        // runtime that mirrors it goes, so that nothing the runtime does while it ends is
        // recorded.
        ~SelfUpdateAgainstStandin() override
        {
            controller.reset();
            node.removeListener (&recorder);
            runtime.reset();
            downloader.reset();
        }

        /** A controller over the node with the options of the command line. */
        void makeController (const juce::String& commandLine = {}, HelperLaunchMode mode = HelperLaunchMode::direct)
        {
            // The old controller must go before the helper is replaced, because it was made with a
            // reference to that helper. The node is not reset here: status and detail keep what
            // the last controller wrote.
            controller.reset();
            helper = makeClient (mode);
            controller = std::make_unique<SelfUpdateController> (http, *downloader, connector, node, temporary.get(),
                                                                 readSelfUpdateOptions (commandLine), *helper);
        }

        /** Puts the manifest text in the update site's folder. */
        void serveManifest (const std::string& folderName, const std::string& text) const
        {
            // The folder name is the word a test passes after --self-update-version. A second call
            // with the same name replaces the manifest, which the loops over "case" rely on. A
            // failed ASSERT leaves this function but not the test that called it.
            const auto file = updateFolder().getChildFile (folderName).getChildFile ("manifest.json");
            ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
            ASSERT_TRUE (file.replaceWithText (text));
        }

        /** A manifest of the version whose installers are {platform, source_path} pairs, all of the sample's digest. */
        std::string manifestText (const std::string& version,
                                  const std::vector<std::pair<std::string, std::string>>& installers) const
        {
            // The pair { "any", "a.sh" } becomes {"source_path": "a.sh", "platform": "any",
            // "size": 16384, "sha256": ...}, with a comma before every entry but the first. The
            // entries keep the order of the pairs, which matters where the first fitting installer
            // is chosen. Texts go in unescaped, so they must hold no quotes or backslashes. A file
            // other than a copy of the sample needs a manifest written by hand, since size and
            // digest are the sample's.
            std::string data;
            for (const auto& [platform, path] : installers)
                data += std::string (data.empty() ? "" : ",") + R"({"source_path": ")" + path + R"(", "platform": ")"
                        + platform + R"(", "size": 16384, "sha256": ")" + sampleDigest() + R"("})";
            return R"({"version_string": ")" + version + R"(", "data": [)" + data + "]}";
        }

        /** The digest the sample manifest names for its installer. */
        std::string sampleDigest() const
        {
            // Read from the sample's own "latest" manifest, so a test must not serve another one
            // under that name before it calls manifestText.
            const auto manifest = juce::JSON::parse (updateFolder().getChildFile ("latest/manifest.json"));
            return manifest["data"][0]["sha256"].toString().toStdString();
        }

        // A file's path below this folder is its path on the site: "case/manifest.json" is
        // requested as "/case/manifest.json".
        juce::File updateFolder() const { return standin.dataFolder().getChildFile ("update"); }

        /** Checks and waits until the reply has set a status. */
        void checkAndWait()
        {
            // Log and recorder are emptied before the check, so that whatever they hold afterwards
            // comes from this check or from what follows it.
            standin.clearLog();
            recorder.details.clear();
            controller->checkForUpdate();
            // Waits on the detail, not on the status, since a new status may equal the old one.
            // The check must therefore change the detail; a case that could leave it as it was has
            // to set another value first.
            ASSERT_TRUE (test::pumpMessagesUntil ([&] { return ! recorder.details.empty(); }, replyLimit));
        }

        juce::String status() const { return node.getProperty (veskIds::installStatus).toString(); }
        juce::String detail() const { return node.getProperty (veskIds::installDetail).toString(); }

        /** Calls the function bound to the Lua object; false when it is not a function. */
        bool callPerformVeskUpdate() const
        {
            // Looks the function up through the script's own table, so the binding itself is
            // tested. The type is checked in Lua, which turns an unbound function into false
            // instead of a script error. True means that the function was there and ran, not that
            // an update began.
            return test::evalLua (runtime->getState(), R"(
                local update = require ("tolvin.app").vesk.selfUpdate.performVeskUpdate
                if type (update) ~= "function" then return false end
                update ()
                return true)")
                .as<bool>();
        }

        /** The paths of the update site's requests since the last check, with their method. */
        std::vector<std::string> updateSiteRequests() const
        {
            std::vector<std::string> paths;
            for (const auto& request : standin.requests())
                if (request.service == "update")
                    paths.push_back (request.method + " " + request.path);
            return paths;
        }

        /** Waits until the status is the one named. */
        bool waitForStatus (const juce::Identifier& wanted)
        {
            // Returns at once if the node already has this status. Before waiting for
            // installFailed again, a test needs a step that changes the status, such as a new
            // check.
            return test::pumpMessagesUntil ([&] { return status() == wanted.toString(); }, replyLimit);
        }

        // Members are built in this order: the site's address is in the environment before
        // anything below is made, the temporary folder exists before the record kept in it, and
        // the runtime before the connector that refers to it. The controller comes last because it
        // is given many of the others.
        test::ScopedEnvironmentVariable updateSite { "TOLVIN_UPDATE_SITE", standin.update() };
        test::TempFolder temporary;
        WorkerThreadPool pool { 1 };
        DownloadsRecord record { temporary.get().getChildFile ("downloads.json") };
        std::unique_ptr<FileDownloader> downloader = std::make_unique<FileDownloader> (http, pool, record);
        test::LogCapture cloudLog { getCloudLogger() };
        test::ProjectModules modules;
        ProjectInfo projectInfo { "main.lua", "Tolvin Vesk", "Tolvin", "app.tolvin.TolvinVesk", "1.4.0.0" };
        std::unique_ptr<LuaRuntime> runtime =
            std::make_unique<LuaRuntime> (modules.finder, projectInfo, veskObjectAddon());
        LuaCallbackConnectorImpl connector { *runtime };
        DataTree root;
        DataTree node;
        DetailRecorder recorder;
        std::unique_ptr<HelperClient> helper;
        std::unique_ptr<SelfUpdateController> controller;
    };

    /** One manifest reply and the status it must leave. */
    struct ManifestCase
    {
        const char* name;
        const char* options;  ///< further words of the command line
        std::string manifest; ///< served in the folder "case"; empty: the sample's "latest"
        const char* fault;    ///< a fault kind on the manifest; empty: none
        const char* status;
        const char* detail;
        const char* logged; ///< the one "Self-update: " line it logs; empty: none
    };

    TEST_F (SelfUpdateAgainstStandin, EachManifestReplyLeavesItsStatusAndAtMostOneLogLine)
    {
        const auto installer = [this] (const std::string& platform) {
            return manifestText ("1.4.0.1", { { platform, sampleInstaller } });
        };
        const ManifestCase cases[] = {
            { "the sample's newer version", "", "", "", "updateAvailable",
              "Tolvin Vesk can be updated to version 1.4.0.1", "" },
            { "the same version", "", manifestText ("1.4.0.0", { { "linux_x64", sampleInstaller } }), "", "upToDate",
              "", "" },
            { "an older version", "", manifestText ("1.3.9.9", { { "linux_x64", sampleInstaller } }), "", "upToDate",
              "", "" },
            { "an older version the user asked for", "--always-self-update",
              manifestText ("1.0.0.0", { { "linux_x64", sampleInstaller } }), "", "updateAvailable",
              "Tolvin Vesk can be updated to version 1.0.0.0", "" },
            { "a version of two numbers", "", manifestText ("1.5", { { "linux_x64", sampleInstaller } }), "",
              "upToDate", "", "Self-update: version_string is malformed: " },
            { "only a macOS installer", "", installer ("macos_universal"), "", "upToDate", "",
              "Self-update: manifest lacks an installer for this platform." },
            { "a Windows installer", "", installer ("windows_x64"), "", "upToDate", "",
              "Self-update: manifest lacks an installer for this platform." },
            { "an installer for any platform", "", installer ("any"), "", "updateAvailable",
              "Tolvin Vesk can be updated to version 1.4.0.1", "" },
            { "a network portal's page", "", "", "captive_portal", "upToDate", "",
              "Self-update: malformed manifest: " },
            { "a version that is a number", "", R"({"version_string": 1401, "data": []})", "", "upToDate", "",
              "Self-update: malformed manifest: " },
            { "a platform that is a number", "",
              R"({"version_string": "1.4.0.1", "data": [{"source_path": "a.sh", "platform": 1, "size": 1, "sha256": ")"
                  + sampleDigest() + R"("}]})",
              "", "upToDate", "", "Self-update: malformed manifest: " },
            { "text that is no JSON", "", "", "malformed_json", "upToDate", "", "Self-update: malformed manifest: " },
            { "an installer lacking its digest", "",
              R"({"version_string": "1.4.0.1", "data": [{"source_path": "a.sh", "platform": "linux_x64", "size": 1}]})",
              "", "upToDate", "", "Self-update: malformed manifest: " },
            { "no installer list", "", R"({"version_string": "1.4.0.1", "data": {}})", "", "upToDate", "",
              "Self-update: malformed manifest: " },
            { "a path out of the folder", "", manifestText ("1.4.0.1", { { "linux_x64", "../setup.sh" } }), "",
              "upToDate", "", "Self-update: the installer's source_path is not a plain relative path." },
            { "an absolute path", "", manifestText ("1.4.0.1", { { "linux_x64", "/tmp/setup.sh" } }), "", "upToDate",
              "", "Self-update: the installer's source_path is not a plain relative path." },
            { "a server error", "", "", "status", "upToDate", "", "" },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            auto commandLine = juce::String (c.options);
            if (! c.manifest.empty())
            {
                serveManifest ("case", c.manifest);
                // The options come first and the folder is appended, which gives for example
                // "--always-self-update --self-update-version case". With an empty manifest the
                // line names no folder and the check goes to "latest".
                commandLine << " --self-update-version case";
            }
            // The fault is tied to the "latest" path, so it takes effect in a case with an empty
            // manifest; a case that serves its own text asks for "/case/manifest.json" and would
            // not meet it.
            if (*c.fault != 0)
                standin.addFault ({ .kind = c.fault, .path = "/latest/manifest.json", .service = "update" });
            // The options are read when the controller is made, so each case needs a new one.
            makeController (commandLine);
            // A state a check leaves, so that every outcome shows as a change.
            node.setProperty (veskIds::installStatus, "installFailed", nullptr);
            // Without this, two upToDate cases in a row would both leave an empty detail, and
            // checkAndWait would have no change to wait for.
            node.setProperty (veskIds::installDetail, "Error during installation.", nullptr);
            // Cleared after the controller is made, so that the counts below cover the check
            // alone.
            cloudLog.clear();

            checkAndWait();
            EXPECT_EQ (status(), c.status);
            EXPECT_EQ (detail(), c.detail);
            // Counts all lines with the common prefix first; together with the count of the
            // specific text below, this shows that the expected line is there and that no second
            // one came with it.
            EXPECT_EQ (cloudLog.count ("Self-update: "), *c.logged != 0 ? 1 : 0)
                << ::testing::PrintToString (cloudLog.texts());
            if (*c.logged != 0)
            {
                EXPECT_EQ (cloudLog.count (c.logged), 1) << ::testing::PrintToString (cloudLog.texts());
            }
            // A fault left in place would also hit the next case that reads the "latest" manifest.
            standin.clearFaults();
        }
    }

    TEST_F (SelfUpdateAgainstStandin, TheCommandLineNamesTheManifestFolderAndTheForcedOffer)
    {
        struct Case
        {
            const char* commandLine;
            const char* manifestPath;
            bool always;
        };
        const Case cases[] = {
            { "", "/latest/manifest.json", false },
            { "--self-update-version 1.5.0.0", "/1.5.0.0/manifest.json", false },
            { "--always-self-update\t--self-update-version\n1.4.0.0 --self-update-version 2", "/1.4.0.0/manifest.json",
              true },
            { "--always-self-update-now --self-update-version", "//manifest.json", false },
            { "--Always-Self-Update -self-update-version 3", "/latest/manifest.json", false },
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.commandLine);
            const auto options = readSelfUpdateOptions (c.commandLine);
            EXPECT_EQ (options.alwaysSelfUpdate, c.always);
            // Expected in every row, also where the command line names another version: the folder
            // asked for doesn't change what counts as the current version.
            EXPECT_EQ (options.currentVersion, "1.4.0.0");
            EXPECT_EQ (SelfUpdateController::manifestUrl (standin.update(), options.selfUpdateVersion).getPath(),
                       c.manifestPath);
            // The stand-in's server reads a path that begins with "//" as one with a host.
            if (juce::String (c.manifestPath).startsWith ("//"))
                continue;
            makeController (c.commandLine);
            standin.clearLog();
            controller->checkForUpdate();
            // Waits for the request to reach the log, not for its reply, so the outcome doesn't
            // depend on what the site holds in that folder.
            ASSERT_TRUE (test::pumpMessagesUntil ([&] { return ! updateSiteRequests().empty(); }, replyLimit));
            EXPECT_EQ (updateSiteRequests(), std::vector<std::string> { std::string ("GET ") + c.manifestPath });
        }
    }

    TEST_F (SelfUpdateAgainstStandin, NoCheckIsSentWhileInstalling)
    {
        makeController();
        // Set by hand, so that the controller meets the state of a running installation without a
        // download.
        node.setProperty (veskIds::installStatus, "installing", nullptr);
        standin.clearLog();
        controller->checkForUpdate();

        // The second check is the proof for the first: once its reply is in, the log must hold
        // exactly one request. Had the first check sent one too, there would be two, and no fixed
        // waiting time is needed to show that there was none.
        node.setProperty (veskIds::installStatus, "installFailed", nullptr);
        controller->checkForUpdate();
        ASSERT_TRUE (waitForStatus (veskIds::updateAvailable));
        EXPECT_EQ (updateSiteRequests(), std::vector<std::string> { "GET /latest/manifest.json" });
    }

    TEST_F (SelfUpdateAgainstStandin, PerformVeskUpdateIsBoundByTheFirstStatusAndDoesNothingWithoutAnOffer)
    {
        // Asks for the version that already counts as current, so the check ends without an offer.
        makeController ("--self-update-version 1.4.0.0");
        // Before the first status the Lua field holds no function, and a script has to expect
        // that.
        EXPECT_FALSE (callPerformVeskUpdate());

        checkAndWait();
        ASSERT_EQ (status(), "upToDate");
        // Drops the manifest request of the check, so that the empty list below speaks for the
        // call alone.
        standin.clearLog();
        EXPECT_TRUE (callPerformVeskUpdate());
        // There is no event to wait for when nothing should happen; pumping for a while gives a
        // wrongly started update time to show.
        test::pumpMessagesFor (std::chrono::milliseconds (200));
        EXPECT_EQ (status(), "upToDate");
        EXPECT_EQ (helperLogCount ("start"), 0);
        EXPECT_TRUE (updateSiteRequests().empty());
    }

    TEST_F (SelfUpdateAgainstStandin, AnAcceptedOfferRunsTheFirstInstallerForThisPlatformWithSilentThroughTheHelper)
    {
        // The sample's installer served a second time under another name, with its signature.
        const auto sample = updateFolder().getChildFile (sampleInstaller);
        // A byte-for-byte copy, so the sample's digest that manifestText writes fits it as well.
        ASSERT_TRUE (sample.copyFileTo (updateFolder().getChildFile ("installers/any.sh")));
        ASSERT_TRUE (signatureFileOf (sample).copyFileTo (updateFolder().getChildFile ("installers/any.sh.sig")));
        // The macOS entry names a file that this test doesn't create and has to be passed over.
        // "any" stands before linux_x64 to show that the order decides, not the closer match.
        serveManifest ("both", manifestText ("1.4.0.1", { { "macos_universal", "installers/mac.pkg" },
                                                          { "any", "installers/any.sh" },
                                                          { "linux_x64", sampleInstaller } }));

        struct Case
        {
            const char* commandLine;
            std::string installer;
        };
        // The rounds share one temporary folder but use different installer names, so a file left
        // by the first cannot pass for the download of the second.
        for (const Case& c :
             { Case { "", sampleInstaller }, Case { "--self-update-version both", "installers/any.sh" } })
        {
            SCOPED_TRACE (c.installer);
            makeController (c.commandLine);
            checkAndWait();
            ASSERT_EQ (status(), "updateAvailable");
            // Both are emptied after the offer, so that the last request and the last details
            // belong to the installation.
            standin.clearLog();
            recorder.details.clear();

            ASSERT_TRUE (callPerformVeskUpdate());
            // With the fake helper even a completed launch ends in installFailed, so this status
            // marks the end of the run. The helper's log and the details below tell whether the
            // installer was reached.
            ASSERT_TRUE (waitForStatus (veskIds::installFailed));

            const auto file = temporary.get().getChildFile (c.installer);
            EXPECT_EQ (detail(), "Error during installation.");
            EXPECT_TRUE (file.existsAsFile());
            EXPECT_TRUE (signatureFileOf (file).existsAsFile());
            // The path is part of the line searched for, so the count stays one in the second
            // round whatever the log still holds of the first.
            EXPECT_EQ (helperLogCount ("execute " + file.getFullPathName().toStdString() + " /SILENT"), 1)
                << ::testing::PrintToString (helperLog());
            // The signature is fetched after the installer, which makes it the last request.
            EXPECT_EQ (updateSiteRequests().back(), "GET /" + c.installer + ".sig");
            // Must be fatal: the lines below index back from the end, and with fewer than three
            // entries they would read before the start of the vector. The last entry is the error
            // text, so the run message is at -2 and the finished download at -3.
            ASSERT_GE (recorder.details.size(), 3u);
            EXPECT_EQ (recorder.details.end()[-3], "Downloading update: 100%");
            EXPECT_EQ (recorder.details.end()[-2], "Running installer: Vesk will close.");

            // The offer went with the first progress report.
            const auto runs = helperLogCount ("execute");
            // The function stays bound after the offer is used up, so the call succeeds but must
            // start nothing.
            EXPECT_TRUE (callPerformVeskUpdate());
            test::pumpMessagesFor (std::chrono::milliseconds (200));
            // Compared with the count taken just before and not with a fixed number, as the log
            // may still hold the run of an earlier round.
            EXPECT_EQ (helperLogCount ("execute"), runs);
            EXPECT_EQ (status(), "installFailed");
        }
    }

    TEST (SelfUpdateProgress, TheDetailIsTheWholePercentageOfTheFileInPlace)
    {
        struct Case
        {
            FileDownloader::Progress progress;
            const char* detail;
        };
        // The values are start offset, bytes received since then and length of the whole file. A
        // resumed download counts what was already there: 600 + 150 of 1000 is 75%. Fractions are
        // cut off, so 999 of 1000 shows 99% and 100% means complete. A length of -1 or 0 gives no
        // percentage, which also keeps a zero out of the division.
        const Case cases[] = {
            { { 0, 250, 1000 }, "Downloading update: 25%" }, { { 600, 150, 1000 }, "Downloading update: 75%" },
            { { 0, 999, 1000 }, "Downloading update: 99%" }, { { 0, 1000, 1000 }, "Downloading update: 100%" },
            { { 0, 1, 3 }, "Downloading update: 33%" },      { { 0, 0, 1000 }, "Downloading update: 0%" },
            { { 0, 500, -1 }, "Downloading update..." },     { { 0, 500, 0 }, "Downloading update..." },
        };
        for (const auto& c : cases)
            EXPECT_EQ (SelfUpdateController::progressDetail (c.progress), c.detail)
                << c.progress.startOffset << " + " << c.progress.received << " of " << c.progress.contentLength;
    }

    TEST_F (SelfUpdateAgainstStandin, TheDownloadShowsItsProgressAsItComes)
    {
        // A round length makes the expected percentages exact: 250 bytes are 25%.
        const std::string bytes (1000, 'x');
        const auto small = updateFolder().getChildFile ("installers/small.sh");
        ASSERT_TRUE (small.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (small.replaceWithData (bytes.data(), bytes.size()));
        // The download needs a file beside the installer to fetch as its signature; the run is
        // expected to get as far as the helper with this text.
        ASSERT_TRUE (signatureFileOf (small).replaceWithText ("signature"));
        const auto digest = toHexText (*sha256 (bytes.data(), bytes.size())).toStdString();
        // Written by hand because manifestText gives every installer the sample's size and digest.
        serveManifest ("small", R"({"version_string": "1.4.0.1", "data": [{"source_path": "installers/small.sh",
                                 "platform": "linux_x64", "size": 1000, "sha256": ")"
                                    + digest + R"("}]})");
        // Sends the file in pieces of 250 bytes with a pause between them, so that reports come
        // while it is incomplete. The fault names the path without .sig, so the signature is not
        // slowed.
        standin.addFault ({ .kind = "trickle",
                            .path = "/installers/small.sh",
                            .method = "GET",
                            .service = "update",
                            .parameters = { { "bytes", 250 }, { "interval", 0.2 } } });

        makeController ("--self-update-version small");
        checkAndWait();
        ASSERT_EQ (status(), "updateAvailable");
        recorder.details.clear();
        ASSERT_TRUE (callPerformVeskUpdate());
        ASSERT_TRUE (waitForStatus (veskIds::installFailed));

        const auto& seen = recorder.details;
        // Looks for each text anywhere in the list, so further reports in between do no harm. 75%
        // is left out and may be missing.
        for (const char* expected : { "Downloading update: 25%", "Downloading update: 50%", "Downloading update: 100%",
                                      "Running installer: Vesk will close." })
            EXPECT_NE (std::find (seen.begin(), seen.end(), expected), seen.end())
                << expected << " in " << ::testing::PrintToString (seen);
    }

    TEST_F (SelfUpdateAgainstStandin, AnInstallerThatDoesNotArriveWholeAndSignedIsNeverRun)
    {
        const auto sample = updateFolder().getChildFile (sampleInstaller);
        // The signature is deliberately not copied, so the installer itself arrives with the right
        // digest and the fetch of its .sig fails.
        ASSERT_TRUE (sample.copyFileTo (updateFolder().getChildFile ("installers/unsigned.sh")));
        struct Case
        {
            const char* name;
            std::string manifest;
            const char* detail;
        };
        // As long as a SHA-256 digest in hex, so the manifest is accepted and the mismatch comes
        // up after the download.
        const auto zeros = std::string (64, '0');
        // Where the request itself fails, the table gives the prefix alone; the length check below
        // then makes sure that some reason follows it.
        const Case cases[] = {
            { "a wrong digest",
              R"({"version_string": "1.4.0.1", "data": [{"source_path": ")" + sampleInstaller
                  + R"(", "platform": "linux_x64", "size": 16384, "sha256": ")" + zeros + R"("}]})",
              "Download failed: Checksum mismatch" },
            { "no signature beside it", manifestText ("1.4.0.1", { { "linux_x64", "installers/unsigned.sh" } }),
              "Download failed: " },
            { "no installer at all", manifestText ("1.4.0.1", { { "linux_x64", "installers/missing.sh" } }),
              "Download failed: " },
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            serveManifest ("case", c.manifest);
            makeController ("--self-update-version case");
            checkAndWait();
            // The offer is made from the manifest alone. A missing or wrong installer comes to
            // light when the user accepts.
            ASSERT_EQ (status(), "updateAvailable");
            cloudLog.clear();

            ASSERT_TRUE (callPerformVeskUpdate());
            ASSERT_TRUE (waitForStatus (veskIds::installFailed));
            EXPECT_TRUE (detail().startsWith (c.detail)) << detail();
            EXPECT_GT (detail().length(), juce::String ("Download failed: ").length());
            EXPECT_EQ (cloudLog.count ("Self-update: download error: "), 1);
            // The log is not cleared between cases, so zero here covers the earlier ones as well.
            EXPECT_EQ (helperLogCount ("execute"), 0);
        }
    }

    TEST_F (SelfUpdateAgainstStandin, AnInstallerPathThroughALinkOutOfTheTemporaryFolderIsNeverFetched)
    {
        const test::TempFolder elsewhere;
        // The manifest's path begins with "installers/", so through this link the download would
        // be written into the other folder.
        ASSERT_TRUE (elsewhere.get().createSymbolicLink (temporary.get().getChildFile ("installers"), true));
        makeController();
        checkAndWait();
        ASSERT_EQ (status(), "updateAvailable");

        ASSERT_TRUE (callPerformVeskUpdate());
        ASSERT_TRUE (waitForStatus (veskIds::installFailed));
        // Takes the text from the downloader itself, so a change of its wording doesn't break this
        // test.
        const auto diskError = FileDownloader::makeError (FileDownloader::Error::diskError).message();
        EXPECT_EQ (detail(), juce::String ("Download failed: " + diskError));
        // The manifest's request alone shows that the path was refused before anything was asked
        // of the site, not after a download.
        EXPECT_EQ (updateSiteRequests(), std::vector<std::string> { "GET /latest/manifest.json" });
        // Counts folders as well as files, so an empty subfolder or a partial file would be
        // noticed.
        EXPECT_EQ (elsewhere.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
        EXPECT_EQ (helperLogCount ("execute"), 0);
    }

    TEST_F (SelfUpdateAgainstStandin, ADeclinedPromptKeepsTheOfferSoTheUserCanTryAgain)
    {
        // In this mode the helper is started through pkexec, whose calls the fixture records.
        makeController ({}, HelperLaunchMode::elevated);
        checkAndWait();
        ASSERT_EQ (status(), "updateAvailable");
        standin.clearLog();

        for (std::size_t attempt = 1; attempt <= 2; ++attempt)
        {
            ASSERT_TRUE (callPerformVeskUpdate());
            // Read without pumping messages: the refusal must be on the node by the time the Lua
            // call returns.
            EXPECT_EQ (status(), "installFailed");
            EXPECT_EQ (detail(), "Update couldn't start. Please grant permissions to Tolvin Vesk.");
            // The calls add up over the loop. Reaching two on the second attempt shows that the
            // offer was still open, unlike after a download that had begun.
            EXPECT_EQ (pkexecCalls().size(), attempt);
        }
        EXPECT_EQ (log.count ("SelfUpdate: failed to start helper. Code: Install_UserCancelledElevation"), 2);
        // The helper is started before the download, so a refused prompt costs no transfer.
        EXPECT_TRUE (updateSiteRequests().empty());
    }

    /** The sample's installer trickling in, so that a test acts while it downloads. */
    class SelfUpdateWhileDownloading : public SelfUpdateAgainstStandin
    {
    protected:
        // The 16384 bytes that the manifest names come in four pieces of 4096, which leaves time
        // to act in between. Callers wrap this in ASSERT_NO_FATAL_FAILURE, because a failed ASSERT
        // in here would otherwise let the test run on without a download.
        void startSlowDownload()
        {
            standin.addFault ({ .kind = "trickle",
                                .path = "/" + sampleInstaller,
                                .method = "GET",
                                .service = "update",
                                .parameters = { { "bytes", 4096 }, { "interval", 0.3 } } });
            makeController();
            checkAndWait();
            ASSERT_EQ (status(), "updateAvailable");
            standin.clearLog();
            ASSERT_TRUE (callPerformVeskUpdate());
            // The colon matters: it matches a report with a percentage and not "Downloading
            // update...", so the download is under way and its length known.
            ASSERT_TRUE (
                test::pumpMessagesUntil ([&] { return detail().startsWith ("Downloading update: "); }, replyLimit));
        }

        int installerRequests() const
        {
            // Compares the whole entry, so the request for the .sig file is not counted as a
            // second download.
            const auto all = updateSiteRequests();
            return static_cast<int> (std::count (all.begin(), all.end(), "GET /" + sampleInstaller));
        }

        juce::File installerFile() const { return temporary.get().getChildFile (sampleInstaller); }
    };

    TEST_F (SelfUpdateWhileDownloading, ASecondCallDoesNothing)
    {
        ASSERT_NO_FATAL_FAILURE (startSlowDownload());
        EXPECT_TRUE (callPerformVeskUpdate());
        // Lets the first download run to its end, so that a second one started by the extra call
        // would be in the logs by then.
        ASSERT_TRUE (waitForStatus (veskIds::installFailed));
        EXPECT_EQ (installerRequests(), 1);
        EXPECT_EQ (helperLogCount ("start"), 1);
        EXPECT_EQ (helperLogCount ("execute"), 1);
    }

    TEST_F (SelfUpdateWhileDownloading, ACancelledDownloadFailsAndIsNotRun)
    {
        ASSERT_NO_FATAL_FAILURE (startSlowDownload());
        // The downloader finds a running download by its target file, so this must be the very
        // path the controller chose.
        downloader->cancel (installerFile());
        ASSERT_TRUE (waitForStatus (veskIds::installFailed));
        EXPECT_EQ (detail(), "Download failed: Http request cancelled");
        EXPECT_EQ (helperLogCount ("execute"), 0);
    }

    TEST_F (SelfUpdateWhileDownloading, WhatArrivesAfterTheControllerWentIsDropped)
    {
        ASSERT_NO_FATAL_FAILURE (startSlowDownload());
        // Taken before the controller goes; no messages are pumped in between, so no report can
        // change it.
        const auto last = detail();
        controller.reset();
        // The download belongs to the downloader and goes on without the controller. Once the file
        // is there, its completion is due to be reported.
        ASSERT_TRUE (test::pumpMessagesUntil ([&] { return installerFile().existsAsFile(); }, replyLimit));
        // Gives that late report time to be delivered, so that a callback still writing to the
        // node would show.
        test::pumpMessagesFor (std::chrono::milliseconds (500));
        EXPECT_EQ (detail(), last);
        // No one is left to move the status on, so it stays as the controller last set it.
        EXPECT_EQ (status(), "installing");
        EXPECT_EQ (helperLogCount ("execute"), 0);
    }
} // namespace
} // namespace tolvin
