/*
 * Prints the library or the discover list as a listener receives it, and can install one library
 * product. Requests go to a product source, and the answers come back as listener calls that
 * change a SourceFollower's fields. The commands wait by running the message loop until those
 * fields show what they need. A follower is therefore added before the first request and removed
 * before it goes out of scope.
 */
#include "tools/vesk_cli/product_source_commands.h"

#include "tools/vesk_cli/message_loop.h"
#include "tools/vesk_cli/product_entry_line.h"
#include "tools/vesk_cli/standard_error_log.h"
#include "tools/vesk_cli/subcommand.h"
#include "tools/vesk_cli/vesk_session.h"

#include <algorithm>
#include <iostream>
#include <optional>

namespace tolvin::vesk_cli
{
namespace
{
    /** Hears a product source: keeps the last list, says a failed refresh on
        standard error and prints the changes of one followed product. */
    class SourceFollower : public ProductsBroadcaster::Listener
    {
    public:
        void productsRefreshFinished (std::error_code error) override
        {
            std::cerr << "tolvin-vesk-cli: " << error.message() << "\n";
            failed = true;
            // A failed refresh counts as ended too, or the wait in refresh() would never finish.
            ++refreshesEnded;
        }

        void productsChanged (const std::vector<ProductEntry>& entries) override
        {
            list = entries;
            ++refreshesEnded;
        }

        void productChanged (const ProductEntry& entry) override
        {
            // Until install() names a product, single-product changes are ignored.
            if (! followed || entry.product.id != *followed)
                return;
            ++changes;
            // Only a line that differs from the last is printed: progress of 40.01 and then 40.04
            // percent both read "40.0%" and appear once.
            if (auto line = describeEntry (entry); line != lastLine)
                std::cout << (lastLine = std::move (line)) << std::endl;
            jobEnded = ! isJobActive (entry.job);
            installed = std::holds_alternative<product_status::UpToDate> (entry.status);
        }

        void printList() const
        {
            for (const auto& entry : list)
                std::cout << describeEntry (entry) << "\n";
            std::cout << std::flush;
        }

        int refreshesEnded = 0;
        // Stays true once set; both commands stop at the first failed refresh.
        bool failed = false;
        std::vector<ProductEntry> list;

        std::optional<juce::Uuid> followed;
        int changes = 0;
        std::string lastLine;
        bool jobEnded = false;
        bool installed = false;
    };

    /** Refreshes the source and waits for the end of that refresh; false when it failed. */
    bool refresh (ProductsBroadcaster& source, SourceFollower& follower)
    {
        // The count is taken before the request, so an answer that arrives during the call itself
        // is still seen as new.
        const auto ended = follower.refreshesEnded;
        source.requestProductsList();
        runMessagesUntil ([&] { return follower.refreshesEnded > ended; });
        return ! follower.failed;
    }

    /** Installs or updates the listed product of the bundle identifier and follows its job. */
    int install (ProductsBroadcaster& library, SourceFollower& follower, std::string_view bundleId)
    {
        const auto entry =
            std::find_if (follower.list.begin(), follower.list.end(),
                          [&] (const auto& candidate) { return candidate.product.bundleId.toStdString() == bundleId; });
        if (entry == follower.list.end())
        {
            std::cerr << "tolvin-vesk-cli: no owned product " << bundleId << "\n";
            return failure;
        }

        // Set before the request, because changes is read straight after it: a change reported
        // during the call must be counted, or the product would seem to have nothing to install.
        follower.followed = entry->product.id;
        library.installOrUpdateProduct (entry->product.id);
        if (follower.changes == 0)
        {
            std::cerr << "tolvin-vesk-cli: nothing to install for " << bundleId << "\n";
            return std::holds_alternative<product_status::UpToDate> (entry->status) ? success : failure;
        }
        // A job that ended during the call has already set jobEnded, and the loop then returns at
        // once. From here on entry is not used, since productsChanged may replace the list it
        // points into.
        runMessagesUntil ([&] { return follower.jobEnded; });
        return follower.installed ? success : failure;
    }
} // namespace

int printLibrary (std::span<const std::string_view> arguments)
{
    if (! arguments.empty() && arguments[0] != "--install")
    {
        std::cerr << "usage:\n  tolvin-vesk-cli library [--install BUNDLE]\n";
        return wrongArguments;
    }

    sendWarningsToStandardError();
    VeskSession session;
    session.signInSayingWhyNot();
    auto& library = session.services.library;
    SourceFollower follower;
    library.addListener (&follower);
    int result = failure;
    if (refresh (library, follower))
    {
        follower.printList();
        result = arguments.empty() ? success : install (library, follower, arguments[1]);
    }
    // The follower is declared after the session and so destroyed before it; without this the
    // library would keep a pointer to a dead listener. A failed refresh passes here too.
    library.removeListener (&follower);
    return result;
}

int printDiscover (std::span<const std::string_view>)
{
    sendWarningsToStandardError();
    VeskSession session;
    session.signInSayingWhyNot();
    auto& discover = session.services.discover;
    SourceFollower follower;
    discover.addListener (&follower);
    // The discover list publishes at the library's list too: what the user owns is known before the offers come.
    const auto refreshed = refresh (session.services.library, follower) && refresh (discover, follower);
    // Removed before the result is checked, so the early return leaves no listener behind.
    discover.removeListener (&follower);
    if (! refreshed)
        return failure;
    follower.printList();
    return success;
}
} // namespace tolvin::vesk_cli
