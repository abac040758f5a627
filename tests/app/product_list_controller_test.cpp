#include "app/install_errors.h"
#include "app/library_products.h"
#include "app/product_list_controller.h"
#include "foundation/identifiers.h"
#include "foundation/vesk_identifiers.h"
#include "foundation/worker_thread_pool.h"
#include "net/downloads_record.h"
#include "net/file_downloader.h"
#include "net/network_errors.h"
#include "scripting/lua_addon.h"
#include "tests/app/standin_library.h"
#include "tests/support/message_thread.h"
#include "tests/support/net/running_http_context.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/scripting/lua_runtime_fixture.h"
#include "tests/support/scripting/unconnected_callback_connector.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tolvin
{
namespace
{
    const juce::Uuid aurora ("3c1f9a2e-6d4b-4f7a-8e2c-9b0a1d2c3e4f");
    const juce::Uuid nimbus ("4d2e0b3f-7e5c-4a8b-9f3d-0c1b2e3d4f5a");
    const juce::Uuid cirrus ("7a5b3e6c-0b8f-4d1e-8c6a-3f4e5b6c7d8e");

    // The folder sits two levels below "/music" ("/music/Tolvin Audio/Aurora Keys"), and the base
    // folder tests depend on that depth. The address takes the name without spaces and in lower
    // case, so "Aurora Keys" ends in "aurorakeys".
    ProductEntry entryOf (const juce::Uuid& id, const juce::String& name, ProductStatus status = {})
    {
        ProductEntry entry;
        entry.product.id = id;
        entry.product.name = name;
        entry.product.url = "https://tolvin.example/products/" + name.removeCharacters (" ").toLowerCase();
        entry.product.company.name = "Tolvin Audio";
        entry.status = status;
        entry.contentDirectory = juce::File ("/music/Tolvin Audio/" + name);
        return entry;
    }

    /** A product source that records what it is asked and answers folder requests as told. */
    class FakeSource : public ProductsBroadcaster
    {
    public:
        void requestProductsList() override { calls.push_back ("refresh"); }
        void installOrUpdateProduct (const juce::Uuid& id) override { calls.push_back ("install " + nameOf (id)); }
        void uninstallProduct (const juce::Uuid& id) override { calls.push_back ("uninstall " + nameOf (id)); }
        void clearProducts() override { calls.push_back ("clear"); }
        ContentFolderResult setContentFolder (const juce::Uuid& id, const juce::File& folder,
                                              bool findExisting) override
        {
            // The request is logged before the answer is given, so a refused folder shows up in
            // the calls as well. The word "existing" is appended only when the caller asked to
            // look for existing content.
            calls.push_back ("folder " + nameOf (id) + " " + folder.getFullPathName().toStdString()
                             + (findExisting ? " existing" : ""));
            return folderAnswer;
        }

        // These four raise the broadcaster's notifications directly. The tests read the nodes
        // straight afterwards without running a message loop, so the controller has to react
        // before the call returns.
        void list (const std::vector<ProductEntry>& entries) { notifyProductsChanged (entries); }
        void change (const ProductEntry& entry) { notifyProductChanged (entry); }
        void started() { notifyRefreshStarted(); }
        void failed (std::error_code error) { notifyRefreshFinished (error); }

        // Hands over the log and leaves it empty, so an expectation on the result covers just the
        // calls since the previous take. Tests also call it to discard what the setup caused.
        std::vector<std::string> take() { return std::exchange (calls, {}); }

        std::vector<std::string> calls;
        // Returned for every folder request until a test changes it.
        ContentFolderResult folderAnswer = ContentFolderResult::success;

    private:
        static std::string nameOf (const juce::Uuid& id)
        {
            return id == aurora ? "aurora" : id == nimbus ? "nimbus" : id == cirrus ? "cirrus" : "other";
        }
    };

    /** Binds a list controller to app.vesk.library after every load, as the
        product manager's add-on does. */
    class LibraryBinding : public LuaAddon
    {
    public:
        // Keeps references only, so both objects have to outlive the runtime that owns this
        // add-on.
        LibraryBinding (VeskImagesDownloader& imagesToUse, ProductsBroadcaster& sourceToUse)
            : images (imagesToUse), source (sourceToUse)
        {
        }

        void addedToRuntime (LuaRuntime& runtime) override
        {
            // The connector needs the runtime, which does not exist yet when the add-on is
            // constructed. That is why it is held in an optional and built here, before any script
            // can run.
            connector.emplace (runtime);
            runtime.addDefaultAppObject ({ veskIds::vesk, {}, false, false });
        }

        void afterUserScriptRuns (const lua::StateView&, const DataTree& app) override
        {
            const auto library = app.getChildWithProperty (ids::objectName, veskIds::vesk.toString())
                                     .getChildWithProperty (ids::objectName, "library");
            // The old controller goes before the next one is built. Assigning alone would
            // construct the new one while the old one was still alive, leaving two on the same
            // source for a moment. It also leaves the pointer null when the script has no library
            // node.
            controller.reset();
            if (library.isValid())
                controller = std::make_unique<ProductListController> (images, *connector, source, library);
        }

        // Public so that a test can destroy the controller while the runtime and the downloads go
        // on.
        std::unique_ptr<ProductListController> controller;

    private:
        VeskImagesDownloader& images;
        ProductsBroadcaster& source;
        std::optional<LuaCallbackConnectorImpl> connector;
    };

    /** A script whose library counts its "productsChanged" broadcasts in the global "lists". */
    constexpr const char* libraryScript = R"(
        local object = require ("tolvin.object")
        local library = object.new ("Info", {})
        lists = 0
        library.broadcastChange = function (self, name)
            if name == "productsChanged" then lists = lists + 1 end
        end
        app.vesk = object.new ("Info", { library = library })
    )";

    /** The program's images downloader over an HTTP context of its own; the
        products' icons here have no address, so no picture arrives. */
    struct ProductImages : test::RunningHttpContext
    {
        // The order of these members matters: the record keeps its file in the folder, the
        // downloader uses the pool and the record, and the images use the downloader. Destruction
        // runs the other way, so each user goes before what it uses.
        test::TempFolder temp;
        WorkerThreadPool pool { 1 };
        DownloadsRecord record { temp.get().getChildFile ("downloads.json") };
        FileDownloader downloader { http, pool, record };
        VeskImagesDownloader images { downloader, temp.get() };
    };
} // namespace

/** A list controller bound to a headless script over a source that the test drives. */
class ProductListControllerTest : public test::LuaRuntimeFixture
{
protected:
    ProductListControllerTest()
    {
        LuaRuntime::Addons addons;
        // The members pictures and source are already constructed when this body runs, so the
        // references handed to the binding are valid.
        addons.push_back (std::make_unique<LibraryBinding> (pictures.images, source));
        makeRuntime (std::move (addons));
        // Loading runs the script and then the binding's afterUserScriptRuns, so a controller is
        // in place before the test body starts.
        app = load (libraryScript);
    }

    // The runtime belongs to the base class and would otherwise outlive the members of this class.
    // Resetting it here destroys the add-on and its controller while pictures and source still
    // exist.
    ~ProductListControllerTest() override { runtime.reset(); }

    DataTree library() const { return childNamed (childNamed (app, veskIds::vesk.toString()), "library"); }

    /** The product nodes, in child order. */
    std::vector<DataTree> products() const
    {
        std::vector<DataTree> nodes;
        for (int i = 0; i < library().getNumChildren(); ++i)
            nodes.push_back (library().getChild (i));
        return nodes;
    }

    // Reads the property from the tree itself, whereas value() in the tests evaluates a Lua
    // expression and so checks the script's view as well.
    std::string text (const DataTree& node, const juce::Identifier& property) const
    {
        return node.getProperty (property).toString().toStdString();
    }

    ProductImages pictures;
    FakeSource source;
    DataTree app;
};

// The two tiers differ on purpose: with an install on offer the node has to show the available
// tier, "stable", and not the installed "beta". The detail text names no tier for a stable
// version, while other tests expect "(beta)" or "(internal)" after the version. Sizes are decimal,
// so 1'250'000'000 bytes read as 1.25GB.
TEST_F (ProductListControllerTest, EachProductGetsANodeWithItsTextsInTheFixedOrder)
{
    auto installable = entryOf (aurora, "Aurora Keys", product_status::InstallAvailable { 1'250'000'000 });
    installable.availableVersion = "1.2.0";
    installable.availableTier = cloud::Tier::stable;
    installable.installedTier = cloud::Tier::beta;
    installable.artifactTypes = cloud::ArtifactTypes::contentAndExecutable;
    source.list ({ installable });

    ASSERT_EQ (products().size(), 1u);
    const auto node = products()[0];
    std::vector<std::string> names;
    for (int i = 0; i < node.getNumProperties(); ++i)
        names.push_back (node.getPropertyName (i).toString().toStdString());
    // The object id is taken out wherever it stands, so that the comparison below covers the
    // controller's own properties.
    names.erase (std::remove (names.begin(), names.end(), "__objectId"), names.end());
    // Compares the whole list, so adding, removing or moving a property fails here.
    EXPECT_EQ (names, (std::vector<std::string> { "productId", "isHidden", "productStatus", "productDetail",
                                                  "productUrl", "installStatus", "installDetail", "errorCode", "name",
                                                  "companyName", "artifactTypes", "tier", "installProgress" }));

    // Lua counts children from 1, so library[1] is child 0 of the node. The id is written as 32
    // hex digits without the dashes of the constant above.
    EXPECT_EQ (value<std::string> ("app.vesk.library[1].productId"), "3c1f9a2e6d4b4f7a8e2c9b0a1d2c3e4f");
    EXPECT_EQ (value<std::string> ("app.vesk.library[1].productStatus"), "installAvailable");
    EXPECT_EQ (value<std::string> ("app.vesk.library[1].productDetail"),
               "v1.2.0 available to download and install (1.25GB)");
    EXPECT_EQ (value<std::string> ("app.vesk.library[1].productUrl"), "https://tolvin.example/products/aurorakeys");
    EXPECT_EQ (value<std::string> ("app.vesk.library[1].name"), "Aurora Keys");
    EXPECT_EQ (value<std::string> ("app.vesk.library[1].companyName"), "Tolvin Audio");
    EXPECT_EQ (value<std::string> ("app.vesk.library[1].artifactTypes"), "ContentAndExecutable");
    EXPECT_EQ (value<std::string> ("app.vesk.library[1].tier"), "stable");
    EXPECT_EQ (value<std::string> ("app.vesk.library[1].installStatus"), "");
    EXPECT_FALSE (value<bool> ("app.vesk.library[1].isHidden"));
    EXPECT_EQ (value<std::string> ("app.vesk.library[1].contentLocation.value"), "/music/Tolvin Audio/Aurora Keys");
    // The base is the content folder without its last two parts: "/music/Tolvin Audio/Aurora Keys"
    // gives "/music".
    EXPECT_EQ (value<std::string> ("app.vesk.library[1].contentLocationBase.value"), "/music");
}

// Runs a table of entries through one product and checks which tier is chosen, how the artifact
// types are spelled, and how a job turns into status, detail, progress and error code.
TEST_F (ProductListControllerTest, TheTierTypesAndProgressFollowTheEntry)
{
    // Takes the entry by value, so adding a job leaves the shared base entries unchanged for the
    // other rows.
    const auto withJob = [] (ProductEntry entry, ProductJobStatus job)
    {
        entry.job = std::move (job);
        return entry;
    };
    JobStatus running;
    // The job counts in percent and the node in a share of one: 45.3 becomes 0.453, while the
    // detail text keeps "45.3%".
    running.progress.percent = 45.3;
    running.progress.totalBytes = 1'250'000'000;
    // Copied from the running job, so the failed one still carries 45.3 percent. Its two errors
    // have to appear in this order, joined by a comma.
    JobStatus failed = running;
    failed.errors = { make_error_code (InstallError::Install_DownloadFail),
                      make_error_code (InstallError::Install_DiskFull) };
    JobStatus pending;
    pending.pending = true;

    struct Case
    {
        const char* what;
        ProductEntry entry;
        const char* tier;
        const char* artifactTypes;
        double progress;
        const char* installStatus;
        const char* installDetail;
        const char* errorCode;
    };
    // Installed and available differ in both version and tier, so each expected text shows which
    // side was used. An install names v1.2.0 (internal), an uninstall names v1.0.0 (beta).
    auto base = entryOf (aurora, "Aurora Keys", product_status::UpdateAvailable { 5000 });
    base.installedVersion = "1.0.0";
    base.availableVersion = "1.2.0";
    base.installedTier = cloud::Tier::beta;
    base.availableTier = cloud::Tier::internal;
    auto offered = base;
    offered.status = product_status::FreelyAvailable {};
    offered.artifactTypes = cloud::ArtifactTypes::content;
    auto upToDate = base;
    upToDate.status = product_status::UpToDate {};
    // A value cast from 7 has to come out as "Unknown", the same text as for the types that base
    // leaves unset.
    upToDate.artifactTypes = static_cast<cloud::ArtifactTypes> (7);
    auto executable = offered;
    executable.artifactTypes = cloud::ArtifactTypes::executable;

    // The tier depends on the product status and not on the job: the update and up-to-date rows
    // give the installed "beta", and the freely available rows give the offered "internal". A
    // failed install has an empty detail and reports through its error code instead.
    const Case cases[] = {
        { "installed: its own tier", base, "beta", "Unknown", 0.0, "", "", "" },
        { "up to date: its own tier", upToDate, "beta", "Unknown", 0.0, "", "", "" },
        { "offered: the offer's tier", offered, "internal", "Content", 0.0, "", "", "" },
        { "running install", withJob (executable, job_status::Install { running }), "internal", "Executable", 0.453,
          "installing", "v1.2.0 (internal) installing 1.25GB: 45.3%", "" },
        { "failed install keeps its share", withJob (base, job_status::Install { failed }), "beta", "Unknown", 0.453,
          "installFailed", "", "Install_DownloadFail,Install_DiskFull" },
        { "pending uninstall", withJob (base, job_status::Uninstall { pending }), "beta", "Unknown", 0.0,
          "uninstallPending", "v1.0.0 (beta) uninstalling...", "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Every row lists the same product id, so the rows share one node. A text left over from
        // the previous row would show up here: the uninstall row, for one, has to clear the two
        // error names of the failed install.
        source.list ({ c.entry });
        ASSERT_EQ (products().size(), 1u);
        const auto node = products()[0];
        EXPECT_EQ (text (node, veskIds::tier), c.tier);
        EXPECT_EQ (text (node, veskIds::artifactTypes), c.artifactTypes);
        EXPECT_DOUBLE_EQ (static_cast<double> (node.getProperty (veskIds::installProgress)), c.progress);
        EXPECT_EQ (text (node, veskIds::installStatus), c.installStatus);
        EXPECT_EQ (text (node, veskIds::installDetail), c.installDetail);
        EXPECT_EQ (text (node, veskIds::errorCode), c.errorCode);
    }
}

TEST_F (ProductListControllerTest, AProductThatLeavesIsHiddenAndComesBackWithItsNodeOrderAndFunctions)
{
    // This first list fixes the child order as aurora, nimbus, cirrus. Later lists arrive in other
    // orders and must not move the nodes.
    source.list ({ entryOf (aurora, "Aurora Keys"), entryOf (nimbus, "Nimbus Verb"), entryOf (cirrus, "Cirrus Pads") });
    const auto first = products();

    // Nimbus is missing from this list, so its node stays at index 2 and is only marked hidden.
    // Scripts can therefore keep an index or a node across refreshes.
    source.list ({ entryOf (cirrus, "Cirrus Pads"), entryOf (aurora, "Aurora Keys") });
    EXPECT_EQ (products(), first);
    EXPECT_TRUE (value<bool> ("app.vesk.library[2].isHidden"));
    EXPECT_FALSE (value<bool> ("app.vesk.library[1].isHidden"));
    EXPECT_FALSE (value<bool> ("app.vesk.library[3].isHidden"));

    source.list ({ entryOf (nimbus, "Nimbus Verb"), entryOf (cirrus, "Cirrus Pads"), entryOf (aurora, "Aurora Keys") });
    EXPECT_EQ (products(), first);
    EXPECT_FALSE (value<bool> ("app.vesk.library[2].isHidden"));

    // Drops the calls made so far, so that the expectation below sees only those from the Lua
    // functions.
    source.take();
    eval ("app.vesk.library[2]:productAction ()");
    // Called with a dot and so without the node as an argument, unlike the colon calls around it.
    // The function has to know its product without being given it.
    eval ("app.vesk.library[2].productUninstall ()");
    eval ("app.vesk.library[3]:productAction ()");
    eval ("app.vesk.library:refreshNow ()");
    EXPECT_EQ (source.take(),
               (std::vector<std::string> { "install nimbus", "uninstall nimbus", "install cirrus", "refresh" }));
    // One broadcast for each of the three lists, including the one that only hid a product.
    EXPECT_EQ (value<int> ("lists"), 3);
}

TEST_F (ProductListControllerTest, AFailedRefreshShowsItsErrorUntilTheNextList)
{
    // Joins the error code and the refreshing flag into one text. A dash stands for an error code
    // that is nil. An empty string counts as true in Lua, so a code that was set and then cleared
    // gives "" and can be told apart from one never set.
    const auto state = [this]
    {
        return value<std::string> ("app.vesk.library.errorCode or '-'")
               + (value<bool> ("app.vesk.library.refreshing") ? " refreshing" : "");
    };
    // The library counts as refreshing from the moment the controller is bound, before the source
    // has reported anything.
    EXPECT_EQ (state(), "- refreshing");

    source.failed (make_error_code (UserFacingApiError::Api_NetworkErr));
    EXPECT_EQ (state(), "Api_NetworkErr");
    // Starting again keeps the old error on show, and only a list clears it.
    source.started();
    EXPECT_EQ (state(), "Api_NetworkErr refreshing");
    // A list ends the refresh by itself: the flag drops although no finished notification was
    // raised.
    source.list ({ entryOf (aurora, "Aurora Keys") });
    EXPECT_EQ (state(), "");
    // Neither the failure nor the start counts as a change of products, so the list gives the only
    // broadcast.
    EXPECT_EQ (value<int> ("lists"), 1);
}

TEST_F (ProductListControllerTest, AProductChangeUpdatesOnlyAKnownProduct)
{
    source.list ({ entryOf (aurora, "Aurora Keys") });
    auto changed = entryOf (aurora, "Aurora Keys");
    JobStatus pending;
    pending.pending = true;
    changed.job = job_status::Install { pending };
    source.change (changed);
    // Nimbus was never listed, so this change must not create a node for it. Only a list adds
    // products.
    source.change (entryOf (nimbus, "Nimbus Verb"));

    ASSERT_EQ (products().size(), 1u);
    EXPECT_EQ (text (products()[0], veskIds::installStatus), "installPending");
    // A change to a single product does not broadcast "productsChanged", so the count stays at the
    // one list.
    EXPECT_EQ (value<int> ("lists"), 1);
}

TEST_F (ProductListControllerTest, TheBaseSettingAsksForTheFolderAtTheSameRelativePlace)
{
    source.list ({ entryOf (aurora, "Aurora Keys") });
    source.take();

    // The product lies at "Tolvin Audio/Aurora Keys" below "/music". Setting the base to "/data"
    // keeps that relative part, so the source is asked for "/data/Tolvin Audio/Aurora Keys".
    eval ("app.vesk.library[1].contentLocationBase.value = '/data'");
    EXPECT_EQ (source.take(), (std::vector<std::string> { "folder aurora /data/Tolvin Audio/Aurora Keys" }));
    EXPECT_EQ (value<std::string> ("app.vesk.library[1].contentLocation.value"), "/data/Tolvin Audio/Aurora Keys");
    EXPECT_EQ (value<std::string> ("app.vesk.library[1].contentLocationBase.status"), "success");

    // The flag has to be set before the value, since writing the value is what sends the request.
    eval ("app.vesk.library[1].contentLocation.isFindingExistingContent = true");
    eval ("app.vesk.library[1].contentLocation.value = '/elsewhere/Maker/Keys'");
    EXPECT_EQ (source.take(), (std::vector<std::string> { "folder aurora /elsewhere/Maker/Keys existing" }));
    // The base follows a folder that was set directly: without its last two parts,
    // "/elsewhere/Maker/Keys" gives "/elsewhere". From here on the relative part is "Maker/Keys".
    EXPECT_EQ (value<std::string> ("app.vesk.library[1].contentLocationBase.value"), "/elsewhere");

    // A refused base leaves both folders as they were.
    source.folderAnswer = ContentFolderResult::errorWriteProtected;
    eval ("app.vesk.library[1].contentLocationBase.value = '/readonly'");
    EXPECT_EQ (source.take(), (std::vector<std::string> { "folder aurora /readonly/Maker/Keys" }));
    EXPECT_EQ (value<std::string> ("app.vesk.library[1].contentLocationBase.status"), "errorWriteProtected");
    EXPECT_EQ (value<std::string> ("app.vesk.library[1].contentLocation.value"), "/elsewhere/Maker/Keys");
    source.folderAnswer = ContentFolderResult::success;
    // The request still ends in "Maker/Keys", so the refused attempt has not disturbed the folder
    // from which the relative part is worked out.
    eval ("app.vesk.library[1].contentLocationBase.value = '/again'");
    EXPECT_EQ (source.take(), (std::vector<std::string> { "folder aurora /again/Maker/Keys" }));
}

// Folders that come from the source are written into the same settings that a script writes to.
// That must not send a request back, or each refresh that moved a folder would ask the source to
// move it again.
TEST_F (ProductListControllerTest, AFolderMovedByARefreshReachesBothSettingsWithoutAskingTheSource)
{
    source.list ({ entryOf (aurora, "Aurora Keys") });
    auto moved = entryOf (aurora, "Aurora Keys");
    moved.contentDirectory = juce::File ("/disk/Samples/Keys");
    // Empties the log just before the second list, so the empty expectation below speaks for the
    // moved folder alone.
    source.take();
    source.list ({ moved });

    EXPECT_EQ (source.take(), std::vector<std::string> {});
    EXPECT_EQ (value<std::string> ("app.vesk.library[1].contentLocation.value"), "/disk/Samples/Keys");
    EXPECT_EQ (value<std::string> ("app.vesk.library[1].contentLocationBase.value"), "/disk");

    // The base setting now works from the new folders.
    eval ("app.vesk.library[1].contentLocationBase.value = '/other'");
    // The relative part is now "Samples/Keys", taken from "/disk/Samples/Keys" and not from the
    // folder of the first list.
    EXPECT_EQ (source.take(), (std::vector<std::string> { "folder aurora /other/Samples/Keys" }));
}

TEST (ProductListControllerWithoutLua, AListNodeThatNoScriptMirrorsStillGetsItsProducts)
{
    ProductImages pictures;
    FakeSource source;
    test::UnconnectedCallbackConnector connector;
    DataTree list (ids::Info);

    // Declared last and so destroyed first, while the images, connector, source and node it was
    // given still exist.
    ProductListController controller (pictures.images, connector, source, list);
    source.list ({ entryOf (aurora, "Aurora Keys") });

    ASSERT_EQ (list.getNumChildren(), 1);
    EXPECT_EQ (list.getChild (0).getProperty (ids::name).toString(), "Aurora Keys");
    // The product's two child nodes are built even though no Lua object stands behind the list.
    EXPECT_EQ (list.getChild (0).getNumChildren(), 2);
    EXPECT_FALSE (static_cast<bool> (list.getProperty (veskIds::refreshing)));
}

/** The library controller over the program's library of the stand-in's sample
    (Aurora Keys, Nimbus Verb, Cirrus Pads), its pictures fetched from the
    stand-in's file host, every folder in a temporary one. */
class ProductListOverStandinTest : public test::LuaRuntimeFixture
{
protected:
    ProductListOverStandinTest()
    {
        LuaRuntime::Addons addons;
        addons.push_back (std::make_unique<LibraryBinding> (images, sample.library));
        // Taken before the add-ons move into the runtime. Moving the vector moves only the owning
        // pointers, so the address stays valid for as long as the runtime lives.
        binding = static_cast<LibraryBinding*> (addons.back().get());
        makeRuntime (std::move (addons));
        app = load (libraryScript);
    }

    // As in the other fixture, the runtime has to go first, because its controller refers to the
    // images and the sample's library.
    ~ProductListOverStandinTest() override { runtime.reset(); }

    /** Asks for a list from Lua and runs the message loop until the refresh ended. */
    void refreshFromLua()
    {
        eval ("app.vesk.library:refreshNow ()");
        // A false flag ends the wait, so this relies on refreshNow having raised it already. A
        // failed refresh also ends it, which lets tests use this helper for both outcomes. On a
        // time-out the assertion leaves only this helper, not the calling test.
        ASSERT_TRUE (test::pumpMessagesUntil ([this] { return ! value<bool> ("app.vesk.library.refreshing"); },
                                              std::chrono::seconds (20)));
    }

    /** The product node at that index of the library node. */
    DataTree productNode (int index) const
    {
        // Counts from 0, unlike the Lua index: productNode (0) is library[1].
        return childNamed (childNamed (app, veskIds::vesk.toString()), "library").getChild (index);
    }

    std::string path (const char* relative) const { return (temp / relative).getFullPathName().toStdString(); }

    // Has to stay the first member, because the initialisers below build their paths from it,
    // partly through path().
    test::TempFolder temp;
    // The three variables are set before the sample is constructed, so its library finds the
    // temporary folders from the start. Moving them below it would break that order.
    test::ScopedEnvironmentVariable local { "TOLVIN_LOCAL_APP_DATA_DIR", path ("local") };
    test::ScopedEnvironmentVariable common { "TOLVIN_COMMON_APP_DATA_DIR", path ("common") };
    test::ScopedEnvironmentVariable documents { "TOLVIN_DOCUMENTS_DIR", path ("documents") };
    test::StandinLibrary sample { temp / "common", temp / "downloads.json" };
    VeskImagesDownloader images { sample.downloader, temp / "temporary" };
    // Does not own the add-on, and is valid only until the runtime is reset.
    LibraryBinding* binding = nullptr;
    DataTree app;
};

TEST_F (ProductListOverStandinTest, TheLibraryChildrenCarryTheExactTextsAndTheirPictures)
{
    refreshFromLua();

    // The three products cover a stable offer without a tier in its text, a beta offer with one,
    // and a product that this platform cannot install.
    EXPECT_EQ (strings ("{ app.vesk.library[1].productDetail, app.vesk.library[2].productDetail, "
                        "app.vesk.library[3].productDetail }"),
               (std::vector<std::string> { "v2.1.0 available to download and install (229kB)",
                                           "v1.0.3 (beta) available to download and install (16kB)",
                                           "Platform not supported" }));
    EXPECT_EQ (strings ("{ app.vesk.library[1].tier, app.vesk.library[2].tier, app.vesk.library[3].artifactTypes }"),
               (std::vector<std::string> { "stable", "beta", "Executable" }));
    EXPECT_EQ (value<std::string> ("app.vesk.library[1].contentLocation.value"),
               (temp / "documents/Tolvin Audio/Aurora Keys").getFullPathName().toStdString());
    EXPECT_EQ (value<std::string> ("app.vesk.library.errorCode"), "");
    EXPECT_EQ (value<int> ("lists"), 1);

    // Pictures arrive separately after the list, so the end of the refresh does not mean they are
    // there and they need a wait of their own.
    EXPECT_TRUE (test::pumpMessagesUntil ([this] { return value<bool> ("app.vesk.library[3].image ~= nil"); },
                                          std::chrono::seconds (20)));
    EXPECT_EQ (value<std::string> ("app.vesk.library[1].image"), "images/Aurora Keys_thumb");
}

TEST_F (ProductListOverStandinTest, ProductActionFromLuaReachesInstallProgressAndDetail)
{
    // Done before the refresh so that the list already reflects it: the offered size is 212kB
    // here, against 229kB in the test above.
    sample.dropAuroraInstaller();
    refreshFromLua();
    // From here on this name means the product's node and hides the id constant of the same name.
    const auto aurora = productNode (0);
    EXPECT_EQ (aurora.getProperty (veskIds::productDetail).toString(),
               "v2.1.0 available to download and install (212kB)");

    // The job as the script would see it between messages.
    struct Seen
    {
        juce::String status, detail;
        double progress;
    };
    std::vector<Seen> seen;
    eval ("app.vesk.library[1]:productAction ()");
    ASSERT_TRUE (test::pumpMessagesUntil (
        [&]
        {
            const Seen now { aurora.getProperty (veskIds::installStatus).toString(),
                             aurora.getProperty (veskIds::installDetail).toString(),
                             static_cast<double> (aurora.getProperty (veskIds::installProgress)) };
            if (seen.empty() || seen.back().status != now.status || seen.back().detail != now.detail)
                seen.push_back (now);
            return aurora.getProperty (veskIds::productStatus).toString() == "upToDate";
        },
        std::chrono::seconds (30)));

    // The least that can be seen is a pending step, one running step and the empty state at the
    // end.
    ASSERT_GE (seen.size(), 3u);
    EXPECT_EQ (seen.front().status, "installPending");
    EXPECT_EQ (seen.front().detail, "v2.1.0 installing...");
    int running = 0;
    for (const auto& step : seen)
    {
        if (step.status != "installing")
            continue;
        ++running;
        SCOPED_TRACE (step.detail);
        EXPECT_TRUE (step.detail.matchesWildcard ("v2.1.0 installing 212kB: *%", false));
        // Takes the text after the last colon, so "v2.1.0 installing 212kB: 45.3%" gives "45.3%",
        // and the number is read up to the percent sign.
        const auto percent = step.detail.fromLastOccurrenceOf (": ", false, false).getDoubleValue();
        // The text has one decimal, so rounding can shift it by up to 0.05: a share of 0.4532 is
        // 45.32 percent and shows as 45.3.
        EXPECT_NEAR (step.progress * 100.0, percent, 0.05);
    }
    EXPECT_GT (running, 0);
    // A finished job leaves no trace on the node: its status is empty and its progress is back at
    // zero, not at one.
    EXPECT_EQ (seen.back().status, "");
    EXPECT_EQ (seen.back().progress, 0.0);
    EXPECT_EQ (aurora.getProperty (veskIds::productDetail).toString(), "v2.1.0 installed and up to date");
}

TEST_F (ProductListOverStandinTest, AFailedRefreshShowsTheNetworkErrorAndTheNextListClearsIt)
{
    // A request time-out counts as the network's failure, as no answer does.
    sample.standin.addFault (
        { .kind = "status", .path = "/api/v1/vesk/owned", .count = 1, .parameters = { { "status", 408 } } });
    refreshFromLua();
    EXPECT_EQ (value<std::string> ("app.vesk.library.errorCode"), "Api_NetworkErr");
    // A refresh that fails sends no "productsChanged" broadcast, so scripts do not rebuild their
    // view for it.
    EXPECT_EQ (value<int> ("lists"), 0);

    refreshFromLua();
    EXPECT_EQ (value<std::string> ("app.vesk.library.errorCode"), "");
    EXPECT_FALSE (value<bool> ("app.vesk.library.refreshing"));
    EXPECT_EQ (value<int> ("lists"), 1);
}

TEST_F (ProductListOverStandinTest, APictureThatArrivesAfterItsControllerWentIsDropped)
{
    // The controller goes as soon as the list is shown, while its pictures are on their way.
    eval ("app.vesk.library:refreshNow ()");
    // Waits for the broadcast of the list and not for the pictures, so that the controller can be
    // destroyed while they are still being fetched.
    ASSERT_TRUE (test::pumpMessagesUntil ([this] { return value<int> ("lists") == 1; }, std::chrono::seconds (20)));
    // The node is held by the test, so it can still be examined after its controller is gone.
    const auto aurora = productNode (0);
    binding->controller.reset();

    // The file of the third product serves as the sign that downloads went on without the
    // controller.
    const auto picture = (temp / "temporary").getChildFile (VeskImagesDownloader::relativePathOf ("Cirrus Pads"));
    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return picture.existsAsFile(); }, std::chrono::seconds (20)));
    // A file on disk does not yet mean that its message was handled. The extra time lets a late
    // delivery run, since without it the check below could pass before anything had a chance to
    // set the image.
    test::pumpMessagesFor (std::chrono::milliseconds (200));
    EXPECT_FALSE (aurora.hasProperty (ids::image));
}
} // namespace tolvin
