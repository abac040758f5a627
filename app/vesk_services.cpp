/*
 * Builds the product manager's services in dependency order, over either borrowed foundations or
 * an OwnRun. Each constructor ends in the last one, which alone initialises the members.
 */
#include "app/vesk_services.h"

#include "foundation/build_info.h"
#include "net/web_settings.h"

namespace tolvin
{
namespace
{
    // Loads the record within the initialiser list, so the downloader is constructed over a filled
    // one.
    DownloadsRecord& loaded (DownloadsRecord& record)
    {
        record.load();
        return record;
    }
} // namespace

VeskServices::OwnRun::OwnRun (int poolThreads)
    : pool (poolThreads), http (build::userAgent), credentials (platformCredentialStore()),
      oauth (http, *credentials, OauthWorkflow::getDefaultPendingFile())
{
    // Started last, once every member is constructed.
    http.start (stopSource.get_token());
}

VeskServices::OwnRun::~OwnRun()
{
    stopSource.request_stop();
}

VeskServices::VeskServices (HttpContext& httpToUse, OauthInterface& oauthToUse, Worker& poolToUse,
                            juce::File productTemporaryFolder)
    : VeskServices (std::unique_ptr<OwnRun>(), httpToUse, oauthToUse, poolToUse, std::move (productTemporaryFolder))
{
}

VeskServices::VeskServices (juce::File productTemporaryFolder, int poolThreads)
    : VeskServices (std::make_unique<OwnRun> (poolThreads), std::move (productTemporaryFolder))
{
}

// std::move only casts here, and the target takes an rvalue reference, so run still owns the
// object while run->http and the others are read, whatever the order of evaluation.
VeskServices::VeskServices (std::unique_ptr<OwnRun>&& run, juce::File productTemporaryFolder)
    : VeskServices (std::move (run), run->http, run->oauth, run->pool, std::move (productTemporaryFolder))
{
}

// The network status precedes the scheduler, whose constructor already asks it whether the service
// is online.
VeskServices::VeskServices (std::unique_ptr<OwnRun>&& run, HttpContext& httpToUse, OauthInterface& oauthToUse,
                            Worker& poolToUse, juce::File productTemporaryFolder)
    : ownRun (std::move (run)), http (httpToUse), oauth (oauthToUse), pool (poolToUse),
      temporaryFolder (std::move (productTemporaryFolder)), downloader (http, pool, loaded (downloadsRecord)),
      images (downloader, temporaryFolder), loginService (http, oauth),
      library (http, downloader, pool, juce::String (getWebSettings().apiBase)),
      discover (pool, http, juce::String (getWebSettings().apiBase), library),
      logoutHandler (loginService, { &library, &discover }), networkStatus (http),
      scheduler (networkStatus, loginService)
{
}

VeskServices::~VeskServices() = default;
} // namespace tolvin
