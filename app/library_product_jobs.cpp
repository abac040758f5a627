/*
 * Takes install and uninstall requests, starts their jobs and folds the jobs' reports back into
 * the product entries. The model checks a request, marks the entry's job as pending and returns
 * JobRequests, from which startJobs() builds jobs for the worker. The jobs' callbacks post their
 * reports, and the posted functions look the entry up again by product ID. A finished job is first
 * taken off the unfinished count; its result is applied only while the session it started in still
 * exists.
 */
#include "app/content_folder.h"
#include "app/install_errors.h"
#include "app/library_products.h"
#include "app/uninstall_job.h"
#include "app/update_job.h"
#include "foundation/logging.h"

#include <utility>

// The library's install, update and uninstall requests and what their jobs report.
namespace tolvin
{
namespace
{
    /** The pending form of a job: no errors, no progress yet. */
    JobStatus pendingJob()
    {
        return { {}, {}, true };
    }

    /** The job status's record when it holds the alternative Job, else nullptr. */
    template <typename Job>
    JobStatus* statusOf (ProductJobStatus& job)
    {
        auto* held = std::get_if<Job> (&job);
        return held != nullptr ? &held->status : nullptr;
    }

    /** Makes the job status a Job (pending when it was not one), applies the
        change, and tells whether the listeners must hear of it: always when it
        was not a Job before, otherwise when it differs, the pending flags
        compared only when comparePending. */
    template <typename Job, typename Change>
    bool changeJob (ProductJobStatus& job, bool comparePending, Change&& change)
    {
        const bool wasJob = statusOf<Job> (job) != nullptr;
        if (! wasJob)
            job = Job { pendingJob() };
        // Taken after the assignment above, because replacing the variant's alternative destroys
        // the record it held before.
        auto& status = *statusOf<Job> (job);
        const auto old = status;
        change (status);
        if (! wasJob)
            return true;
        // A first report with empty progress changes nothing but the pending flag: an install,
        // which compares the flag, is announced, while an uninstall is not.
        return old.errors != status.errors || old.progress != status.progress
               || (comparePending && old.pending != status.pending);
    }

    /** A running job's latest record; its errors stay. */
    auto withProgress (const ProductJob::Progress& progress)
    {
        // The returned function refers to the caller's progress, so it must run before that goes
        // away; changeJob() calls it at once.
        return [&progress] (JobStatus& status)
        {
            status.progress = progress;
            status.pending = false;
        };
    }

    /** A failed job's errors; its progress stays. */
    auto withErrors (ProductJob::Errors& errors)
    {
        // Applying this empties the caller's errors, so it works once. setInstallFailed() and
        // setUninstallFailed() take their errors by value, which leaves the job's result
        // untouched.
        return [&errors] (JobStatus& status)
        {
            status.errors = std::move (errors);
            status.pending = false;
        };
    }

    ProductPreferences preferencesOf (const cloud::Product& product)
    {
        return { product.name, product.company.name, product.bundleId };
    }

    std::uint64_t bytesOf (const std::optional<InstallPlan>& plan)
    {
        return plan ? plan->bytesToDownload : 0;
    }
} // namespace

void LibraryProducts::Model::notifyChanged (const Entry& entry)
{
    owner.notifyProductChanged (makeProductEntry (entry));
}

void LibraryProducts::Model::noteJobStarted (const juce::Uuid& productId)
{
    // A count rather than a mark: after two starts and one end it stands at 1, and noteJobEnded()
    // drops the product only with the last end.
    ++unfinishedJobs[productId];
}

void LibraryProducts::Model::noteJobEnded (const juce::Uuid& productId)
{
    if (const auto found = unfinishedJobs.find (productId); found != unfinishedJobs.end() && --found->second <= 0)
        unfinishedJobs.erase (found);
}

void LibraryProducts::Model::setStatus (Entry& entry, ProductStatus status)
{
    // Compared before the move replaces the old status. An entry whose job has failed is announced
    // even when its status stays the same.
    const bool changed = entry.status != status;
    entry.status = std::move (status);
    if (changed || hasJobFailed (entry.job))
        notifyChanged (entry);
}

LibraryProducts::JobRequests LibraryProducts::Model::requestInstall (const juce::Uuid& productId)
{
    JobRequests requests;
    if (auto* entry = findEntry (productId); entry != nullptr && isActionNeeded (*entry))
        installEntry (*entry, requests);
    return requests;
}

// Adds to requests only as its last step, so each early return leaves them as they were and no job
// starts for this entry.
void LibraryProducts::Model::installEntry (Entry& entry, JobRequests& requests)
{
    if (isInstallBlocked (entry))
    {
        logCloudError ("LibraryProducts: Attempt to install twice; indicates race condition.");
        return;
    }
    if (! entry.plan || ! entry.plan->hasWork())
    {
        logCloudError ("LibraryProducts: Attempt to install with none available; indicates logic error.");
        return;
    }

    if (! entry.preferences.recordsContentDirectory())
    {
        // setDefaultContentFolder() saves through an object of its own, so one held here from
        // earlier may not show the change. It is built anew before the default folder is asked
        // for.
        globalPreferences.reset();
        globalPreferences.emplace();
        if (! recordContentFolder (entry.preferences, defaultContentFolder (entry.owned.product)))
        {
            logCloudError ("LibraryProducts: Couldn't set factory content directory for {} to {}",
                           entry.owned.product.bundleId,
                           globalPreferences->getDefaultContentDirectory().getFullPathName());
            setInstallFailed (entry, { make_error_code (InstallError::Install_DiskAccessFail) });
            return;
        }
    }

    // An install that is already pending without errors or progress is not announced twice. A
    // failed one differs by its errors, so a retry replaces it and clears them.
    if (entry.job != ProductJobStatus { job_status::Install { pendingJob() } })
    {
        entry.job = job_status::Install { pendingJob() };
        notifyChanged (entry);
    }
    // The request gets copies: startUpdateJob() moves the lists out of its plan, while the entry
    // keeps its own.
    requests.installs.push_back ({ entry.owned, *entry.plan });
}

LibraryProducts::JobRequests LibraryProducts::Model::requestUninstall (Entry& entry)
{
    if (isJobActive (entry.job))
    {
        logCloudError ("LibraryProducts: Attempt to uninstall while installing.");
        return {};
    }
    const auto* uninstall = statusOf<job_status::Uninstall> (entry.job);
    // An uninstall record with errors or progress is left from an earlier attempt and is replaced
    // by a fresh one; a record with neither stays and is not announced again.
    if (uninstall == nullptr || ! uninstall->errors.empty() || uninstall->progress != ProductJob::Progress {})
    {
        entry.job = job_status::Uninstall { pendingJob() };
        notifyChanged (entry);
    }
    return { {}, { entry.owned } };
}

void LibraryProducts::Model::onInstallProgress (Entry& entry, const ProductJob::Progress& progress)
{
    if (changeJob<job_status::Install> (entry.job, true, withProgress (progress)))
        notifyChanged (entry);
}

void LibraryProducts::Model::onUninstallProgress (Entry& entry, const ProductJob::Progress& progress)
{
    if (changeJob<job_status::Uninstall> (entry.job, false, withProgress (progress)))
        notifyChanged (entry);
}

void LibraryProducts::Model::setInstallFailed (Entry& entry, ProductJob::Errors errors)
{
    if (changeJob<job_status::Install> (entry.job, true, withErrors (errors)))
        notifyChanged (entry);
}

void LibraryProducts::Model::setUninstallFailed (Entry& entry, ProductJob::Errors errors)
{
    if (changeJob<job_status::Uninstall> (entry.job, false, withErrors (errors)))
        notifyChanged (entry);
}

void LibraryProducts::Model::onInstallFinished (const cloud::ProductOwned& owned, const ProductJob::Result& result)
{
    // The pointer is null when the result holds errors, so completed is false both for a failed
    // job and for one that stopped early.
    const auto* outcome = std::get_if<ProductJob::Outcome> (&result);
    const bool completed = outcome != nullptr && *outcome == ProductJob::Outcome::completed;
    auto* entry = findEntry (owned.product.id);
    if (entry == nullptr)
    {
        // The product left the list while its job ran: only a finished install is recorded.
        if (! completed)
            return;
        // With no entry to take them from, the preferences come from the record the job carried. A
        // failed commit is only logged, as there is no entry to show the error on.
        auto preferences = preferencesOf (owned.product);
        ProductPreferences::Modifier modifier (preferences);
        modifier.setVersion (owned.iteration.versionString);
        modifier.setTier (owned.iteration.tier);
        if (! modifier.commit())
            logCloudError ("LibraryProducts: Couldn't update preference file for {}", owned.product.bundleId);
        return;
    }

    if (const auto* errors = std::get_if<ProductJob::Errors> (&result))
    {
        setInstallFailed (*entry, *errors);
        return;
    }
    if (! completed)
    {
        // Cleared before setStatus(), which announces the whole entry; listeners would otherwise
        // still see the ended job.
        entry->job = job_status::None {};
        setStatus (*entry, product_status::InstallPaused { 0 });
        return;
    }

    ProductPreferences::Modifier modifier (entry->preferences);
    modifier.setVersion (owned.iteration.versionString);
    modifier.setTier (owned.iteration.tier);
    // The product counts as up to date only once its version and tier are recorded. If that fails,
    // the install is shown as failed although the job completed, and the entry's status stays as
    // it was.
    if (! modifier.commit())
    {
        logCloudError ("LibraryProducts: Couldn't update preference file for {}", owned.product.bundleId);
        setInstallFailed (*entry, { make_error_code (InstallError::Install_DiskAccessFail) });
        return;
    }
    entry->job = job_status::None {};
    setStatus (*entry, product_status::UpToDate {});
}

void LibraryProducts::Model::onUninstallFinished (const cloud::ProductOwned& owned, const ProductJob::Result& result)
{
    auto* entry = findEntry (owned.product.id);
    if (entry == nullptr)
        return;
    if (const auto* errors = std::get_if<ProductJob::Errors> (&result))
    {
        setUninstallFailed (*entry, *errors);
        return;
    }

    entry->job = job_status::None {};
    // Errors have returned above, so the result must hold an outcome; std::get would throw
    // otherwise.
    const bool completed = std::get<ProductJob::Outcome> (result) == ProductJob::Outcome::completed;
    if (completed)
    {
        ProductPreferences::Modifier modifier (entry->preferences);
        modifier.setVersion ({});
        modifier.setTier (cloud::Tier::unknown);
        // With no folder recorded, the next installEntry() chooses and records one again.
        modifier.clearContentDirectory();
        modifier.commit();
    }
    // Over the record's release; once uninstalled, the plan of a fresh install.
    entry->plan = planFor (entry->preferences, owned, apiBase);
    // Taken from the new plan, or 0 without one. An uninstall that did not complete has kept its
    // version and folder, so the product is offered as an update rather than an install.
    const auto bytes = bytesOf (entry->plan);
    if (completed)
        setStatus (*entry, product_status::InstallAvailable { bytes });
    else
        setStatus (*entry, product_status::UpdateAvailable { bytes });
}

void LibraryProducts::installOrUpdateProduct (const juce::Uuid& productId)
{
    startJobs (model.requestInstall (productId));
}

void LibraryProducts::uninstallProduct (const juce::Uuid& productId)
{
    auto* entry = model.findEntry (productId);
    // The count also covers a job the entry no longer shows, such as one started in a session that
    // has since ended, so no uninstall is queued beside it.
    if (entry == nullptr || isJobActive (entry->job) || model.hasUnfinishedJob (productId))
        return;
    startJobs (model.requestUninstall (*entry));
}

void LibraryProducts::startJobs (JobRequests requests)
{
    for (auto& install : requests.installs)
        startUpdateJob (std::move (install));
    for (auto& owned : requests.uninstalls)
        startUninstallJob (std::move (owned));
}

void LibraryProducts::startUpdateJob (InstallRequest request)
{
    const auto productId = request.owned.product.id;
    auto& plan = request.plan;
    // Read before the completion callback below takes the record: arguments have no order of evaluation.
    const auto preferences = preferencesOf (request.owned.product);
    auto job = std::make_unique<UpdateJob> (
        productId, preferences, model.httpContext, model.downloader, plan.bytesToDownload,
        std::move (plan.filesToDelete), std::move (plan.downloads), std::move (plan.installersToRerun),
        [this, from = std::weak_ptr (session), productId] (const ProductJob::Progress& progress)
        {
            // The entry is looked up when the posted function runs, because it may have left the
            // list since the report; the progress is then dropped.
            post (from,
                  [this, productId, progress]
                  {
                      if (auto* entry = model.findEntry (productId))
                          model.onInstallProgress (*entry, progress);
                  });
        },
        [this, from = std::weak_ptr (session), owned = std::move (request.owned)] (ProductJob::Result result)
        {
            // Posted straight to calls, with the session tested inside, because the job's end must
            // be counted even after its session is over. Otherwise the count would stay above zero
            // and uninstallProduct() would go on refusing the product.
            calls.post (
                [this, from, owned, result = std::move (result)]
                {
                    // Comes first, so that listeners told by onInstallFinished() no longer find
                    // this job counted as unfinished.
                    model.noteJobEnded (owned.product.id);
                    if (! from.expired())
                        model.onInstallFinished (owned, result);
                });
        });
    // Counted before the worker can run the job: noteJobEnded() ignores an end without a count, so
    // a start noted after it would never be taken back.
    model.noteJobStarted (productId);
    worker.addJob (std::move (job));
}

void LibraryProducts::startUninstallJob (cloud::ProductOwned owned)
{
    const auto productId = owned.product.id;
    // Like the ID and the preferences, copied out before the completion callback takes the record.
    const auto bundleId = owned.product.bundleId;
    const auto preferences = preferencesOf (owned.product);
    auto job = std::make_unique<UninstallJob> (
        productId, bundleId, preferences,
        [this, from = std::weak_ptr (session), productId] (const ProductJob::Progress& progress)
        {
            post (from,
                  [this, productId, progress]
                  {
                      if (auto* entry = model.findEntry (productId))
                          model.onUninstallProgress (*entry, progress);
                  });
        },
        [this, from = std::weak_ptr (session), owned = std::move (owned)] (ProductJob::Result result)
        {
            // The weak pointer does not keep the session alive. A result from an ended session
            // lowers the count but changes neither entry nor preferences.
            calls.post (
                [this, from, owned, result = std::move (result)]
                {
                    model.noteJobEnded (owned.product.id);
                    if (! from.expired())
                        model.onUninstallFinished (owned, result);
                });
        },
        UninstallJob::defaultMinimumDurationSeconds);
    model.noteJobStarted (productId);
    worker.addJob (std::move (job));
}
} // namespace tolvin
