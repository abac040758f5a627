#pragma once

#include "app/cloud_records.h"
#include "app/fetch_list.h"
#include "app/install_plan.h"
#include "app/preferences.h"
#include "app/product_job.h"
#include "app/products_broadcaster.h"
#include "foundation/async_call.h"
#include "foundation/worker.h"
#include "net/file_downloader.h"
#include "net/http_context.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <variant>
#include <vector>

namespace tolvin
{
/** The products the signed-in user owns: each owned product's web-API record
    joined with its preference files, its install plan over its artifact
    manifest, a status and a job status. A refresh fetches the owned list and
    reads each product's files on the pool (the manifest's refresh may hash
    gigabytes), then merges what it read on the message thread; install, update and
    uninstall requests run as product jobs whose progress and results come
    back through the call queue.

    Signing out never blocks: clearProducts asks the jobs to stop without
    waiting for them, and what they or a list request report afterwards is
    dropped. A product whose stopped job has not reported its end cannot start
    another one. Only destruction waits for the jobs. Message thread. */
class LibraryProducts : public juce::AsyncUpdater, public ProductsBroadcaster
{
public:
    /** One owned product. */
    struct Entry
    {
        /** The product, its offered release and the release's artifacts, as the last list gave them. */
        cloud::ProductOwned owned;
        ProductPreferences preferences;
        ProductStatus status;
        ProductJobStatus job;
        /** Set at every merge; empty when there is nothing to do. */
        std::optional<InstallPlan> plan;
    };

    /** A product to install or update, with the plan its job carries out. */
    struct InstallRequest
    {
        cloud::ProductOwned owned;
        InstallPlan plan;
    };

    /** The jobs that one request asks for. */
    struct JobRequests
    {
        std::vector<InstallRequest> installs;
        std::vector<cloud::ProductOwned> uninstalls;
    };

    /** An owned record with what the merge needs from the files, read on the
        pool: the product's preferences as they are now and the plan over its
        refreshed manifest (the refresh hashes every content file whose size or
        date changed). */
    struct ReadRecord
    {
        cloud::ProductOwned owned;
        /** Taken by a new entry; an entry already in the list keeps its own. */
        ProductPreferences preferences;
        std::optional<InstallPlan> plan;
        /** Whether the content folder lies on a drive present now. */
        bool contentDriveAvailable = false;
    };

    /** An owned list, in reply order, with the files read for it. */
    struct ReadList
    {
        /** "global.json" as it is now, so a changed default content folder is used. */
        GlobalPreferences globalPreferences;
        std::vector<ReadRecord> records;
    };

    /** The entries and the steps that change them. */
    class Model
    {
    public:
        Model (LibraryProducts& owner, juce::String apiBase, HttpContext& http, FileDownloader& downloader);

        /** The first entry of the product; nullptr when there is none. */
        Entry* findEntry (const juce::Uuid& productId);

        /** What the listeners are given for the entry. Preference values of
            unexpected types read as their defaults. */
        ProductEntry makeProductEntry (const Entry& entry) const;

        /** Reads the files the merge needs for the records: each product's
            preferences (reporting missing files, as a new entry does, only for
            a product not in knownIds) and its plan. Stops early, with what it
            read so far, once wanted returns false. Any thread: touches
            nothing of a library. */
        static ReadList readForMerge (std::vector<cloud::ProductOwned> records, const std::set<juce::Uuid>& knownIds,
                                      const juce::String& apiBase, const std::function<bool()>& wanted);

        /** Replaces the entries by the owned list, in its order, keeping the
            job statuses and preferences of those already there, and tells the
            listeners. Reads no file. */
        void merge (ReadList list);

        /** An install job for the product when it is in the library and
            action is needed for it; otherwise nothing, silently. */
        JobRequests requestInstall (const juce::Uuid& productId);
        /** An uninstall job for the entry unless one of its jobs is active. */
        JobRequests requestUninstall (Entry& entry);

        /** Whether an install must not start: an install job waits or runs,
            an uninstall job waits, runs or failed, or a job of the product
            has not reported its end. */
        bool isInstallBlocked (const Entry& entry) const;
        /** The install is not blocked and the plan has work. */
        bool isActionNeeded (const Entry& entry) const;

        /** Stores the status; tells the listeners when it changed or a job failed. */
        void setStatus (Entry& entry, ProductStatus status);

        /** A job's progress record: the job status runs with it; the
            listeners hear of it unless nothing changed (for an uninstall the
            pending flag does not count). */
        void onInstallProgress (Entry& entry, const ProductJob::Progress& progress);
        void onUninstallProgress (Entry& entry, const ProductJob::Progress& progress);
        /** An update job's result: completed records the release's version and
            tier and makes the product upToDate, cancelled leaves it
            installPaused with 0 bytes, errors fail the job status. For a
            product no longer in the list only a completed job is recorded. */
        void onInstallFinished (const cloud::ProductOwned& owned, const ProductJob::Result& result);
        /** An uninstall job's result: completed clears the version, tier and
            content folder and makes the product installAvailable, cancelled
            updateAvailable, each with the plan's bytes; errors fail the job status. */
        void onUninstallFinished (const cloud::ProductOwned& owned, const ProductJob::Result& result);
        /** The job status fails with the errors, its progress kept. */
        void setInstallFailed (Entry& entry, ProductJob::Errors errors);
        void setUninstallFailed (Entry& entry, ProductJob::Errors errors);

        /** Whether a job of the product was started and has not reported its end. */
        bool hasUnfinishedJob (const juce::Uuid& productId) const;
        /** A job of the product was handed to the worker / reported its end. */
        void noteJobStarted (const juce::Uuid& productId);
        void noteJobEnded (const juce::Uuid& productId);

        LibraryProducts& owner;
        /** Always set; loaded again, in place, at every merge and whenever an
            install chooses a content folder. */
        std::optional<GlobalPreferences> globalPreferences;
        /** In the order of the last list received. */
        std::vector<Entry> entries;
        const juce::String apiBase;
        HttpContext& httpContext;
        FileDownloader& downloader;

    private:
        /** Records the default content folder when none is, marks the job
            pending and adds the request; a failed record fails the job instead. */
        void installEntry (Entry& entry, JobRequests& requests);
        /** The plan for the release over the refreshed manifest when it has work, else nothing. */
        static std::optional<InstallPlan> planFor (const ProductPreferences& preferences,
                                                   const cloud::ProductOwned& owned, const juce::String& apiBase);
        /** The default folder, then the company, then the product, each one plain path component. */
        juce::File defaultContentFolder (const cloud::Product& product) const;
        void notifyChanged (const Entry& entry);

        /** Products whose jobs were started and have not reported their end, each with its job count. */
        std::map<juce::Uuid, int> unfinishedJobs;
    };

    /** The context, the downloader and the pool must outlive the library. */
    LibraryProducts (HttpContext& http, FileDownloader& downloader, Worker& pool, juce::String apiBase);

    /** Removes the list requests (waiting up to listRemovalTimeoutMs for a
        running one) and waits for every product job to stop. Nobody is told. */
    ~LibraryProducts() override;

    void requestProductsList() override;
    void installOrUpdateProduct (const juce::Uuid& productId) override;
    void uninstallProduct (const juce::Uuid& productId) override;
    /** Removes the queued list requests and asks every product job to stop,
        without waiting; empties the list. What was posted before, and what
        the jobs report later, changes nothing. Listeners are not told. */
    void clearProducts() override;
    /** Checks and records the folder for the product through chooseContentFolder
        or, with findExisting, chooseExistingContentFolder; errorInternal for a
        product not in the list. Nobody is told: entries take it at the next refresh. */
    ContentFolderResult setContentFolder (const juce::Uuid& productId, const juce::File& folder,
                                          bool findExisting) override;

    /** The entries and their steps; message thread. */
    Model& getModel() noexcept { return model; }

    /** How long destruction waits for a list request that is running. */
    static constexpr int listRemovalTimeoutMs = 15000;

    LibraryProducts (const LibraryProducts&) = delete;
    LibraryProducts& operator= (const LibraryProducts&) = delete;

private:
    /** Lives from one clearProducts to the next; what the pool reports holds
        it weakly, so a report from before the last clearProducts is dropped. */
    struct Session
    {
    };

    /** How a list request on the pool reaches the library: through the call
        queue until the destructor closes it, so a request still running after
        destruction's wait posts nowhere. */
    class ListMailbox
    {
    public:
        explicit ListMailbox (LibraryProducts& owner) noexcept : library (&owner) {}

        /** Posts as LibraryProducts::post does, unless closed. */
        void post (std::weak_ptr<Session> from, AsyncCallable call);
        void close();
        bool isOpen() const;

    private:
        mutable std::mutex lock;
        /** Guarded by lock; nullptr once closed. */
        LibraryProducts* library;
    };

    void handleAsyncUpdate() override;
    void applyList (std::variant<std::error_code, ReadList> list);
    void startJobs (JobRequests requests);
    void startUpdateJob (InstallRequest request);
    void startUninstallJob (cloud::ProductOwned owned);
    /** Posts the function to run on the message thread unless a clearProducts came between. */
    void post (std::weak_ptr<Session> session, AsyncCallable call);
    std::uint64_t jobKey() const noexcept;

    Model model;
    const juce::String apiBase;
    AsyncCallQueue calls { *this };
    Worker& pool;
    ProductJob::Worker worker;
    std::shared_ptr<Session> session = std::make_shared<Session>();
    const std::shared_ptr<ListMailbox> mailbox = std::make_shared<ListMailbox> (*this);
};
} // namespace tolvin
