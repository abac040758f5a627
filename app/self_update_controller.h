#pragma once

#include "app/helper_client.h"
#include "foundation/build_info.h"
#include "foundation/data_tree.h"
#include "foundation/sha256.h"
#include "gui/prop_group.h"
#include "net/curl_url.h"
#include "net/file_downloader.h"
#include "net/http_context.h"
#include "scripting/lua_callback_connector.h"
#include "scripting/lua_callback_source.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace tolvin
{
/** Keeps the program up to date through the node app.vesk.selfUpdate: a check
    reads the update site's manifest and, when it names a newer version with an
    installer for this platform, offers it as "updateAvailable" and through the
    Lua function "performVeskUpdate"; calling that function makes sure the helper
    runs, downloads the installer and its signature into the product's temporary
    folder (SHA-256 verified) and runs it through the helper with "/SILENT".

    The node's "installStatus" and "installDetail" are its only state. Message
    thread only; replies, progress and results that arrive after the controller
    went are dropped. */
class SelfUpdateController : private LuaRuntime::LuaCallbackSource
{
public:
    /** What the command line asks of the self-update. */
    struct Options
    {
        juce::String currentVersion = build::fullVersion; ///< the program's own version
        juce::String selfUpdateVersion = "latest";        ///< the update site's folder of the manifest
        bool alwaysSelfUpdate = false;                    ///< offer whatever version the manifest names
    };

    /** An installer that can be started: its path relative to the update site and its digest. */
    struct Offer
    {
        juce::String installerPath;
        Sha256Digest sha256 {};
    };

    /** What setStatus writes: the node's two properties and the offer behind "performVeskUpdate". */
    struct Status
    {
        juce::String installStatus;
        juce::String installDetail;
        std::optional<Offer> offer;
    };

    /** Binds the two properties of the node and connects the controller to its
        Lua object; sends nothing and binds no function yet. The context, the
        downloader and the connector are borrowed and must outlive the
        controller, the helper client every installer run it starts; the
        update site comes from the web settings. */
    SelfUpdateController (HttpContext& http, FileDownloader& downloader, LuaCallbackConnector& connector,
                          const DataTree& node, juce::File temporaryFolder, Options options,
                          HelperClient& helper = getHelperClient());
    ~SelfUpdateController();

    /** Asks the update site for the manifest, unless an installation is under
        way, and sets the status from the reply: "updateAvailable" with the offer,
        or "upToDate" for anything else (a failed request, a version that is not
        newer, a malformed reply). */
    void checkForUpdate();

    /** The manifest's address: the update site, "/", the manifest folder, "/manifest.json". */
    static CurlUrl manifestUrl (const juce::String& updateSite, const juce::String& selfUpdateVersion);

    /** The detail shown while the installer downloads: "Downloading update: "
        with the whole percentage of the file in place and "%", or
        "Downloading update..." without an announced size. */
    static juce::String progressDetail (const FileDownloader::Progress& progress);

    SelfUpdateController (const SelfUpdateController&) = delete;
    SelfUpdateController& operator= (const SelfUpdateController&) = delete;

private:
    friend class PropGroup<SelfUpdateController>;

    void applyProperties();
    Status statusFromManifest (const HttpReply& reply) const;
    void setStatus (Status status);
    void performUpdate (const Offer& offer);
    void downloadInstaller (const Offer& offer, const juce::File& installer);
    void onDownloadEnd (const FileDownloader::Result& result, const juce::File& installer);
    static void runInstaller (HelperClient& helper, juce::WeakReference<SelfUpdateController> controller,
                              juce::String installerPath);

    HttpContext& http;
    FileDownloader& downloader;
    HelperClient& helper;
    const juce::File downloadFolder;
    const std::string updateSite;
    juce::String installStatus;
    juce::String installDetail;
    // After the members it reads: the first read happens in its constructor.
    PropGroup<SelfUpdateController> properties;
    const juce::String currentVersion;
    const juce::String selfUpdateVersion;
    const bool alwaysSelfUpdate;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SelfUpdateController)
};

/** The options of this program's command line (see readSelfUpdateOptions (const juce::String&)). */
SelfUpdateController::Options readSelfUpdateOptions();

/** The options of a command line split at blanks, line feeds, carriage returns
    and tabs, double quotes grouping: "--always-self-update" anywhere sets
    alwaysSelfUpdate; the word after the first "--self-update-version" names the
    manifest folder, empty when it is the last word. */
SelfUpdateController::Options readSelfUpdateOptions (const juce::String& commandLine);
} // namespace tolvin
