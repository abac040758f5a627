#pragma once

#include "app/cloud_records.h"
#include "app/product_job.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <system_error>
#include <variant>
#include <vector>

namespace tolvin
{
/** The alternatives of a ProductStatus, named after the product status names
    of the identifiers; byte counts are what is still to be downloaded. */
namespace product_status
{
    /** No status known. */
    struct None
    {
        bool operator== (const None&) const = default;
    };

    /** Installed; nothing to fetch or repair. */
    struct UpToDate
    {
        bool operator== (const UpToDate&) const = default;
    };

    /** Not installed and can be installed; 999 bytes or fewer mean only the last steps are left. */
    struct InstallAvailable
    {
        std::uint64_t bytesToDownload = 0;
        bool operator== (const InstallAvailable&) const = default;
    };

    /** Installed; the offered release needs downloads, installers or deletions. */
    struct UpdateAvailable
    {
        std::uint64_t bytesToDownload = 0;
        bool operator== (const UpdateAvailable&) const = default;
    };

    /** Offered in the discover list. */
    struct FreelyAvailable
    {
        bool operator== (const FreelyAvailable&) const = default;
    };

    /** The offered release has no build for this platform. */
    struct NoInstallAvailable
    {
        bool operator== (const NoInstallAvailable&) const = default;
    };

    /** Every recorded content file is missing. */
    struct ContentAbsent
    {
        /** Whether the content folder lies on one of the machine's current drives. */
        bool driveAvailable = false;
        std::uint64_t bytesToDownload = 0;
        bool operator== (const ContentAbsent&) const = default;
    };

    /** Some recorded content files are missing. */
    struct ContentPartial
    {
        std::uint64_t bytesToDownload = 0;
        bool operator== (const ContentPartial&) const = default;
    };

    /** An earlier install stopped halfway (an interrupted download or a failed installer). */
    struct InstallPaused
    {
        std::uint64_t bytesToDownload = 0;
        bool operator== (const InstallPaused&) const = default;
    };
} // namespace product_status

/** What a product's installation looks like. Two statuses are equal when they
    hold the same alternative with equal payloads. */
using ProductStatus =
    std::variant<product_status::None, product_status::UpToDate, product_status::InstallAvailable,
                 product_status::UpdateAvailable, product_status::FreelyAvailable, product_status::NoInstallAvailable,
                 product_status::ContentAbsent, product_status::ContentPartial, product_status::InstallPaused>;

/** Where one install, update or uninstall job has got to. */
struct JobStatus
{
    /** The errors of a failed job, in the order it reported them; empty while it waits or runs. */
    ProductJob::Errors errors;
    /** The last progress record; all zero until the first arrives. */
    ProductJob::Progress progress;
    /** True from the request until the first progress record arrives. */
    bool pending = false;

    /** Flags, progress records (percent as a double) and error lists (value and category) all equal. */
    bool operator== (const JobStatus&) const = default;
};

/** The alternatives of a ProductJobStatus. */
namespace job_status
{
    /** No job waits, runs or failed. */
    struct None
    {
        bool operator== (const None&) const = default;
    };

    /** An install or update job. */
    struct Install
    {
        JobStatus status;
        bool operator== (const Install&) const = default;
    };

    /** An uninstall job. */
    struct Uninstall
    {
        JobStatus status;
        bool operator== (const Uninstall&) const = default;
    };
} // namespace job_status

/** The install, update or uninstall work in progress, or the last one that
    failed. Two are equal when they hold the same alternative with equal job statuses. */
using ProductJobStatus = std::variant<job_status::None, job_status::Install, job_status::Uninstall>;

/** An install or uninstall job that has not failed: one that waits or runs. */
bool isJobActive (const ProductJobStatus& job);

/** An install or uninstall job whose errors list is not empty. */
bool hasJobFailed (const ProductJobStatus& job);

/** What a product source tells its listeners about one product: a plain value. */
struct ProductEntry
{
    cloud::Product product;
    ProductStatus status;
    ProductJobStatus job;
    /** The "version" recorded in the product's preferences; empty when not installed. */
    juce::String installedVersion;
    /** The version of the release the web API offers. */
    juce::String availableVersion;
    /** The tier recorded in the product's preferences. */
    cloud::Tier installedTier = cloud::Tier::unknown;
    /** The tier of the offered release. */
    cloud::Tier availableTier = cloud::Tier::unknown;
    /** The kinds of file of the offered release. */
    cloud::ArtifactTypes artifactTypes = cloud::ArtifactTypes::none;
    /** The folder that holds, or will hold, the product's content files. */
    juce::File contentDirectory;
};

/** The answer of ProductsBroadcaster::setContentFolder; the numbers are fixed. */
enum class ContentFolderResult : int
{
    /** Accepted and recorded as the product's content folder. */
    success = 0,
    /** Something other than a folder exists at the path. */
    errorNotADirectory = 1,
    /** The path is empty or nothing exists there (looking for existing content). */
    errorDoesNotExist = 2,
    /** The folder does not hold the product's recorded files. */
    errorContentNotFound = 3,
    /** The folder exists and is not empty (choosing a new folder). */
    errorExistsAndNotEmpty = 4,
    /** The folder, or its nearest existing ancestor, cannot be written. */
    errorWriteProtected = 5,
    /** The source does not know the product or does not support the request. */
    errorInternal = 6
};

/** The result's name ("success" ... "errorInternal"); "errorInternal" for a number outside 0 to 6. */
juce::String toString (ContentFolderResult result);

/** A product list (the user's library, the discover list) fetched from the web
    API: it keeps the list, starts and follows install, update and uninstall
    work, and tells its listeners about every change.

    A source owns a juce::AsyncUpdater with an AsyncCallQueue: its list requests
    run as Worker jobs keyed by the source and post their results to the queue,
    product jobs post their progress and results there, and only the posted
    functions, on the message thread, read or change the list and notify.
    Every member is called on the message thread, and notifies on it. */
class ProductsBroadcaster
{
public:
    /** Hears a product source. Each notification has an empty default. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** A refresh starts; before any work. */
        virtual void productsRefreshStarted() {}
        /** A refresh failed with this error; the list stays as it was. */
        virtual void productsRefreshFinished (std::error_code) {}
        /** A refresh succeeded with the whole list, in the source's order; the end of that refresh. */
        virtual void productsChanged (const std::vector<ProductEntry>&) {}
        /** One product's status or job status changed outside a refresh. */
        virtual void productChanged (const ProductEntry&) {}
    };

    /** Starts with no listeners and a fresh random currentUserId. */
    ProductsBroadcaster();

    /** Nobody is told. A notification under way stops after the listener that destroyed the source. */
    virtual ~ProductsBroadcaster();

    /** Starts a refresh of the list; asynchronous. */
    virtual void requestProductsList() = 0;

    /** Asks the source to install or update the product. */
    virtual void installOrUpdateProduct (const juce::Uuid& productId) = 0;

    /** Asks the source to uninstall the product. */
    virtual void uninstallProduct (const juce::Uuid& productId) = 0;

    /** Drops the list and stops the source's work; listeners are not told. */
    virtual void clearProducts() = 0;

    /** Checks the folder for the product and records it as the product's
        content folder when it fits: findExisting looks for the product's
        content there, otherwise the folder is a new one for content to come.
        This base answers errorInternal. */
    virtual ContentFolderResult setContentFolder (const juce::Uuid& productId, const juce::File& folder,
                                                  bool findExisting);

    /** Appends the listener, which must stay alive until it is removed; one
        already registered is not added again. One added during a
        notification first hears the next one. */
    void addListener (Listener* listener);

    /** Removes the listener; a notification under way goes on with the others. */
    void removeListener (Listener* listener);

    /** The signed-in user's identifier, which the scheduler stores at each
        sign-in; the sources do not read it. */
    const juce::Uuid& getCurrentUserId() const noexcept { return currentUserId; }
    void setCurrentUserId (const juce::Uuid& userId) { currentUserId = userId; }

    ProductsBroadcaster (const ProductsBroadcaster&) = delete;
    ProductsBroadcaster& operator= (const ProductsBroadcaster&) = delete;

protected:
    /** Each tells every listener, in registration order. */
    void notifyRefreshStarted();
    void notifyRefreshFinished (std::error_code error);
    void notifyProductsChanged (const std::vector<ProductEntry>& entries);
    void notifyProductChanged (const ProductEntry& entry);

private:
    struct Delivery;

    template <typename Call>
    void notify (Call&& call);

    /** In registration order. */
    std::vector<Listener*> listeners;
    /** The notifications under way, innermost first (a listener may cause another). */
    Delivery* deliveries = nullptr;
    juce::Uuid currentUserId;
};
} // namespace tolvin
