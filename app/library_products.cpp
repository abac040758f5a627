#include "app/library_products.h"

#include "app/artifact_manifest.h"
#include "app/content_folder.h"
#include "foundation/file_helpers.h"
#include "foundation/known_folders.h"

#include <utility>

namespace tolvin
{
namespace
{
    constexpr const char* versionKey = "version";
    constexpr const char* tierKey = "tier";
    constexpr const char* betaKey = "beta";

    bool hasKey (const nlohmann::json& document, const char* key)
    {
        return document.is_object() && document.contains (key);
    }

    /** The common "version" when it is a string, else the empty text. */
    juce::String installedVersionIn (const nlohmann::json& common)
    {
        if (! hasKey (common, versionKey) || ! common[versionKey].is_string())
            return {};
        return juce::String::fromUTF8 (common[versionKey].get_ref<const std::string&>().c_str());
    }

    /** "tier" read as a tier, else the older "beta" flag, else unknown. */
    cloud::Tier installedTierIn (const nlohmann::json& common)
    {
        if (hasKey (common, tierKey))
            return common[tierKey].get<cloud::Tier>();
        if (hasKey (common, betaKey) && common[betaKey].is_boolean())
            return common[betaKey].get<bool>() ? cloud::Tier::beta : cloud::Tier::stable;
        return cloud::Tier::unknown;
    }

    /** On Linux a drive that is not connected takes its mount folder with it,
        so the content folder lies on a current drive when its parent exists. */
    bool liesOnCurrentDrive (const juce::File& contentFolder)
    {
        return contentFolder.getFullPathName().isNotEmpty() && contentFolder.getParentDirectory().isDirectory();
    }

    /** The status for a plan with work, from how complete its content is. */
    ProductStatus statusOfPlan (const InstallPlan& plan, bool installed, const juce::File& contentFolder)
    {
        const auto bytes = plan.bytesToDownload;
        switch (plan.contentState)
        {
            case InstallPlan::ContentState::absent:
                return product_status::ContentAbsent { liesOnCurrentDrive (contentFolder), bytes };
            case InstallPlan::ContentState::partial: return product_status::ContentPartial { bytes };
            case InstallPlan::ContentState::paused: return product_status::InstallPaused { bytes };
            case InstallPlan::ContentState::none: break;
        }
        if (installed)
            return product_status::UpdateAvailable { bytes };
        return product_status::InstallAvailable { bytes };
    }
} // namespace

LibraryProducts::Model::Model (LibraryProducts& library, juce::String base, HttpContext& http,
                               FileDownloader& fileDownloader)
    : owner (library), apiBase (std::move (base)), httpContext (http), downloader (fileDownloader)
{
    globalPreferences.emplace();
}

LibraryProducts::Entry* LibraryProducts::Model::findEntry (const juce::Uuid& productId)
{
    for (auto& entry : entries)
        if (entry.owned.product.id == productId)
            return &entry;
    return nullptr;
}

juce::File LibraryProducts::Model::defaultContentFolder (const cloud::Product& product) const
{
    return childOfFolder (
        childOfFolder (globalPreferences->getDefaultContentDirectory(), safePathComponent (product.company.name)),
        safePathComponent (product.name));
}

ProductEntry LibraryProducts::Model::makeProductEntry (const Entry& entry) const
{
    const auto& common = entry.preferences.common;
    const auto& release = entry.owned.iteration;
    ProductEntry result;
    result.product = entry.owned.product;
    result.status = entry.status;
    result.job = entry.job;
    result.installedVersion = installedVersionIn (common);
    result.availableVersion = release.versionString;
    result.installedTier = installedTierIn (common);
    result.availableTier = release.tier;
    result.artifactTypes = release.artifactTypes;
    result.contentDirectory = entry.preferences.recordsContentDirectory() ? entry.preferences.getContentDirectory()
                                                                          : defaultContentFolder (entry.owned.product);
    return result;
}

std::optional<InstallPlan> LibraryProducts::Model::planFor (const ProductPreferences& preferences,
                                                            const cloud::ProductOwned& owned) const
{
    ArtifactManifest manifest (preferences);
    auto plan =
        makeInstallPlan (manifest.refresh(), artifactsForThisPlatform (owned), apiBase, preferences.isInstalled());
    if (! plan.hasWork())
        return std::nullopt;
    return plan;
}

bool LibraryProducts::Model::hasUnfinishedJob (const juce::Uuid& productId) const
{
    return unfinishedJobs.contains (productId);
}

bool LibraryProducts::Model::isInstallBlocked (const Entry& entry) const
{
    if (hasUnfinishedJob (entry.owned.product.id))
        return true;
    if (const auto* install = std::get_if<job_status::Install> (&entry.job))
        return install->status.errors.empty();
    return std::holds_alternative<job_status::Uninstall> (entry.job);
}

bool LibraryProducts::Model::isActionNeeded (const Entry& entry) const
{
    return ! isInstallBlocked (entry) && entry.plan.has_value() && entry.plan->hasWork();
}

void LibraryProducts::Model::merge (std::vector<cloud::ProductOwned> records)
{
    globalPreferences.reset();
    globalPreferences.emplace();

    std::vector<Entry> merged;
    merged.reserve (records.size());
    for (auto& record : records)
    {
        if (auto* old = findEntry (record.product.id))
        {
            old->owned = std::move (record);
            merged.push_back (std::move (*old));
            // A moved-from entry must not be found again by a later duplicate.
            old->owned.product.id = juce::Uuid::null();
        }
        else
        {
            const auto& product = record.product;
            ProductPreferences preferences (product.name, product.company.name, product.bundleId);
            ProductStatus status = product_status::NoInstallAvailable {};
            if (releaseRunsHere (record.iteration))
                status = preferences.isInstalled() ? ProductStatus { product_status::UpToDate {} }
                                                   : ProductStatus { product_status::InstallAvailable {} };
            merged.push_back ({ std::move (record), std::move (preferences), status, job_status::None {}, {} });
        }

        auto& entry = merged.back();
        const bool installed = entry.preferences.isInstalled();
        entry.plan = planFor (entry.preferences, entry.owned);
        if (isActionNeeded (entry))
            entry.status = statusOfPlan (*entry.plan, installed, entry.preferences.getContentDirectory());
        else if (installed)
            entry.status = product_status::UpToDate {};
    }
    entries = std::move (merged);

    std::vector<ProductEntry> list;
    list.reserve (entries.size());
    for (const auto& entry : entries)
        list.push_back (makeProductEntry (entry));
    owner.notifyProductsChanged (list);
}

LibraryProducts::LibraryProducts (HttpContext& http, FileDownloader& downloader, Worker& jobPool, juce::String base)
    : model (*this, base, http, downloader), apiBase (std::move (base)), pool (jobPool), worker (jobPool)
{
}

LibraryProducts::~LibraryProducts()
{
    pool.removeJobs (jobKey(), listRemovalTimeoutMs);
    worker.cancelAllAndWait();
    cancelPendingUpdate();
}

std::uint64_t LibraryProducts::jobKey() const noexcept
{
    return static_cast<std::uint64_t> (reinterpret_cast<std::uintptr_t> (this));
}

void LibraryProducts::post (std::weak_ptr<Session> from, AsyncCallable call)
{
    calls.post (
        [from = std::move (from), call = std::move (call)]() mutable
        {
            if (! from.expired())
                call();
        });
}

void LibraryProducts::handleAsyncUpdate()
{
    calls.runPending();
}

void LibraryProducts::requestProductsList()
{
    notifyRefreshStarted();
    pool.addJob (
        [this, from = std::weak_ptr (session)]
        {
            auto list = cloud::fetchList<cloud::ProductOwned> (
                model.httpContext, CurlUrl ((apiBase + "/vesk/owned").toStdString()),
                [] (const nlohmann::json&) { return true; }, "data");
            post (from, [this, list = std::move (list)]() mutable { applyList (std::move (list)); });
        },
        jobKey());
}

void LibraryProducts::applyList (cloud::ListOrError<cloud::ProductOwned> list)
{
    if (const auto* error = std::get_if<std::error_code> (&list))
    {
        notifyRefreshFinished (*error);
        return;
    }
    model.merge (std::move (std::get<std::vector<cloud::ProductOwned>> (list)));
}

void LibraryProducts::clearProducts()
{
    pool.removeJobs (jobKey(), 0);
    worker.requestStopAll();
    session = std::make_shared<Session>();
    model.entries.clear();
}

ContentFolderResult LibraryProducts::setContentFolder (const juce::Uuid& productId, const juce::File& folder,
                                                       bool findExisting)
{
    auto* entry = model.findEntry (productId);
    if (entry == nullptr)
        return ContentFolderResult::errorInternal;
    return findExisting ? chooseExistingContentFolder (entry->preferences, folder)
                        : chooseContentFolder (entry->preferences, folder);
}
} // namespace tolvin
