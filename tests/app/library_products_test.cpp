#include "app/install_errors.h"
#include "app/library_products.h"
#include "foundation/file_helpers.h"
#include "foundation/known_folders.h"
#include "tests/app/preferences_fixture.h"
#include "tests/app/standin_library.h"
#include "tests/support/message_thread.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <stop_token>
#include <string>
#include <vector>

namespace tolvin
{
namespace
{
    // Must be the id the sample gives Aurora Keys, because the model finds entries and jobs by it.
    const juce::Uuid auroraKeys ("3c1f9a2e-6d4b-4f7a-8e2c-9b0a1d2c3e4f");
    constexpr const char* auroraBundle = "com.tolvin.aurorakeys";
    constexpr const char* nimbusBundle = "com.tolvin.nimbusverb";
    // The sample's sizes: one installer script, and Aurora Keys' two content files.
    constexpr std::uint64_t installerBytes = 16384;
    // Comes to 212992, the figure the absent-content cases spell out in their expected text. With
    // the installer it is 229376.
    constexpr std::uint64_t auroraContentBytes = 204800 + 8192;

    // One line of text per status, with the bytes still to download where the status has them: an
    // InstallAvailable of 16384 bytes reads "installAvailable 16384".
    std::string describe (const ProductStatus& status)
    {
        using namespace product_status;
        return std::visit (
            [] (const auto& s) -> std::string
            {
                using S = std::decay_t<decltype (s)>;
                // The final else takes whatever is left, which is the paused install. A new status
                // with a bytesToDownload member would compile and read as "installPaused", so give
                // it a branch here.
                if constexpr (std::is_same_v<S, None>)
                    return "none";
                else if constexpr (std::is_same_v<S, UpToDate>)
                    return "upToDate";
                else if constexpr (std::is_same_v<S, InstallAvailable>)
                    return "installAvailable " + std::to_string (s.bytesToDownload);
                else if constexpr (std::is_same_v<S, UpdateAvailable>)
                    return "updateAvailable " + std::to_string (s.bytesToDownload);
                else if constexpr (std::is_same_v<S, FreelyAvailable>)
                    return "freelyAvailable";
                else if constexpr (std::is_same_v<S, NoInstallAvailable>)
                    return "noInstallAvailable";
                else if constexpr (std::is_same_v<S, ContentAbsent>)
                    return std::string ("contentAbsent ") + (s.driveAvailable ? "drive " : "nodrive ")
                           + std::to_string (s.bytesToDownload);
                else if constexpr (std::is_same_v<S, ContentPartial>)
                    return "contentPartial " + std::to_string (s.bytesToDownload);
                else
                    return "installPaused " + std::to_string (s.bytesToDownload);
            },
            status);
    }

    // A job that is neither an install nor an uninstall reads "none", which the tests take as no
    // job and no failure kept.
    std::string describe (const ProductJobStatus& job)
    {
        // Errors win over the pending flag: a job with two failed downloads reads "install
        // Install_DownloadFail Install_DownloadFail". Only a job without errors reads as pending
        // or running.
        const auto statusText = [] (const char* kind, const JobStatus& status)
        {
            std::string text = kind;
            // The else further down pairs with this if, not with the loop, so the pending or
            // running word is added just when there are no errors.
            if (! status.errors.empty())
                for (const auto& error : status.errors)
                    text.append (" ").append (error.message());
            else
                text += status.pending ? " pending" : " running";
            return text;
        };
        if (const auto* install = std::get_if<job_status::Install> (&job))
            return statusText ("install", install->status);
        if (const auto* uninstall = std::get_if<job_status::Uninstall> (&job))
            return statusText ("uninstall", uninstall->status);
        return "none";
    }

    std::string describe (const ProductEntry& entry)
    {
        return entry.product.name.toStdString() + ": " + describe (entry.status) + ", job " + describe (entry.job);
    }

    /** Every notification as a line: "started", "failed ERROR", "list" with one
        line per entry, "changed ENTRY". */
    class RecordingListener : public ProductsBroadcaster::Listener
    {
    public:
        void productsRefreshStarted() override { lines.push_back ("started"); }
        // A refresh that succeeds ends in productsChanged instead, so a "failed" line stands for a
        // refresh that brought no list.
        void productsRefreshFinished (std::error_code error) override { lines.push_back ("failed " + error.message()); }
        void productsChanged (const std::vector<ProductEntry>& entries) override
        {
            lines.push_back ("list");
            for (const auto& entry : entries)
                lines.push_back ("  " + describe (entry));
            // Kept as a copy because the lines leave out fields such as the content directory and
            // the installed tier. take() does not reset it, so it holds the latest list even after
            // the lines are gone.
            last = entries;
        }
        void productChanged (const ProductEntry& entry) override { lines.push_back ("changed " + describe (entry)); }

        // Hands the lines over and leaves the listener empty, so the next call returns just what
        // came in between. Tests also call it to drop lines they don't care about.
        std::vector<std::string> take() { return std::exchange (lines, {}); }

        std::vector<std::string> lines;
        std::vector<ProductEntry> last;
    };
} // namespace

/** The library over the stand-in's sample (Aurora Keys, Nimbus Verb, Cirrus
    Pads) with the program's HTTP context, downloader and a pool of its own. */
class LibraryProductsTest : public test::PreferencesFolders
{
protected:
    LibraryProductsTest() { library.addListener (&listener); }

    /** A refresh, run until it has been answered; the notifications it sent. */
    std::vector<std::string> refresh()
    {
        // Old lines must go first, or they would count towards the wait below. "started" is sent
        // within requestProductsList itself, so a second line means that the answer, a list or a
        // failure, has arrived.
        listener.take();
        library.requestProductsList();
        EXPECT_TRUE (test::pumpMessagesUntil ([&] { return listener.lines.size() > 1; }, std::chrono::seconds (20)));
        return listener.take();
    }

    /** Runs the message loop until the product has no job left unfinished. */
    bool waitForJobEnd (const juce::Uuid& productId)
    {
        // False means that 30 seconds passed first. The model counts a stopped job as unfinished
        // until it has left the pool, even when the product is no longer in the list.
        return test::pumpMessagesUntil ([&] { return ! library.getModel().hasUnfinishedJob (productId); },
                                        std::chrono::seconds (30));
    }

    // The product has to be in the list, so refresh first. The reference points into the model's
    // own entries and must not be used after they are cleared.
    LibraryProducts::Entry& entry (const juce::Uuid& productId)
    {
        auto* found = library.getModel().findEntry (productId);
        EXPECT_NE (found, nullptr);
        return *found;
    }

    nlohmann::json commonOf (const char* bundle) const
    {
        // Parsing with exceptions off turns text that is not JSON into a discarded value instead
        // of a throw. contains() is false on such a value, but value() throws on it, so the file
        // should be an object by then.
        return nlohmann::json::parse (read (commonFile (bundle)), nullptr, false);
    }

    // Declared ahead of the sample, so the variable is set before the library is built and stays
    // set until it has been destroyed.
    test::ScopedEnvironmentVariable directHelper { "TOLVIN_HELPER_LAUNCH", "direct" };
    test::LogCapture cloudLog { getCloudLogger() };
    // Also declared ahead of the sample, and so destroyed after it: the library cannot be left
    // with a listener that has gone.
    RecordingListener listener;
    test::StandinLibrary sample { temp / "common", temp / "downloads.json" };
    const test::Standin& standin = sample.standin;
    WorkerThreadPool& pool = sample.pool;
    LibraryProducts& library = sample.library;
};

TEST_F (LibraryProductsTest, ARefreshListsTheOwnedProductsInReplyOrderWithTheirStatuses)
{
    // The recorded version is what makes Nimbus Verb count as installed. Without this file the
    // same 16384 bytes would be offered as an install, as the next test shows.
    write (commonFile (nimbusBundle), R"({"version":"1.0.2","beta":true})");

    // Aurora Keys needs its installer and both content files, 16384 + 212992 = 229376 bytes, while
    // Nimbus Verb needs its installer alone.
    EXPECT_EQ (refresh(), (std::vector<std::string> {
                              "started", "list",
                              "  Aurora Keys: installAvailable " + std::to_string (installerBytes + auroraContentBytes)
                                  + ", job none",
                              "  Nimbus Verb: updateAvailable " + std::to_string (installerBytes) + ", job none",
                              "  Cirrus Pads: noInstallAvailable, job none" }));
    // Asserted rather than expected, because the lines below index into the list.
    ASSERT_EQ (listener.last.size(), 3u);
    EXPECT_EQ (listener.last[1].installedVersion, "1.0.2");
    EXPECT_EQ (listener.last[1].installedTier, cloud::Tier::beta);
    EXPECT_EQ (listener.last[0].contentDirectory, temp / "documents/Tolvin Audio/Aurora Keys");

    // A failed refresh leaves the list as it was.
    standin.addFault ({ .kind = "status", .path = "/api/v1/vesk/owned", .parameters = { { "status", 500 } } });
    EXPECT_EQ (refresh(), (std::vector<std::string> { "started", "failed Api_ServerErr" }));
    EXPECT_EQ (library.getModel().entries.size(), 3u);
}

TEST_F (LibraryProductsTest, ARefreshReadsTheProductsFilesOnThePoolAndTheMergeOnlyAppliesWhatItRead)
{
    listener.take();
    library.requestProductsList();
    // The message loop does not run here, so the merge waits in the call queue.
    for (int tries = 0; pool.getNumJobs() > 0 && tries < 2000; ++tries)
        juce::Thread::sleep (10);
    // The loop above gives up after 2000 rounds of 10 ms, about 20 seconds, so this tells an empty
    // pool from a wait that ran out.
    ASSERT_EQ (pool.getNumJobs(), 0);
    EXPECT_EQ (listener.take(), (std::vector<std::string> { "started" }));

    // Written after the pool has read the files and before the merge runs. A merge that read the
    // disk again would find 1.0.2 and report an update, so the install status below proves that it
    // did not.
    write (commonFile (nimbusBundle), R"({"version":"1.0.2"})");
    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return ! listener.lines.empty(); }, std::chrono::seconds (20)));
    ASSERT_EQ (listener.last.size(), 3u);
    EXPECT_EQ (describe (listener.last[1].status), "installAvailable " + std::to_string (installerBytes));
    EXPECT_EQ (listener.last[1].installedVersion, "");
}

TEST_F (LibraryProductsTest, TheInstalledTierAndVersionReadPreferencesOfAnyTypeWithoutThrowing)
{
    struct Case
    {
        const char* common;
        cloud::Tier tier;
        const char* version;
    };
    // A tier string wins over the beta flag, so "internal" with beta true is internal. A value of
    // the wrong type counts as missing: the version 7 reads as empty and the tier [1] as unknown,
    // while the good version beside it is still read.
    const Case cases[] = {
        { R"({"beta":true})", cloud::Tier::beta, "" },
        { R"({"beta":false})", cloud::Tier::stable, "" },
        { R"({"tier":"internal","beta":true})", cloud::Tier::internal, "" },
        { R"({})", cloud::Tier::unknown, "" },
        { R"({"beta":"yes","version":7})", cloud::Tier::unknown, "" },
        { R"({"tier":[1],"version":"1.0"})", cloud::Tier::unknown, "1.0" },
        { R"([1,2])", cloud::Tier::unknown, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.common);
        write (commonFile (auroraBundle), c.common);
        // Each case starts from an empty list, so nothing merged for the case before can pass for
        // its result.
        library.clearProducts();
        refresh();
        ASSERT_FALSE (listener.last.empty());
        EXPECT_EQ (listener.last[0].installedTier, c.tier);
        EXPECT_EQ (listener.last[0].installedVersion, c.version);
    }
}

TEST_F (LibraryProductsTest, AProductWhoseContentIsGoneIsAbsentOnItsDriveOrWithIt)
{
    struct Case
    {
        const char* folder;
        const char* status;
    };
    // Neither folder exists, but the parent of the first does and that of the second does not.
    // That difference alone decides between "drive" and "nodrive".
    const Case cases[] = { { "drive/Aurora", "contentAbsent drive 212992" },
                           { "unplugged/drive/Aurora", "contentAbsent nodrive 212992" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.folder);
        // Runs on both rounds, which is fine because createDirectory also succeeds on a folder
        // that is already there.
        ASSERT_TRUE ((temp / "drive").createDirectory().wasOk());
        const auto folder = temp / c.folder;
        // The version marks the product as installed and the directory says where its content
        // should be. Without them the product would just be one to install.
        write (
            commonFile (auroraBundle),
            nlohmann::json { { "version", "2.1.0" }, { "content_directory", folder.getFullPathName().toStdString() } }
                .dump());
        // The record of an earlier install names a content file that is not on the disk.
        write (temp / "common/Tolvin/artifacts/com.tolvin.aurorakeys.json",
               R"({"files":{"Aurora Keys/Samples.bin":{"modificationDate":0,"relativePath":"Aurora Keys/Samples.bin",)"
               R"("size":204800,"status":"content"}}})");
        // Leaves the two content files to fetch, hence 204800 + 8192 = 212992 in the expected text
        // instead of 229376.
        sample.dropAuroraInstaller();
        library.clearProducts();
        refresh();
        ASSERT_FALSE (listener.last.empty());
        EXPECT_EQ (describe (listener.last[0].status), c.status);
    }
}

TEST_F (LibraryProductsTest, AnInstallRunsFromPendingToUpToDateAndRecordsItsVersionAndTier)
{
    sample.dropAuroraInstaller();
    refresh();

    library.installOrUpdateProduct (auroraKeys);
    // The product already has a job, so this second request adds neither a notification nor a job.
    // The single line here and the single download counted below both depend on that.
    library.installOrUpdateProduct (auroraKeys);
    EXPECT_EQ (listener.take(),
               (std::vector<std::string> { "changed Aurora Keys: installAvailable "
                                           + std::to_string (auroraContentBytes) + ", job install pending" }));
    // The content folder is recorded before the job starts.
    EXPECT_EQ (commonOf (auroraBundle).value ("content_directory", ""),
               (temp / "documents/Tolvin Audio/Aurora Keys").getFullPathName().toStdString());

    ASSERT_TRUE (waitForJobEnd (auroraKeys));
    const auto lines = listener.take();
    ASSERT_GE (lines.size(), 2u);
    // How many progress lines come in between depends on timing, so only the first and the last
    // are compared.
    EXPECT_EQ (lines.front(), "changed Aurora Keys: installAvailable " + std::to_string (auroraContentBytes)
                                  + ", job install running");
    EXPECT_EQ (lines.back(), "changed Aurora Keys: upToDate, job none");
    EXPECT_EQ (commonOf (auroraBundle).value ("version", ""), "2.1.0");
    EXPECT_EQ (commonOf (auroraBundle).value ("tier", ""), "stable");

    // Counts the GET requests for the sample file at the file service. Two would mean that the
    // repeated request had started a second job.
    int downloads = 0;
    for (const auto& request : standin.requests())
        downloads += request.service == "files" && request.method == "GET"
                             && request.path.find ("Samples.bin") != std::string::npos
                         ? 1
                         : 0;
    EXPECT_EQ (downloads, 1);

    // Uninstalling clears what the install recorded.
    library.uninstallProduct (auroraKeys);
    ASSERT_TRUE (waitForJobEnd (auroraKeys));
    EXPECT_EQ (describe (entry (auroraKeys).status), "installAvailable " + std::to_string (auroraContentBytes));
    const auto common = commonOf (auroraBundle);
    // The "?" default tells an emptied value from a missing one: uninstalling keeps the version
    // and tier keys with empty strings, but removes the beta and content directory keys
    // altogether.
    EXPECT_EQ (common.value ("version", "?"), "");
    EXPECT_EQ (common.value ("tier", "?"), "");
    EXPECT_FALSE (common.contains ("beta"));
    EXPECT_FALSE (common.contains ("content_directory"));
    // The name appears twice because the file's relative path, "Aurora Keys/Samples.bin", goes
    // below a content folder that is itself named after the product.
    EXPECT_FALSE ((temp / "documents/Tolvin Audio/Aurora Keys/Aurora Keys/Samples.bin").exists());
}

TEST_F (LibraryProductsTest, AnInstallPutsTheContentBelowTheGlobalDefaultFolderInPlainComponentsOfItsNames)
{
    sample.dropAuroraInstaller();
    // Names that as path components would climb out of the default folder or go nowhere.
    const auto file = standin.dataFolder().getChildFile ("catalogue.json");
    auto catalogue = nlohmann::json::parse (file.loadFileAsString().toStdString());
    // Joined as they stand, the company and product names would give library/../../../Aurora Keys,
    // two levels above the temporary folder.
    catalogue["owned"][0]["product"]["name"] = "../../Aurora Keys";
    catalogue["owned"][0]["product"]["company"]["name"] = "..";
    ASSERT_TRUE (file.replaceWithText (catalogue.dump()));
    const auto defaultFolder = temp / "library";
    // Replaces the documents folder as the default place for content. It is written before the
    // refresh so that the entries are built with it.
    write (temp / "local/Tolvin/global.json",
           nlohmann::json { { "default_content_directory", defaultFolder.getFullPathName().toStdString() } }.dump());
    refresh();

    library.installOrUpdateProduct (auroraKeys);
    ASSERT_TRUE (waitForJobEnd (auroraKeys));
    EXPECT_EQ (describe (entry (auroraKeys).status), "upToDate");
    // The expected folder is built as the company's component with the product's below it, each
    // made safe by itself, so a separator inside a name cannot add a level.
    const auto folder = childOfFolder (childOfFolder (defaultFolder, safePathComponent (juce::String (".."))),
                                       safePathComponent (juce::String ("../../Aurora Keys")));
    EXPECT_TRUE (folder.isAChildOf (defaultFolder)) << folder.getFullPathName();
    EXPECT_EQ (commonOf (auroraBundle).value ("content_directory", ""), folder.getFullPathName().toStdString());
    EXPECT_TRUE (folder.getChildFile ("Aurora Keys/Samples.bin").existsAsFile());
    // Nothing may fall back to the usual default once a global one is set.
    EXPECT_FALSE ((temp / "documents").exists());
}

TEST_F (LibraryProductsTest, AFailedUninstallBlocksInstallsUntilAnUninstallSucceeds)
{
    sample.dropAuroraInstaller();
    write (commonFile (auroraBundle), R"({"version":"2.0.0","tier":"stable"})");
    // A package of the product whose uninstaller the helper (absent here) cannot run.
    const auto package = temp / "common/Tolvin/uninstall/com.tolvin.aurorakeys";
    ASSERT_TRUE (package.createDirectory().wasOk());
    refresh();

    library.uninstallProduct (auroraKeys);
    ASSERT_TRUE (waitForJobEnd (auroraKeys));
    // The failure stays on the entry as an uninstall job with errors. It is finished, so it no
    // longer counts as unfinished, yet it still blocks installs.
    EXPECT_TRUE (hasJobFailed (entry (auroraKeys).job)) << describe (entry (auroraKeys).job);
    EXPECT_TRUE (std::holds_alternative<job_status::Uninstall> (entry (auroraKeys).job));

    listener.take();
    library.installOrUpdateProduct (auroraKeys);
    // The refusal is silent: no notification is sent and no job starts.
    EXPECT_TRUE (listener.take().empty());
    EXPECT_FALSE (library.getModel().hasUnfinishedJob (auroraKeys));

    // With the package gone there is no uninstaller left to run, so the next uninstall succeeds
    // and lifts the block.
    ASSERT_TRUE (package.deleteRecursively());
    library.uninstallProduct (auroraKeys);
    ASSERT_TRUE (waitForJobEnd (auroraKeys));
    EXPECT_EQ (describe (entry (auroraKeys).job), "none");
    library.installOrUpdateProduct (auroraKeys);
    EXPECT_EQ (describe (entry (auroraKeys).job), "install pending");
    ASSERT_TRUE (waitForJobEnd (auroraKeys));
}

TEST_F (LibraryProductsTest, AContentFolderThatCannotBeRecordedStartsNoJob)
{
    sample.dropAuroraInstaller();
    refresh();
    // A folder where the common file would go: no write can replace it, whoever runs the test.
    ASSERT_TRUE (commonFile (auroraBundle).createDirectory().wasOk());
    // Both logs are emptied here, so that what is read below comes from the install attempts and
    // not from the refresh.
    takeLines (cloudLog);
    standin.clearLog();

    library.installOrUpdateProduct (auroraKeys);
    EXPECT_EQ (describe (entry (auroraKeys).job), "install Install_DiskAccessFail");
    EXPECT_FALSE (library.getModel().hasUnfinishedJob (auroraKeys));
    // The folder is recorded before the job starts, so a failed write has to stop the install
    // before it asks the server for anything.
    EXPECT_TRUE (standin.requests().empty());
    const std::vector<std::string> failure { "error: LibraryProducts: Couldn't set factory content directory for "
                                             "com.tolvin.aurorakeys to "
                                             + path ("documents") };
    EXPECT_EQ (takeLines (cloudLog), failure);

    // The folder that was not recorded is not taken as recorded by the next attempt.
    library.installOrUpdateProduct (auroraKeys);
    EXPECT_FALSE (library.getModel().hasUnfinishedJob (auroraKeys));
    EXPECT_EQ (describe (entry (auroraKeys).job), "install Install_DiskAccessFail");
    EXPECT_EQ (takeLines (cloudLog), failure);
    EXPECT_TRUE (standin.requests().empty());
}

TEST_F (LibraryProductsTest, ARefreshKeepsTheJobStatusOfAFailedInstall)
{
    sample.dropAuroraInstaller();
    // The wildcard answers for the artifacts of both content files, which is why the job ends with
    // two errors and not one.
    standin.addFault ({ .kind = "status", .path = "/api/v1/artifacts/*", .parameters = { { "status", 404 } } });
    refresh();
    library.installOrUpdateProduct (auroraKeys);
    ASSERT_TRUE (waitForJobEnd (auroraKeys));
    // One error for each of the two files.
    EXPECT_EQ (describe (entry (auroraKeys).job), "install Install_DownloadFail Install_DownloadFail");

    // The product still lacks its content, so the merge keeps the failure. The next test covers
    // the merge that drops it.
    const auto lines = refresh();
    ASSERT_EQ (std::count (lines.begin(), lines.end(), "list"), 1);
    EXPECT_EQ (describe (listener.last[0].job), "install Install_DownloadFail Install_DownloadFail");
    // A failed install does not block the next one.
    standin.clearFaults();
    library.installOrUpdateProduct (auroraKeys);
    EXPECT_EQ (describe (entry (auroraKeys).job), "install pending");
    ASSERT_TRUE (waitForJobEnd (auroraKeys));
    EXPECT_EQ (describe (entry (auroraKeys).status), "upToDate");
}

TEST_F (LibraryProductsTest, ARefreshThatFindsAFailedProductUpToDateClearsItsFailure)
{
    sample.dropAuroraInstaller();
    refresh();
    library.installOrUpdateProduct (auroraKeys);
    ASSERT_TRUE (waitForJobEnd (auroraKeys));
    ASSERT_EQ (describe (entry (auroraKeys).status), "upToDate");

    // The files leave, a repair fails, and the files come back.
    const auto folder = temp / "documents/Tolvin Audio/Aurora Keys";
    const auto away = temp / "away";
    ASSERT_TRUE (folder.moveFileTo (away));
    // Lets the model see that the content has gone, so that the install below has something to
    // repair.
    refresh();
    standin.addFault ({ .kind = "status", .path = "/api/v1/artifacts/*", .parameters = { { "status", 500 } } });
    library.installOrUpdateProduct (auroraKeys);
    ASSERT_TRUE (waitForJobEnd (auroraKeys));
    // The repair must really have failed, or the clean entry at the end would prove nothing.
    ASSERT_NE (describe (entry (auroraKeys).job), "none");
    ASSERT_TRUE (away.moveFileTo (folder));

    // The fault is still set, but it covers the artifact paths alone, so the list gets through and
    // finds the files back in place.
    refresh();
    EXPECT_EQ (describe (listener.last[0]), "Aurora Keys: upToDate, job none");
    EXPECT_FALSE (library.getModel().isActionNeeded (entry (auroraKeys)));
}

TEST_F (LibraryProductsTest, SigningOutDuringAnInstallDropsItsLateResultAndKeepsTheProductFromASecondJob)
{
    sample.dropAuroraInstaller();
    // The download URL is slow to come, so the job is still winding down after the sign-out.
    standin.addFault ({ .kind = "trickle", .path = "/api/v1/artifacts/*", .parameters = { { "delay", 1.0 } } });
    refresh();
    library.installOrUpdateProduct (auroraKeys);
    // Long enough for the job to start and well short of the one second delay, so the sign-out
    // catches it waiting for its URL.
    test::pumpMessagesFor (std::chrono::milliseconds (100));

    library.clearProducts();
    // Returned while the stopped job still winds down on the pool.
    EXPECT_GT (pool.getNumJobs(), 0);
    EXPECT_TRUE (library.getModel().entries.empty());
    // Clearing empties the list but not the record of running jobs. That record is what keeps a
    // second job from working on the same files.
    EXPECT_TRUE (library.getModel().hasUnfinishedJob (auroraKeys));

    // Signed in again before the job ended: the product cannot start another.
    refresh();
    listener.take();
    // Both requests are refused without a word while the old job winds down, and the entry from
    // the new list shows no job.
    library.installOrUpdateProduct (auroraKeys);
    library.uninstallProduct (auroraKeys);
    EXPECT_EQ (describe (entry (auroraKeys).job), "none");

    ASSERT_TRUE (waitForJobEnd (auroraKeys));
    // Covers the two refused requests and the late result of the stopped job alike: none of them
    // may reach the listeners.
    EXPECT_TRUE (listener.take().empty());
    EXPECT_EQ (describe (entry (auroraKeys).job), "none");
    EXPECT_FALSE (commonOf (auroraBundle).contains ("version"));

    // Once it has ended, the product installs again.
    refresh();
    EXPECT_EQ (describe (entry (auroraKeys).status), "installAvailable " + std::to_string (auroraContentBytes));
    library.installOrUpdateProduct (auroraKeys);
    EXPECT_EQ (describe (entry (auroraKeys).job), "install pending");
    ASSERT_TRUE (waitForJobEnd (auroraKeys));
}

TEST_F (LibraryProductsTest, SigningOutDuringARefreshDropsItsLateList)
{
    // Fills the list first, so that finding it empty at the end is the work of the sign-out.
    refresh();
    standin.addFault (
        { .kind = "trickle", .path = "/api/v1/vesk/owned", .parameters = { { "delay", 0.5 }, { "bytes", 1 << 20 } } });
    listener.take();
    library.requestProductsList();
    // Ends within the half second delay, so the request is still under way when the products are
    // cleared.
    test::pumpMessagesFor (std::chrono::milliseconds (100));
    library.clearProducts();

    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return pool.getNumJobs() == 0; }, std::chrono::seconds (20)));
    // An empty pool only means that the request has ended. Its result may still wait in the
    // message queue, and this gives it the chance to arrive and be dropped.
    test::pumpMessagesFor (std::chrono::milliseconds (100));
    EXPECT_EQ (listener.take(), (std::vector<std::string> { "started" }));
    EXPECT_TRUE (library.getModel().entries.empty());
}

TEST_F (LibraryProductsTest, AListRequestThatOutlastsDestructionsWaitReachesNothingOfTheLibrary)
{
    // One second more than the destructor waits for the request; a timeout of 3000 ms, say, would
    // make the delay 4 seconds.
    const double pastTheWaitSeconds = LibraryProducts::listRemovalTimeoutMs / 1000.0 + 1.0;
    standin.addFault ({ .kind = "trickle",
                        .path = "/api/v1/vesk/owned",
                        .parameters = { { "delay", pastTheWaitSeconds }, { "bytes", 1 << 20 } } });
    // A library of its own, because the fixture's lives until the test ends. The pool is shared
    // and outlives it, so the request can run on after the reset.
    auto doomed =
        std::make_unique<LibraryProducts> (sample.http, sample.downloader, pool, juce::String (standin.api()));
    doomed->requestProductsList();
    test::pumpMessagesFor (std::chrono::milliseconds (100));
    doomed.reset();

    // The request ends after the library has gone; under AddressSanitizer a touch of it fails here.
    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return pool.getNumJobs() == 0; }, std::chrono::seconds (20)));
}

TEST_F (LibraryProductsTest, AnInstallWhoseVersionCannotBeRecordedFailsAndKeepsTheStatus)
{
    refresh();
    auto& model = library.getModel();
    auto& aurora = entry (auroraKeys);
    // A copy, because the entries are cleared further down and the reference to the entry ends
    // with them.
    const auto owned = aurora.owned;
    const auto status = describe (aurora.status);
    // Set by hand to a pending install, so no real job runs and the outcome passed in below is the
    // only one.
    aurora.job = job_status::Install { { {}, {}, true } };
    // A folder where the common file would go: no write can replace it, whoever runs the test.
    ASSERT_TRUE (commonFile (auroraBundle).createDirectory().wasOk());
    takeLines (cloudLog);
    listener.take();
    const std::vector<std::string> failure {
        "error: LibraryProducts: Couldn't update preference file for com.tolvin.aurorakeys"
    };

    // The job itself completed, but an install counts only once its version is on disk. The entry
    // therefore gets an error and keeps its old status.
    model.onInstallFinished (owned, ProductJob::Outcome::completed);
    EXPECT_EQ (describe (aurora.job), "install Install_DiskAccessFail");
    EXPECT_EQ (describe (aurora.status), status);
    EXPECT_EQ (listener.take().size(), 1u);
    EXPECT_EQ (takeLines (cloudLog), failure);

    // The same for a product that left the list while its job ran.
    model.entries.clear();
    // The version is written from the owned product passed in, not from the list, so the write is
    // still tried and its failure logged, with no entry left to tell listeners about.
    model.onInstallFinished (owned, ProductJob::Outcome::completed);
    EXPECT_EQ (takeLines (cloudLog), failure);
    EXPECT_TRUE (listener.take().empty());
}

/** The job-status steps of the model, fed directly. */
TEST_F (LibraryProductsTest, JobReportsChangeTheJobStatusAndTellTheListenersOnlyOfChanges)
{
    refresh();
    auto& model = library.getModel();
    auto& aurora = entry (auroraKeys);
    const auto owned = aurora.owned;
    listener.take();

    const ProductJob::Progress zero {};
    const ProductJob::Progress half { 50.0, 2, 1, 100, 50 };
    model.onInstallProgress (aurora, half);
    // The same progress again changes nothing, so the two calls give one notification.
    model.onInstallProgress (aurora, half);
    EXPECT_EQ (listener.take().size(), 1u);

    // Cancelling pauses the product and drops its job in a single notification.
    model.onInstallFinished (owned, ProductJob::Outcome::cancelled);
    EXPECT_EQ (describe (aurora.status), "installPaused 0");
    EXPECT_EQ (describe (aurora.job), "none");
    EXPECT_EQ (listener.take().size(), 1u);

    // The first uninstall record of all zeros makes the job run without a word.
    aurora.job = job_status::Uninstall { { {}, {}, true } };
    model.onUninstallProgress (aurora, zero);
    EXPECT_EQ (describe (aurora.job), "uninstall running");
    EXPECT_TRUE (listener.take().empty());

    const ProductJob::Errors errors { make_error_code (UninstallError::Uninstall_ExecuteErr) };
    model.onUninstallFinished (owned, errors);
    // The same errors a second time leave the entry as it is, so only the first call is announced.
    model.onUninstallFinished (owned, errors);
    EXPECT_EQ (listener.take().size(), 1u);

    // The model refuses an uninstall while a job is active, with a word.
    aurora.job = job_status::Install { { {}, {}, true } };
    takeLines (cloudLog);
    listener.take();
    // The model answers with the jobs to start. An empty list of uninstalls means that the running
    // install is left alone.
    EXPECT_TRUE (model.requestUninstall (aurora).uninstalls.empty());
    EXPECT_EQ (describe (aurora.job), "install pending");
    EXPECT_TRUE (listener.take().empty());
    EXPECT_EQ (takeLines (cloudLog),
               (std::vector<std::string> { "error: LibraryProducts: Attempt to uninstall while installing." }));

    // A result for a product that left the list records the version only after a completed job.
    model.entries.clear();
    model.onInstallFinished (owned, ProductJob::Outcome::cancelled);
    model.onInstallFinished (owned, ProductJob::Errors { make_error_code (InstallError::Install_DownloadFail) });
    // "(none)" is what read() gives for a file that does not exist: neither the cancelled nor the
    // failed job wrote one.
    EXPECT_EQ (read (commonFile (auroraBundle)), "(none)");
    model.onInstallFinished (owned, ProductJob::Outcome::completed);
    EXPECT_EQ (commonOf (auroraBundle).value ("version", ""), "2.1.0");
}

TEST_F (LibraryProductsTest, TheDefaultContentFolderStaysInsideTheGlobalDefaultFolder)
{
    refresh();
    auto& aurora = entry (auroraKeys);
    // The names are changed in the model itself, so this checks the folder worked out for an entry
    // without a job or a new list.
    aurora.owned.product.company.name = "..";
    aurora.owned.product.name = "../../elsewhere";
    const auto folder = library.getModel().makeProductEntry (aurora).contentDirectory;
    EXPECT_TRUE (folder.isAChildOf (temp / "documents")) << folder.getFullPathName();
}

TEST_F (LibraryProductsTest, AContentFolderIsRecordedForAProductInTheListOnly)
{
    refresh();
    const auto folder = temp / "chosen";
    // A default-constructed juce::Uuid is a fresh random id, not a null one, so no product in the
    // list has it.
    EXPECT_EQ (library.setContentFolder (juce::Uuid(), folder, false), ContentFolderResult::errorInternal);
    EXPECT_EQ (read (commonFile (auroraBundle)), "(none)");

    // The folder is never created. With false as the last argument its path is recorded all the
    // same; with true the missing folder is refused.
    EXPECT_EQ (library.setContentFolder (auroraKeys, folder, false), ContentFolderResult::success);
    EXPECT_EQ (commonOf (auroraBundle).value ("content_directory", ""), folder.getFullPathName().toStdString());
    EXPECT_EQ (library.setContentFolder (auroraKeys, folder, true), ContentFolderResult::errorDoesNotExist);
    refresh();
    // The refresh reads the folder back from the preference file, and the refused call before it
    // has not disturbed the recorded path.
    EXPECT_EQ (listener.last[0].contentDirectory, folder);
}
} // namespace tolvin
