/*
 * Keeps the listeners of a product source and calls them in the order they were added, while
 * allowing a listener to add or remove listeners, start another notification or destroy the source
 * during its call. Each notification places a Delivery on the stack, and nested ones form a chain
 * from the innermost outwards. Removing a listener corrects the positions in that chain, and the
 * source's destructor marks its deliveries so that their loops stop.
 */
#include "app/products_broadcaster.h"

#include <algorithm>
#include <array>

namespace tolvin
{
bool isJobActive (const ProductJobStatus& job)
{
    return std::visit (
        [] (const auto& alternative)
        {
            // None has no status to ask, so this must be decided at compile time. A job that has
            // collected an error no longer counts as active.
            if constexpr (std::is_same_v<std::decay_t<decltype (alternative)>, job_status::None>)
                return false;
            else
                return alternative.status.errors.empty();
        },
        job);
}

bool hasJobFailed (const ProductJobStatus& job)
{
    return ! std::holds_alternative<job_status::None> (job) && ! isJobActive (job);
}

juce::String toString (ContentFolderResult result)
{
    // The position of a name is the number of its enumerator, so the two orders must match. A
    // negative number becomes a huge index and gives "errorInternal", like one past the end.
    static constexpr std::array names { "success",
                                        "errorNotADirectory",
                                        "errorDoesNotExist",
                                        "errorContentNotFound",
                                        "errorExistsAndNotEmpty",
                                        "errorWriteProtected" };
    const auto index = static_cast<std::size_t> (static_cast<unsigned int> (result));
    return index < names.size() ? names[index] : "errorInternal";
}

/** One notification under way: the listeners from next up to end are still to
    hear it; those at end and beyond were added meanwhile. It lives on the
    stack of notify and links itself into the source's deliveries. */
struct ProductsBroadcaster::Delivery
{
// GCC cannot see that the destructor unlinks the delivery again, or that the
// source is gone when it does not.
#if defined(__GNUC__) && ! defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif
    explicit Delivery (ProductsBroadcaster& source)
        : owner (source), end (source.listeners.size()), outer (source.deliveries)
    {
        // Nested deliveries end in reverse order, so restoring outer in the destructor is enough
        // to unlink this one.
        owner.deliveries = this;
    }
#if defined(__GNUC__) && ! defined(__clang__)
#pragma GCC diagnostic pop
#endif

    ~Delivery()
    {
        if (! sourceGone)
            owner.deliveries = outer;
    }

    ProductsBroadcaster& owner;
    std::size_t next = 0;
    std::size_t end;
    Delivery* const outer;
    /** Set when a listener destroyed the source: nothing of it may be touched. */
    bool sourceGone = false;

    JUCE_DECLARE_NON_COPYABLE (Delivery)
};

ProductsBroadcaster::ProductsBroadcaster() = default;

ProductsBroadcaster::~ProductsBroadcaster()
{
    for (auto* delivery = deliveries; delivery != nullptr; delivery = delivery->outer)
        delivery->sourceGone = true;
}

ContentFolderResult ProductsBroadcaster::setContentFolder (const juce::Uuid&, const juce::File&, bool)
{
    // The answer of a source that does not override this: the request is refused and no folder
    // changes.
    return ContentFolderResult::errorInternal;
}

void ProductsBroadcaster::addListener (Listener* listener)
{
    jassert (listener != nullptr);
    if (listener != nullptr && std::find (listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back (listener);
}

void ProductsBroadcaster::removeListener (Listener* listener)
{
    const auto found = std::find (listeners.begin(), listeners.end(), listener);
    if (found == listeners.end())
        return;

    const auto index = static_cast<std::size_t> (found - listeners.begin());
    listeners.erase (found);
    for (auto* delivery = deliveries; delivery != nullptr; delivery = delivery->outer)
    {
        // With next at 2 and end at 4, removing index 1 gives 1 and 3, so the listener that moved
        // down is not skipped. Removing index 3 lowers only end.
        if (index < delivery->next)
            --delivery->next;
        if (index < delivery->end)
            --delivery->end;
    }
}

template <typename Call>
void ProductsBroadcaster::notify (Call&& call)
{
    Delivery delivery (*this);
    // next advances before the call, so a listener that removes itself lies below it and the
    // correction works. Going by index also survives a vector that reallocates when a listener is
    // added.
    while (! delivery.sourceGone && delivery.next < delivery.end)
        call (*listeners[delivery.next++]);
}

void ProductsBroadcaster::notifyRefreshStarted()
{
    notify ([] (Listener& listener) { listener.productsRefreshStarted(); });
}

void ProductsBroadcaster::notifyRefreshFinished (std::error_code error)
{
    notify ([error] (Listener& listener) { listener.productsRefreshFinished (error); });
}

void ProductsBroadcaster::notifyProductsChanged (const std::vector<ProductEntry>& entries)
{
    // A reference is enough, because the listeners are called before notify returns.
    notify ([&entries] (Listener& listener) { listener.productsChanged (entries); });
}

void ProductsBroadcaster::notifyProductChanged (const ProductEntry& entry)
{
    notify ([&entry] (Listener& listener) { listener.productChanged (entry); });
}
} // namespace tolvin
