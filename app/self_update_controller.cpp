/*
 * Checks an update site for a newer release, offers it to Lua, then downloads the installer and
 * its signature and has the helper run it. A manifest reply becomes a Status, and setStatus
 * publishes that to the members, the node's properties and a Lua function that carries the offer.
 * Calling that function starts performUpdate, from which control passes through two chained
 * downloads to a detached thread. The "installing" status doubles as the lock against a second
 * check or update, so each handled failure on the way must replace it. Replies and posted
 * functions hold weak references and do nothing once the controller has gone.
 */
#include "app/self_update_controller.h"

#include "app/cloud_records.h"
#include "app/helper_client.h"
#include "app/install_errors.h"
#include "app/plain_relative_path.h"
#include "app/signature_url.h"
#include "foundation/async_call.h"
#include "foundation/code_signature.h"
#include "foundation/logging.h"
#include "foundation/nesting_limited_json.h"
#include "foundation/program_thread.h"
#include "foundation/version.h"
#include "foundation/vesk_identifiers.h"
#include "net/network_errors.h"
#include "net/web_settings.h"
#include "scripting/lua_error_report.h"
#include "scripting/lua_function.h"
#include "scripting/lua_runtime.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

namespace tolvin
{
namespace
{
    const juce::String availableDetail = "Tolvin Vesk can be updated to version ";
    const juce::String helperRefusedDetail = "Update couldn't start. Please grant permissions to Tolvin Vesk.";
    const juce::String downloadingDetail = "Downloading update...";
    const juce::String runningDetail = "Running installer: Vesk will close.";
    const juce::String installerEndedDetail = "Error during installation.";
    const juce::String downloadFailedDetail = "Download failed: ";
    const juce::String alwaysSelfUpdateFlag = "--always-self-update";
    const juce::String selfUpdateVersionFlag = "--self-update-version";
    const juce::String installerArgument = "/SILENT";

    SelfUpdateController::Status upToDate()
    {
        // No offer goes with this status, so the Lua function that setStatus installs for it does
        // nothing.
        return { veskIds::upToDate.toString(), {}, std::nullopt };
    }

    /** Why a download did not end complete; nothing when it did. A cancelled
        download is as unfinished as a failed one, so neither is ever run. (An
        error may have the value 0: the code's presence is the failure.) */
    std::optional<std::error_code> failureOf (const FileDownloader::Result& result)
    {
        // The error alternative is ruled out first, because the std::get below throws when the
        // result does not hold an Outcome.
        if (const auto* error = std::get_if<std::error_code> (&result))
            return *error;
        if (std::get<FileDownloader::Outcome> (result) == FileDownloader::Outcome::Cancelled)
            return makeCancelledError();
        return std::nullopt;
    }

    bool isForThisPlatform (const cloud::Installer& installer)
    {
        return installer.platform == cloud::ownPlatform || installer.platform == cloud::Platform::any;
    }
} // namespace

// The update site is read from the web settings here, once. Connecting to the Lua object comes in
// the body, when all members exist.
SelfUpdateController::SelfUpdateController (HttpContext& httpToUse, FileDownloader& downloaderToUse,
                                            LuaCallbackConnector& connector, const DataTree& node,
                                            juce::File temporaryFolder, Options options, HelperClient& helperToUse)
    : http (httpToUse), downloader (downloaderToUse), helper (helperToUse),
      downloadFolder (std::move (temporaryFolder)), updateSite (getWebSettings().updateSite), properties (node, *this),
      currentVersion (std::move (options.currentVersion)), selfUpdateVersion (std::move (options.selfUpdateVersion)),
      alwaysSelfUpdate (options.alwaysSelfUpdate)
{
    connector.connect (*this, node);
}

SelfUpdateController::~SelfUpdateController()
{
    // Replies, progress and results still on their way find no controller.
    masterReference.clear();
}

void SelfUpdateController::applyProperties()
{
    using Group = PropGroup<SelfUpdateController>;
    // The defaults are static because the props below, static themselves, keep pointers to them.
    static const juce::String defaultStatus = veskIds::upToDate.toString();
    static const juce::String defaultDetail;
    static const Group::Prop<juce::String> statusProp { veskIds::installStatus, &defaultStatus };
    static const Group::Prop<juce::String> detailProp { veskIds::installDetail, &defaultDetail };

    properties.apply (installStatus, statusProp);
    properties.apply (installDetail, detailProp);
}

CurlUrl SelfUpdateController::manifestUrl (const juce::String& site, const juce::String& version)
{
    // With the version "beta" the path under the site is "/beta/manifest.json". The installer's
    // own path is joined directly to the site instead, without the version folder.
    return CurlUrl ((site + "/" + version + "/manifest.json").toStdString());
}

juce::String SelfUpdateController::progressDetail (const FileDownloader::Progress& progress)
{
    // A length of zero or less cannot be divided by, so the text then gives no percentage.
    if (progress.contentLength <= 0)
        return downloadingDetail;
    // Bytes kept from an earlier part count as done: startOffset 50 and received 25 of 200 give
    // 37.5, which the cast below cuts to "37%".
    const auto percent = static_cast<double> (progress.startOffset + progress.received)
                         / static_cast<double> (progress.contentLength) * 100.0;
    return "Downloading update: " + juce::String (static_cast<std::int64_t> (percent)) + "%";
}

void SelfUpdateController::checkForUpdate()
{
    // A check during an installation would replace its status, and with it the lock that keeps a
    // second update from starting.
    if (installStatus == veskIds::installing.toString())
        return;

    http.sendWithCallback (HttpRequest (HttpRequest::Method::Get, manifestUrl (updateSite, selfUpdateVersion)),
                           [self = juce::WeakReference<SelfUpdateController> (this)] (HttpReply reply)
                           {
                               if (self != nullptr)
                                   self->setStatus (self->statusFromManifest (reply));
                           });
}

SelfUpdateController::Status SelfUpdateController::statusFromManifest (const HttpReply& reply) const
{
    // A failed request reads as up to date and is not logged here, so being offline shows the user
    // no error.
    if (reply.outcome())
        return upToDate();

    // Whatever answers in the update site's place (a network portal's page, a
    // broken file) must not stop the check on the message thread.
    try
    {
        const auto manifest = parseNestingLimited (reply.body.data(), reply.body.data() + reply.body.size());
        const auto version = juce::String::fromUTF8 (manifest.at ("version_string").get<std::string>().c_str());

        // With alwaysSelfUpdate set, the comparison is skipped altogether, so an equal or older
        // version is offered too and a malformed version text is not rejected.
        if (! alwaysSelfUpdate)
        {
            const auto newer = isNewerVersion (version, currentVersion);
            // isNewerVersion answers with either a text saying why the comparison failed or a
            // bool. The text must be handled first, since std::get<bool> would throw on it.
            if (const auto* explanation = std::get_if<juce::String> (&newer))
            {
                log (LoggerId::cloud, logErr, "Self-update: version_string is malformed: {}", *explanation);
                return upToDate();
            }
            if (! std::get<bool> (newer))
                return upToDate();
        }

        // The whole array is converted before any entry is looked at, so an entry that fails to
        // convert discards the manifest even if it is meant for another platform.
        const auto installers = manifest.at ("data").get<std::vector<cloud::Installer>>();
        for (const auto& installer : installers)
        {
            // The first entry that matches wins, so the manifest's order decides between an
            // installer for this platform and one for any platform.
            if (! isForThisPlatform (installer))
                continue;
            // The path is later joined to both the site's address and the download folder. A path
            // that is not plain ends the check; later entries are not tried.
            if (! isPlainRelativePath (installer.sourcePath))
            {
                log (LoggerId::cloud, logErr, "Self-update: the installer's source_path is not a plain relative path.");
                return upToDate();
            }
            return { veskIds::updateAvailable.toString(), availableDetail + version,
                     Offer { installer.sourcePath, installer.sha256 } };
        }
    }
    catch (const std::exception& error)
    {
        log (LoggerId::cloud, logErr, "Self-update: malformed manifest: {}", error.what());
        return upToDate();
    }

    // Reached when no entry matched, which includes an empty "data" array.
    log (LoggerId::cloud, logErr, "Self-update: manifest lacks an installer for this platform.");
    return upToDate();
}

void SelfUpdateController::setStatus (Status status)
{
    // The members change before anything is published, so code that reacts to the properties or to
    // the Lua assignment already meets the new status in the guards of checkForUpdate and
    // performUpdate.
    installStatus = status.installStatus;
    installDetail = status.installDetail;
    properties.setProperty (veskIds::installStatus, installStatus);
    properties.setProperty (veskIds::installDetail, installDetail);

    auto* runtime = getRuntime();
    // Without a runtime or a connected object the status still stands in the members and
    // properties; only the Lua function is left as it was.
    if (runtime == nullptr)
        return;
    const auto* found = runtime->findCallbackObject (getObjectId());
    if (found == nullptr)
        return;

    // A copy: the assignment runs Lua, which may change the runtime's object map.
    const LuaRuntime::CallbackObject entry = *found;
    runReportingLuaErrors (
        [&]
        {
            // Each status replaces performVeskUpdate. The new function owns its copy of the offer,
            // so a call installs what that status announced; a status without an offer turns the
            // function into one that does nothing.
            entry.object.set (static_cast<const char*> (veskIds::performVeskUpdate.getCharPointer().getAddress()),
                              lua::Function { [self = juce::WeakReference<SelfUpdateController> (this),
                                               offer = std::move (status.offer)]
                                              {
                                                  if (self != nullptr && offer)
                                                      self->performUpdate (*offer);
                                              } });
        });
}

void SelfUpdateController::performUpdate (const Offer& offer)
{
    if (installStatus == veskIds::installing.toString())
        return;

    // The helper comes first, so that nothing is downloaded when it cannot run the installer. This
    // failure passes the offer on again, which lets the user retry without another check.
    if (const auto error = installErrorFromHelperStatus (helper.ensureRunning()))
    {
        log (LoggerId::general, logErr, "SelfUpdate: failed to start helper. Code: {}", error.message());
        setStatus ({ veskIds::installFailed.toString(), helperRefusedDetail, offer });
        return;
    }

    // Set directly rather than through setStatus, which would also replace the Lua function that
    // may be running at this moment. From here on a second call returns at the guard above.
    installStatus = veskIds::installing.toString();
    properties.setProperty (veskIds::installStatus, installStatus);

    // The path was checked as plain when it was offered; links on the way are resolved here.
    const auto installer = fileInsideFolder (downloadFolder, offer.installerPath);
    // Returning silently would leave the status at "installing" and block every later check and
    // update. Going through onDownloadEnd turns it into a failure; the empty file is not used on
    // that path.
    if (! installer)
    {
        onDownloadEnd (FileDownloader::makeError (FileDownloader::Error::diskError), {});
        return;
    }
    // The offered path may contain folders: "win/setup.exe" needs "win" inside the download folder
    // before the file can be written.
    installer->getParentDirectory().createDirectory();
    downloadInstaller (offer, *installer);
}

void SelfUpdateController::downloadInstaller (const Offer& offer, const juce::File& installer)
{
    const CurlUrl url ((juce::String (updateSite) + "/" + offer.installerPath).toStdString());
    const juce::WeakReference<SelfUpdateController> self (this);

    FileDownloader::Request request;
    request.url = url;
    request.destination = installer;
    request.onProgress = [self] (FileDownloader::Progress progress)
    {
        // The status is changed in the posted function, not in the downloader's callback, because
        // setStatus touches the properties and runs Lua.
        callAsync (
            [self, progress]
            {
                if (self != nullptr)
                    self->setStatus ({ veskIds::installing.toString(), progressDetail (progress), std::nullopt });
            });
    };
    // The helper runs no program without its signature beside it, so the
    // signature comes from beside the installer once the installer is in place.
    request.onComplete = [this, self, url, installer] (FileDownloader::Result result)
    {
        callAsync (
            [this, self, url, installer, result]
            {
                // The captured this may dangle by now, so it must not be used before this test has
                // passed.
                if (self == nullptr)
                    return;
                // A failed or cancelled installer download ends the update here, and its signature
                // is not requested.
                if (failureOf (result))
                {
                    onDownloadEnd (result, installer);
                    return;
                }
                FileDownloader::Request signature;
                signature.url = signatureUrlOf (url);
                signature.destination = signatureFileOf (installer);
                // Only the signature's result leads on to running the installer, so both files
                // have been downloaded by then. The installer's path is passed along because the
                // result does not carry it.
                signature.onComplete = [self, installer] (FileDownloader::Result signatureResult)
                {
                    callAsync (
                        [self, installer, signatureResult]
                        {
                            if (self != nullptr)
                                self->onDownloadEnd (signatureResult, installer);
                        });
                };
                downloader.download (std::move (signature), true);
            });
    };
    // The hash comes from the same manifest entry as the path, so the downloaded file is checked
    // against what was offered.
    request.expectedSha256 = offer.sha256;
    request.verifySha256 = true;
    request.keepRecord = false;
    downloader.download (std::move (request), true);
}

void SelfUpdateController::onDownloadEnd (const FileDownloader::Result& result, const juce::File& installer)
{
    // The failure status has no offer, so performVeskUpdate does nothing until another check
    // brings one. That check is possible because the status is no longer "installing".
    if (const auto error = failureOf (result))
    {
        setStatus ({ veskIds::installFailed.toString(), downloadFailedDetail + juce::String (error->message()),
                     std::nullopt });
        log (LoggerId::cloud, logErr, "Self-update: download error: {}", error->message());
        return;
    }

    setStatus ({ veskIds::installing.toString(), runningDetail, std::nullopt });
    try
    {
        // The call to the helper gets its own thread so that the message thread stays free
        // meanwhile. std::ref hands over the client itself, not a copy, so it must outlive the
        // detached thread.
        startProgramThread (&SelfUpdateController::runInstaller, std::ref (helper),
                            juce::WeakReference<SelfUpdateController> (this), installer.getFullPathName())
            .detach();
    }
    catch (const std::system_error& error)
    {
        log (LoggerId::general, logErr, "SelfUpdate: the installer's thread did not start: {}", error.what());
        // Without this the status would stay at "installing" with no thread left to end it.
        setStatus ({ veskIds::installFailed.toString(), installerEndedDetail, std::nullopt });
    }
}

void SelfUpdateController::runInstaller (HelperClient& helper, juce::WeakReference<SelfUpdateController> controller,
                                         juce::String installerPath)
{
    // What run returns is not looked at. A successful installer is expected to close Vesk, so
    // getting past this call counts as a failed installation.
    helper.run (installerPath, { installerArgument });
    callAsync (
        [controller]
        {
            if (controller != nullptr)
                controller.get()->setStatus ({ veskIds::installFailed.toString(), installerEndedDetail, std::nullopt });
        });
}

SelfUpdateController::Options readSelfUpdateOptions()
{
    return readSelfUpdateOptions (juce::JUCEApplicationBase::getCommandLineParameters());
}

SelfUpdateController::Options readSelfUpdateOptions (const juce::String& commandLine)
{
    juce::StringArray words;
    // Words split at spaces, tabs and line ends, but a stretch in double quotes stays together
    // even if it contains them.
    words.addTokens (commandLine, " \n\r\t", "\"");

    SelfUpdateController::Options options;
    options.alwaysSelfUpdate = words.contains (alwaysSelfUpdateFlag);
    // "--self-update-version beta" gives "beta". The flag as the last word gives an empty version,
    // and without the flag the default from Options stays.
    if (const auto flag = words.indexOf (selfUpdateVersionFlag); flag >= 0)
        options.selfUpdateVersion = flag + 1 < words.size() ? words[flag + 1] : juce::String();
    return options;
}
} // namespace tolvin
