#pragma once

#include "app/cloud_records.h"
#include "app/preferences.h"
#include "app/products_broadcaster.h"
#include "foundation/async_call.h"
#include "foundation/worker.h"
#include "net/http_context.h"

#include <juce_events/juce_events.h>

#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tolvin
{
/** The discover list: the products the web API offers that the user does not
    own. It follows the library's notifications to know what is owned and
    publishes only once both its own list and the library's have arrived;
    installs go to the library, and it has no jobs of its own. Everything but
    the list request runs on the message thread. Not copyable. */
class DiscoverProducts : public juce::AsyncUpdater, public ProductsBroadcaster, private ProductsBroadcaster::Listener
{
public:
    /** Borrows the pool, the HTTP context and the library, which must outlive
        it, and starts listening to the library. */
    DiscoverProducts (Worker& pool, HttpContext& http, juce::String apiBase, ProductsBroadcaster& library);

    /** Stops listening to the library and removes its list requests, waiting
        for a running one; listeners are not told. */
    ~DiscoverProducts() override;

    /** Fetches the offers on the pool; the result is applied on the message thread. */
    void requestProductsList() override;
    /** Passes the request to the library when the product is on offer. */
    void installOrUpdateProduct (const juce::Uuid& productId) override;
    /** Does nothing: offered products are not installed. */
    void uninstallProduct (const juce::Uuid& productId) override;
    /** Forgets the offers and what the library reported, so nothing is
        published until the library's next list; requests under way still
        deliver, and listeners are not told. */
    void clearProducts() override;
    /** Checks and records a newly chosen content folder for an offered
        product (errorInternal for one not on offer); findExisting is not used:
        an offered product has no content yet. */
    ContentFolderResult setContentFolder (const juce::Uuid& productId, const juce::File& folder,
                                          bool findExisting) override;

private:
    void handleAsyncUpdate() override;

    void productsRefreshStarted() override {}
    void productsRefreshFinished (std::error_code error) override;
    void productsChanged (const std::vector<ProductEntry>& entries) override;
    void productChanged (const ProductEntry& entry) override;

    /** Notifies productsChanged with the offers not owned, once the library's list was seen. */
    void publish();
    /** Records what the library's entry says; with notify, publishes when the
        product has just been installed, else passes the entry on. */
    void observe (const ProductEntry& entry, bool notify);
    const cloud::ProductDiscover* findOffer (const juce::Uuid& productId) const;
    /** The product's preferences, opened quietly on first use and kept. */
    ProductPreferences& preferencesOf (const cloud::Product& product);
    ProductEntry makeEntry (const cloud::ProductDiscover& offer);

    // Touched only on the message thread.
    std::vector<cloud::ProductDiscover> offers;
    /** Every product the library has reported since the last clearProducts. */
    std::unordered_set<juce::Uuid> ownedIds;
    /** Library products seen upToDate or updateAvailable. */
    std::unordered_set<juce::Uuid> installedIds;
    std::unordered_map<juce::Uuid, ProductPreferences> preferencesCache;
    bool libraryListSeen = false;

    HttpContext& http;
    const juce::String apiBase;
    ProductsBroadcaster& library;
    /** Posted to from the pool; the only state shared with other threads. */
    AsyncCallQueue calls { *this };
    Worker& pool;

    JUCE_DECLARE_NON_COPYABLE (DiscoverProducts)
};
} // namespace tolvin
