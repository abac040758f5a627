/*
 * Drives DiscoverProducts from its two sources: offers fetched over HTTP from a local test server,
 * and a library whose notifications the test sends by hand. What it publishes are the offers the
 * library does not own, and nothing is published until the library's list is known. A log turns
 * each notification into a line, and taking the lines empties it, so each check covers only what
 * happened since the last one. Replies are applied through the message loop, so the tests have to
 * pump it before they look.
 */
#include "app/discover_products.h"

#include "foundation/worker_thread_pool.h"
#include "tests/app/preferences_fixture.h"
#include "tests/support/message_thread.h"
#include "tests/support/net/running_http_context.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvin
{
namespace
{
    using namespace std::chrono_literals;
    using testing::ElementsAre;

    // The stand-in's sample offers, in its reply order.
    const juce::Uuid strataDrums { "5e3f1c4a-8f6d-4b9c-8a4e-1d2c3f4e5a6b" };
    const juce::Uuid quillBass { "6f4a2d5b-9a7e-4c0d-9b5f-2e3d4a5f6b7c" };
    // Appears in no list the tests expect, even when the library is empty, so it serves as the
    // product that is not on offer.
    const juce::Uuid auroraKeys { "3c1f9a2e-6d4b-4f7a-8e2c-9b0a1d2c3e4f" };

    /** A library entry of the product with the status. */
    ProductEntry libraryEntry (const juce::Uuid& id, ProductStatus status)
    {
        ProductEntry entry;
        entry.product.id = id;
        // Knows two names only: any ID other than Quill Bass's is called Aurora Keys.
        entry.product.name = id == quillBass ? "Quill Bass" : "Aurora Keys";
        entry.status = status;
        return entry;
    }

    /** A library whose notifications the test sends and whose install requests it records. */
    class ScriptedLibrary : public ProductsBroadcaster
    {
    public:
        void requestProductsList() override {}
        void installOrUpdateProduct (const juce::Uuid& id) override { installRequests.push_back (id); }
        void uninstallProduct (const juce::Uuid&) override {}
        void clearProducts() override {}

        void sendList (const std::vector<ProductEntry>& entries) { notifyProductsChanged (entries); }
        void sendChange (const ProductEntry& entry) { notifyProductChanged (entry); }
        void sendFailure (std::error_code error)
        {
            // Sends the start as well, so a test can show that only the failure is passed on.
            notifyRefreshStarted();
            notifyRefreshFinished (error);
        }

        std::vector<juce::Uuid> installRequests;
    };

    /** Every notification as a line: "started", "failed NAME", "list A,B", "changed NAME STATUS". */
    class NotificationLog : public ProductsBroadcaster::Listener
    {
    public:
        void productsRefreshStarted() override { lines.push_back ("started"); }
        // Written for any finish, even one without an error. A good refresh is expected to log no
        // such line, so its end shows only as a list.
        void productsRefreshFinished (std::error_code error) override { lines.push_back ("failed " + error.message()); }
        void productsChanged (const std::vector<ProductEntry>& entries) override
        {
            juce::StringArray names;
            for (const auto& entry : entries)
                names.add (entry.product.name);
            // An empty list gives "list " with nothing after the space.
            lines.push_back ("list " + names.joinIntoString (",").toStdString());
            lastList = entries;
        }
        void productChanged (const ProductEntry& entry) override
        {
            lines.push_back ("changed " + entry.product.name.toStdString());
        }

        /** The lines so far, forgotten. */
        std::vector<std::string> take() { return std::exchange (lines, {}); }

        std::vector<std::string> lines;
        // Not cleared by take(), so the entries can still be inspected after their line was taken.
        std::vector<ProductEntry> lastList;
    };

    /** The discover list over the stand-in's sample offers and a scripted library. */
    class DiscoverAgainstStandin : public test::PreferencesFolders, public test::StandinHttp
    {
    protected:
        DiscoverAgainstStandin()
        {
            signInToApi();
            discover.addListener (&notifications);
        }

        /** Requests the offers and waits until the reply was applied. */
        void refresh()
        {
            // Counted first, because an idle pool alone would also be seen if no request had been
            // sent.
            const auto before = standin.requests().size();
            discover.requestProductsList();
            // A failed assertion here ends only this helper; the calling test goes on.
            ASSERT_TRUE (test::pumpMessagesUntil ([&] { return pool.getNumJobs() == 0; }));
            ASSERT_GT (standin.requests().size(), before);
            // The job may be done before its result has been handled on the message thread, so the
            // loop runs a little longer.
            test::pumpMessagesFor (50ms);
        }

        WorkerThreadPool pool { 1 };
        ScriptedLibrary library;
        // Declared after the pool and the library it is given, so that it is built after them and
        // destroyed before them.
        DiscoverProducts discover { pool, http, juce::String (standin.api()), library };
        NotificationLog notifications;
    };

    TEST_F (DiscoverAgainstStandin, PublishesOnlyOnceBothListsArrivedAndNeverAnOwnedOffer)
    {
        // The offers have arrived, but without the library's list it is unknown which are owned,
        // so only the start is logged.
        refresh();
        EXPECT_THAT (notifications.take(), ElementsAre ("started"));

        // Having an entry in the library is what makes a product owned; Quill Bass is dropped
        // although it is not installed yet.
        library.sendList ({ libraryEntry (quillBass, product_status::InstallAvailable { 100 }) });
        EXPECT_THAT (notifications.take(), ElementsAre ("list Strata Drums"));

        refresh();
        EXPECT_THAT (notifications.take(), ElementsAre ("started", "list Strata Drums"));
    }

    TEST_F (DiscoverAgainstStandin, LibraryListFirstPublishesAtTheOffersInReplyOrder)
    {
        library.sendList ({ libraryEntry (auroraKeys, product_status::UpToDate {}) });
        // The library's list publishes at once with whatever offers are known, here none. The
        // reverse order waits, as the test above shows.
        EXPECT_THAT (notifications.take(), ElementsAre ("list "));

        refresh();
        EXPECT_THAT (notifications.take(), ElementsAre ("started", "list Strata Drums,Quill Bass"));
    }

    TEST_F (DiscoverAgainstStandin, AnOfferEntryCarriesNoVersionsAndTheProductsContentFolder)
    {
        const auto recorded = temp / "elsewhere/Quill";
        // Written before anything is published, so the entry built later finds it. The path goes
        // into the JSON unescaped and must not hold quotes or backslashes.
        write (commonFile ("com.tolvin.quillbass"),
               R"({"content_directory":")" + recorded.getFullPathName().toStdString() + R"("})");
        library.sendList ({});
        refresh();

        // Stops the test before the two entries are indexed.
        ASSERT_EQ (notifications.lastList.size(), 2u);
        const auto& strata = notifications.lastList[0];
        EXPECT_EQ (strata.status, ProductStatus { product_status::FreelyAvailable {} });
        EXPECT_EQ (strata.job, ProductJobStatus {});
        EXPECT_TRUE (strata.installedVersion.isEmpty());
        EXPECT_TRUE (strata.availableVersion.isEmpty());
        EXPECT_EQ (strata.installedTier, cloud::Tier::unknown);
        EXPECT_EQ (strata.availableTier, cloud::Tier::unknown);
        EXPECT_EQ (strata.artifactTypes, cloud::ArtifactTypes::contentAndExecutable);
        // No folder is recorded for Strata Drums, so its entry shows the default: the maker's
        // folder below the documents, then the product's name.
        EXPECT_EQ (strata.contentDirectory.getFullPathName(),
                   (temp / "documents/Tolvin Audio/Strata Drums").getFullPathName());
        EXPECT_EQ (notifications.lastList[1].contentDirectory.getFullPathName(), recorded.getFullPathName());
    }

    TEST_F (DiscoverAgainstStandin, AProductInstalledForTheFirstTimePublishesAgainLaterChangesPassOn)
    {
        refresh();
        library.sendList ({ libraryEntry (auroraKeys, product_status::InstallAvailable { 100 }) });
        // Drops the lines of the setup.
        notifications.take();

        // A product that joins the library while its list stands stays out of the offers.
        for (const ProductStatus& status : std::initializer_list<ProductStatus> {
                 product_status::InstallPaused { 100 }, product_status::UpToDate {},
                 product_status::UpdateAvailable { 5 }, product_status::UpToDate {} })
            library.sendChange (libraryEntry (auroraKeys, status));
        // Four changes give four lines. The paused install passes on as a change, the first
        // UpToDate publishes the whole list instead, and the later update and second UpToDate are
        // changes again, because the product was already installed.
        EXPECT_THAT (notifications.take(), ElementsAre ("changed Aurora Keys", "list Strata Drums,Quill Bass",
                                                        "changed Aurora Keys", "changed Aurora Keys"));

        // Quill Bass was not in the library's list, so this change makes it owned and the offers
        // are published without it.
        library.sendChange (libraryEntry (quillBass, product_status::UpdateAvailable { 5 }));
        EXPECT_THAT (notifications.take(), ElementsAre ("list Strata Drums"));
    }

    TEST_F (DiscoverAgainstStandin, AfterClearingALateResultIsStoredNotPublished)
    {
        library.sendList ({ libraryEntry (quillBass, product_status::UpToDate {}) });
        refresh();
        notifications.take();

        discover.requestProductsList();
        // Called before the message loop runs again, so the reply cannot have been applied yet and
        // arrives after the clearing.
        discover.clearProducts();
        ASSERT_TRUE (test::pumpMessagesUntil ([&] { return pool.getNumJobs() == 0; }));
        test::pumpMessagesFor (50ms);
        // The library's list was cleared too, so the late offers have to wait for a new one.
        EXPECT_THAT (notifications.take(), ElementsAre ("started"));

        // What the library owned before is forgotten with the rest.
        library.sendList ({});
        // No further refresh was made, so these offers come from the late reply. Quill Bass is
        // back because its ownership was forgotten.
        EXPECT_THAT (notifications.take(), ElementsAre ("list Strata Drums,Quill Bass"));
    }

    TEST_F (DiscoverAgainstStandin, FailuresOfEitherListArePassedOnAndTheOffersStay)
    {
        library.sendList ({});
        refresh();
        notifications.take();

        // The 503 reply is what shows up as Api_ServerErr in the log.
        standin.addFault (test::StandinFault {
            .kind = "status", .path = "/api/v1/vesk/*", .count = 1, .parameters = { { "status", 503 } } });
        refresh();
        library.sendFailure (make_error_code (UserFacingApiError::Api_NetworkErr));
        // The library's refresh start is its own; only its failure is passed on.
        EXPECT_THAT (notifications.take(), ElementsAre ("started", "failed Api_ServerErr", "failed Api_NetworkErr"));

        library.sendList ({});
        // The offers of the first refresh outlive both failures and need no new request.
        EXPECT_THAT (notifications.take(), ElementsAre ("list Strata Drums,Quill Bass"));
    }

    TEST_F (DiscoverAgainstStandin, InstallsOfOfferedProductsGoToTheLibrary)
    {
        // No offers have been fetched yet, so this request goes nowhere, although the product is
        // on offer later.
        discover.installOrUpdateProduct (strataDrums);
        refresh();
        discover.installOrUpdateProduct (auroraKeys);
        discover.installOrUpdateProduct (quillBass);
        discover.uninstallProduct (quillBass);
        // Of three install requests only the one for a known offer arrives, and the uninstall adds
        // none.
        EXPECT_THAT (library.installRequests, ElementsAre (quillBass));
    }

    TEST_F (DiscoverAgainstStandin, AContentFolderIsChosenOnlyForAnOfferedProduct)
    {
        const auto folder = temp / "chosen";
        ASSERT_TRUE (folder.createDirectory().wasOk());
        // The same call succeeds after the refresh, so it is the missing offer that fails it here.
        EXPECT_EQ (discover.setContentFolder (strataDrums, folder, true), ContentFolderResult::errorInternal);

        refresh();
        EXPECT_EQ (discover.setContentFolder (auroraKeys, folder, false), ContentFolderResult::errorInternal);
        // findExisting is not used: an empty folder is accepted as a new one.
        EXPECT_EQ (discover.setContentFolder (strataDrums, folder, true), ContentFolderResult::success);
        EXPECT_THAT (read (commonFile ("com.tolvin.stratadrums")),
                     testing::HasSubstr (folder.getFullPathName().toStdString()));

        // The published entry shows the folder just chosen, not the default it had.
        library.sendList ({});
        ASSERT_FALSE (notifications.lastList.empty());
        // The folder is looked up when the list is published, so no new refresh is needed to show
        // it.
        EXPECT_EQ (notifications.lastList[0].contentDirectory.getFullPathName(), folder.getFullPathName());

        write (temp / "taken/file.bin", "x");
        // This is where the two rules differ: a search for existing content would accept the
        // folder, since no files are recorded, but the rule for new folders refuses it for the
        // file inside.
        EXPECT_EQ (discover.setContentFolder (quillBass, temp / "taken", true),
                   ContentFolderResult::errorExistsAndNotEmpty);
    }
} // namespace
} // namespace tolvin
