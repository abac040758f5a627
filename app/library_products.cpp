/*
 * Turns the owned-products reply into a list of entries and tells the listeners about it. A
 * request starts on the message thread, fetches and reads files in a pool job, then posts its
 * result through the mailbox and the call queue to applyList, which merges it or reports the
 * error. Two things decide whether a result still counts: the session, replaced by clearProducts,
 * and the mailbox, closed by the destructor. The entries belong to the message thread and have no
 * lock; the mailbox's pointer is shared with the pool and has one.
 */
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

    // Must come before indexing: operator[] on a const nlohmann document requires the key to
    // exist.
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
        // A present "tier" settles the answer, and "beta" is then not read. Without it, "beta":
        // true gives beta, false gives stable, and "beta": 1 gives unknown, since a number is not
        // a boolean.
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
        // For /mnt/disk/Content the test is whether /mnt/disk is a folder, so a content folder not
        // yet created still counts. An empty path gives false.
        return contentFolder.getFullPathName().isNotEmpty() && contentFolder.getParentDirectory().isDirectory();
    }

    /** The status for a plan with work, from how complete its content is. */
    ProductStatus statusOfPlan (const InstallPlan& plan, bool installed, bool contentDriveAvailable)
    {
        const auto bytes = plan.bytesToDownload;
        // The content state outranks the installed flag: partial content with 500 bytes gives
        // ContentPartial { 500 } even for an installed product. With state none, 500 bytes mean
        // UpdateAvailable when installed and InstallAvailable otherwise.
        switch (plan.contentState)
        {
            case InstallPlan::ContentState::absent:
                return product_status::ContentAbsent { contentDriveAvailable, bytes };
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
    // Filled here so that defaultContentFolder can dereference it before the first merge.
    globalPreferences.emplace();
}

// The pointer leads into entries, so it goes stale once a merge replaces the vector or
// clearProducts empties it.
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
                                                            const cloud::ProductOwned& owned,
                                                            const juce::String& apiBase)
{
    ArtifactManifest manifest (preferences);
    auto plan =
        makeInstallPlan (manifest.refresh(), artifactsForThisPlatform (owned), apiBase, preferences.isInstalled());
    // A plan without work becomes no plan, so merge can take an empty plan to mean that nothing is
    // left to do.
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
    // Checked before the job status because this record outlives the entry: after clearProducts
    // and a new list, the entry starts with no job while a stopped one may still be running.
    if (hasUnfinishedJob (entry.owned.product.id))
        return true;
    // An install with errors does not block, which leaves it open to a retry; an uninstall blocks
    // with or without errors.
    if (const auto* install = std::get_if<job_status::Install> (&entry.job))
        return install->status.errors.empty();
    return std::holds_alternative<job_status::Uninstall> (entry.job);
}

bool LibraryProducts::Model::isActionNeeded (const Entry& entry) const
{
    return ! isInstallBlocked (entry) && entry.plan.has_value() && entry.plan->hasWork();
}

LibraryProducts::ReadList LibraryProducts::Model::readForMerge (std::vector<cloud::ProductOwned> records,
                                                                const std::set<juce::Uuid>& knownIds,
                                                                const juce::String& apiBase,
                                                                const std::function<bool()>& wanted)
{
    ReadList list;
    list.records.reserve (records.size());
    for (auto& record : records)
    {
        if (! wanted())
            break;
        const auto& product = record.product;
        auto preferences = knownIds.contains (product.id)
                               ? ProductPreferences::open (product.name, product.company.name, product.bundleId)
                               : ProductPreferences (product.name, product.company.name, product.bundleId);
        // The plan and the drive check read record and preferences, so both come before the
        // push_back that moves those away. product refers into record and must not be used after
        // that either.
        auto plan = planFor (preferences, record, apiBase);
        const bool driveAvailable = liesOnCurrentDrive (preferences.getContentDirectory());
        list.records.push_back ({ std::move (record), std::move (preferences), std::move (plan), driveAvailable });
    }
    return list;
}

void LibraryProducts::Model::merge (ReadList list)
{
    globalPreferences.reset();
    globalPreferences.emplace (std::move (list.globalPreferences));

    std::vector<Entry> merged;
    merged.reserve (list.records.size());
    for (auto& record : list.records)
    {
        // old points into entries while merged grows, so the push_back leaves it valid. If one id
        // comes twice, the first record takes over the old entry and the second becomes a new
        // entry with no job.
        if (auto* old = findEntry (record.owned.product.id))
        {
            old->owned = std::move (record.owned);
            merged.push_back (std::move (*old));
            // A moved-from entry must not be found again by a later duplicate.
            old->owned.product.id = juce::Uuid::null();
        }
        else
        {
            // This starting status lasts only when the product is not installed and needs no
            // action; otherwise the steps below overwrite it.
            ProductStatus status = product_status::NoInstallAvailable {};
            if (releaseRunsHere (record.owned.iteration))
                status = record.preferences.isInstalled() ? ProductStatus { product_status::UpToDate {} }
                                                          : ProductStatus { product_status::InstallAvailable {} };
            merged.push_back (
                { std::move (record.owned), std::move (record.preferences), status, job_status::None {}, {} });
        }

        auto& entry = merged.back();
        const bool installed = entry.preferences.isInstalled();
        // Stored first because isActionNeeded reads the plan from the entry; its true result is
        // also what makes dereferencing the plan valid.
        entry.plan = std::move (record.plan);
        if (isActionNeeded (entry))
            entry.status = statusOfPlan (*entry.plan, installed, record.contentDriveAvailable);
        else if (installed)
            entry.status = product_status::UpToDate {};
        // With nothing left to do, a failed install is behind the product: a retry would find no work.
        if (installed && ! entry.plan && std::holds_alternative<job_status::Install> (entry.job)
            && hasJobFailed (entry.job))
            entry.job = job_status::None {};
    }
    // Entries the reply did not name are dropped here. The new list is in place before the
    // notification, so a listener that calls back finds it.
    entries = std::move (merged);

    std::vector<ProductEntry> entriesOfList;
    entriesOfList.reserve (entries.size());
    for (const auto& entry : entries)
        entriesOfList.push_back (makeProductEntry (entry));
    owner.notifyProductsChanged (entriesOfList);
}

// model is declared before apiBase and so is initialised first: it copies base, and only then is
// base moved from.
LibraryProducts::LibraryProducts (HttpContext& http, FileDownloader& downloader, Worker& jobPool, juce::String base)
    : model (*this, base, http, downloader), apiBase (std::move (base)), pool (jobPool), worker (jobPool)
{
}

LibraryProducts::~LibraryProducts()
{
    // The order matters. Closing the mailbox first cuts off a list request that outlasts the timed
    // wait. The pending update is cancelled last, because product jobs may post until they have
    // ended.
    mailbox->close();
    pool.removeJobs (jobKey(), listRemovalTimeoutMs);
    worker.cancelAllAndWait();
    cancelPendingUpdate();
}

void LibraryProducts::ListMailbox::post (std::weak_ptr<Session> from, AsyncCallable call)
{
    // Held through the call, so close cannot return while a post is using the library; a later
    // post finds nullptr and does nothing.
    const std::scoped_lock hold (lock);
    if (library != nullptr)
        library->post (std::move (from), std::move (call));
}

void LibraryProducts::ListMailbox::close()
{
    const std::scoped_lock hold (lock);
    library = nullptr;
}

bool LibraryProducts::ListMailbox::isOpen() const
{
    const std::scoped_lock hold (lock);
    return library != nullptr;
}

std::uint64_t LibraryProducts::jobKey() const noexcept
{
    // The object's address is the key, so removeJobs can pick out this library's requests in the
    // pool.
    return static_cast<std::uint64_t> (reinterpret_cast<std::uintptr_t> (this));
}

void LibraryProducts::post (std::weak_ptr<Session> from, AsyncCallable call)
{
    calls.post (
        [from = std::move (from), call = std::move (call)]() mutable
        {
            // Tested when the call runs, not when it is posted, since clearProducts may come in
            // between.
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
    std::set<juce::Uuid> knownIds;
    for (const auto& entry : model.entries)
        knownIds.insert (entry.owned.product.id);
    // The request may outlive the library, so it reaches it only through the mailbox; what it
    // posts runs on the message thread, from the library's own queue.
    pool.addJob (
        [this, &http = model.httpContext, base = apiBase, knownIds = std::move (knownIds), box = mailbox,
         from = std::weak_ptr (session)]
        {
            // Once false it stays false: an expired session is not revived and a closed mailbox is
            // not reopened. A list cut short by it is therefore never merged, since posting drops
            // it on the same two conditions.
            const auto wanted = [&] { return ! from.expired() && box->isOpen(); };
            auto list = cloud::fetchList<cloud::ProductOwned> (
                http, CurlUrl ((base + "/vesk/owned").toStdString()), [] (const nlohmann::json&) { return true; },
                "data");
            std::variant<std::error_code, ReadList> result;
            if (const auto* error = std::get_if<std::error_code> (&list))
                result = *error;
            else if (wanted())
                result.emplace<ReadList> (Model::readForMerge (
                    std::move (std::get<std::vector<cloud::ProductOwned>> (list)), knownIds, base, wanted));
            else
                return;
            box->post (from, [this, result = std::move (result)]() mutable { applyList (std::move (result)); });
        },
        jobKey());
}

void LibraryProducts::applyList (std::variant<std::error_code, ReadList> list)
{
    if (const auto* error = std::get_if<std::error_code> (&list))
    {
        notifyRefreshFinished (*error);
        return;
    }
    model.merge (std::move (std::get<ReadList> (list)));
}

void LibraryProducts::clearProducts()
{
    // The timeout of 0 means that a running list request is not waited for.
    pool.removeJobs (jobKey(), 0);
    worker.requestStopAll();
    // Replacing the session lets the weak pointers held by earlier requests expire. The record of
    // unfinished jobs is left alone, so a product listed again stays blocked while its old job is
    // still noted there.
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
