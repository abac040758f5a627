#pragma once

#include "app/discover_products.h"
#include "app/library_products.h"
#include "app/user_controller.h"
#include "app/vesk_images_downloader.h"
#include "app/vesk_scheduler.h"
#include "foundation/worker.h"
#include "foundation/worker_thread_pool.h"
#include "net/credential_store.h"
#include "net/downloads_record.h"
#include "net/file_downloader.h"
#include "net/http_context.h"
#include "net/http_curl_context.h"
#include "net/login_service.h"
#include "net/network_status.h"
#include "net/oauth_interface.h"
#include "net/oauth_workflow.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <stop_token>

namespace tolvin
{
/** The product manager's services, made in one place: the downloads record
    and the file downloader, the product pictures, the sign-in state, the
    library and discover lists, the clean-up at sign-out, the reachability of
    the service and the periodic work, over an HTTP context, a sign-in
    workflow and a worker pool. The product manager's add-on owns one over the
    application's context, workflow and pool; a program without the
    application object (tolvin-vesk-cli) makes one that owns those too. The
    members are made in the order they are declared and go in the reverse,
    each before what it borrows. Message thread only. Not copyable. */
class VeskServices
{
public:
    /** What a program without the application object runs the services on,
        made in this order and gone in the reverse: the worker pool, the HTTP
        context (user agent the program's, its thread started, stopped first
        thing when this goes), the process's credential store and the sign-in
        workflow over them with the program's pending-authorisations file. */
    class OwnRun
    {
    public:
        explicit OwnRun (int poolThreads);
        /** Requests stop on the HTTP thread; the context then joins it. */
        ~OwnRun();

        WorkerThreadPool pool;
        std::stop_source stopSource;
        HttpCurlContext http;
        std::shared_ptr<CredentialStore> credentials;
        OauthWorkflow oauth;

        OwnRun (const OwnRun&) = delete;
        OwnRun& operator= (const OwnRun&) = delete;
    };

    /** Borrows the context, the sign-in workflow and the pool, which must
        outlive the services; the temporary folder is the product's own.
        Loads the downloads record; the network status starts its first check. */
    VeskServices (HttpContext& http, OauthInterface& oauth, Worker& pool, juce::File temporaryFolder);
    /** Makes an OwnRun of poolThreads threads first and the services over it. */
    VeskServices (juce::File temporaryFolder, int poolThreads);
    ~VeskServices();

    VeskServices (const VeskServices&) = delete;
    VeskServices& operator= (const VeskServices&) = delete;

private:
    VeskServices (std::unique_ptr<OwnRun>&& run, juce::File temporaryFolder);
    VeskServices (std::unique_ptr<OwnRun>&& run, HttpContext& http, OauthInterface& oauth, Worker& pool,
                  juce::File temporaryFolder);

    /** Empty when the run is borrowed; declared first, so it goes last. */
    std::unique_ptr<OwnRun> ownRun;

public:
    /** What every request goes through. */
    HttpContext& http;
    /** The sign-in, whose notifications the login service hears. */
    OauthInterface& oauth;
    /** Where product jobs, list requests and download hashing run. */
    Worker& pool;
    /** The product's temporary folder: pictures and the self-update's download. */
    const juce::File temporaryFolder;
    /** "downloads.json" of the machine-wide folder, loaded at construction. */
    DownloadsRecord downloadsRecord;
    /** Cancels its downloads when it goes. */
    FileDownloader downloader;
    /** The product pictures, below "images" of the temporary folder. */
    VeskImagesDownloader images;
    /** The sign-in state the controllers and the scheduler hear. */
    LoginService loginService;
    /** The signed-in user's library; stops its product jobs when it goes. */
    LibraryProducts library;
    /** The offers, published with the library's list. */
    DiscoverProducts discover;
    /** Empties the per-user folder and clears both lists at every sign-out. */
    LogoutHandler logoutHandler;
    /** Whether the web API is reachable; its first check starts at construction. */
    NetworkStatus networkStatus;
    /** The periodic work; its owner adds the tasks. */
    VeskScheduler scheduler;
};
} // namespace tolvin
