/*
 * Publishes the offered products that the library does not list, by joining a list fetched from
 * the web API with what the library source reports. The fetch runs as a pool job and posts its
 * result to calls, which handleAsyncUpdate runs, so the job itself leaves the offers alone.
 * Library notifications fill the sets of owned and installed ids. The two sides may arrive in
 * either order, and each ends in publish, which stays silent until a library list has been seen.
 */
#include "app/discover_products.h"

#include "app/content_folder.h"
#include "app/fetch_list.h"
#include "net/web_services.h"

#include <algorithm>
#include <cstdint>

namespace tolvin
{
namespace
{
    /** How long destruction waits for a running list request. */
    constexpr int listRequestWaitMs = 120000;

    std::uint64_t jobKeyOf (const DiscoverProducts* source) noexcept
    {
        // The object's address serves as the key, so the destructor removes this source's jobs and
        // not those of others in the shared pool.
        return static_cast<std::uint64_t> (reinterpret_cast<std::uintptr_t> (source));
    }
} // namespace

DiscoverProducts::DiscoverProducts (Worker& workerPool, HttpContext& httpContext, juce::String webApiBase,
                                    ProductsBroadcaster& libraryProducts)
    : http (httpContext), apiBase (std::move (webApiBase)), library (libraryProducts), pool (workerPool)
{
    library.addListener (this);
}

DiscoverProducts::~DiscoverProducts()
{
    library.removeListener (this);
    // A job holds this and uses its members, so it has to be gone before they are destroyed.
    pool.removeJobs (jobKeyOf (this), listRequestWaitMs);
}

void DiscoverProducts::handleAsyncUpdate()
{
    calls.runPending();
}

void DiscoverProducts::requestProductsList()
{
    // Sent before the job is queued, so a quick failure cannot report the end ahead of the start.
    notifyRefreshStarted();
    pool.addJob (
        [this]
        {
            auto result = cloud::fetchList<cloud::ProductDiscover> (
                http, CurlUrl (apiBase.toStdString() + std::string (apiPath::discoverProducts)),
                [] (const nlohmann::json& element) { return cloud::hasSingleProduct (element); }, "data");
            calls.post (
                [this, result = std::move (result)]() mutable
                {
                    if (const auto* error = std::get_if<std::error_code> (&result))
                    {
                        // The offers of the last successful fetch stay in place.
                        notifyRefreshFinished (*error);
                        return;
                    }
                    offers = std::move (std::get<std::vector<cloud::ProductDiscover>> (result));
                    publish();
                });
        },
        jobKeyOf (this));
}

void DiscoverProducts::installOrUpdateProduct (const juce::Uuid& productId)
{
    if (findOffer (productId) != nullptr)
        library.installOrUpdateProduct (productId);
}

void DiscoverProducts::uninstallProduct (const juce::Uuid&) {}

void DiscoverProducts::clearProducts()
{
    // The opened preferences are kept. Clearing the flag holds back publishing until the library
    // sends a new list.
    offers.clear();
    ownedIds.clear();
    installedIds.clear();
    libraryListSeen = false;
}

ContentFolderResult DiscoverProducts::setContentFolder (const juce::Uuid& productId, const juce::File& folder, bool)
{
    const auto* offer = findOffer (productId);
    if (offer == nullptr)
        return ContentFolderResult::errorInternal;
    return chooseContentFolder (preferencesOf (offer->product), folder);
}

void DiscoverProducts::productsRefreshFinished (std::error_code error)
{
    notifyRefreshFinished (error);
}

void DiscoverProducts::productsChanged (const std::vector<ProductEntry>& entries)
{
    // The ids are gathered silently and the flag is set before the single publish, which would
    // otherwise return at once.
    for (const auto& entry : entries)
        observe (entry, false);
    libraryListSeen = true;
    publish();
}

void DiscoverProducts::productChanged (const ProductEntry& entry)
{
    observe (entry, true);
}

void DiscoverProducts::publish()
{
    // Without the library's list, owned products would be shown as available when the fetch
    // finishes first.
    if (! libraryListSeen)
        return;

    std::vector<ProductEntry> entries;
    // With offers A, B and C and B owned, A and C are published; an empty result is announced too.
    for (const auto& offer : offers)
        if (! ownedIds.contains (offer.product.id))
            entries.push_back (makeEntry (offer));
    notifyProductsChanged (entries);
}

void DiscoverProducts::observe (const ProductEntry& entry, bool notify)
{
    ownedIds.insert (entry.product.id);
    const auto installed = std::holds_alternative<product_status::UpToDate> (entry.status)
                           || std::holds_alternative<product_status::UpdateAvailable> (entry.status);
    // The insert runs only for an installed entry and yields true only the first time. So the
    // first sighting republishes the list, and later changes to that product go out as single
    // entries.
    const auto newlyInstalled = installed && installedIds.insert (entry.product.id).second;

    if (! notify)
        return;
    if (newlyInstalled)
        publish();
    else
        notifyProductChanged (entry);
}

const cloud::ProductDiscover* DiscoverProducts::findOffer (const juce::Uuid& productId) const
{
    const auto offer = std::find_if (offers.begin(), offers.end(),
                                     [&] (const auto& candidate) { return candidate.product.id == productId; });
    // Points into offers, so it is valid only until they are replaced or cleared.
    return offer != offers.end() ? &*offer : nullptr;
}

ProductPreferences& DiscoverProducts::preferencesOf (const cloud::Product& product)
{
    // Opened once per product id, so setContentFolder and makeEntry work on the same object.
    auto cached = preferencesCache.find (product.id);
    if (cached == preferencesCache.end())
        cached =
            preferencesCache
                .emplace (product.id, ProductPreferences::open (product.name, product.company.name, product.bundleId))
                .first;
    return cached->second;
}

ProductEntry DiscoverProducts::makeEntry (const cloud::ProductDiscover& offer)
{
    ProductEntry entry;
    entry.product = offer.product;
    entry.status = product_status::FreelyAvailable {};
    entry.artifactTypes = offer.iteration.artifactTypes;
    entry.contentDirectory = preferencesOf (offer.product).getContentDirectory();
    return entry;
}
} // namespace tolvin
