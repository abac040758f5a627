/*
 * Runs a real LuaRuntime over a temporary folder and checks what its content scanner hands to a
 * Lua script. The fixture wraps the folder as the container "user", loads a script whose
 * app.contentChanged writes the global "listing", pumps messages until the scanner's publication
 * count reaches the expected number, and then reads "listing" back. The last test needs no script:
 * an add-on queues a job from its destructor, and a shared flag shows whether that job ran before
 * the runtime was gone.
 */
#include "foundation/directory_resource_container.h"
#include "scripting/app_control_addon.h"
#include "scripting/content_scanner_addon.h"
#include "scripting/lua_runtime.h"
#include "scripting/snapshot_text.h"
#include "tests/support/log_capture.h"
#include "tests/support/message_thread.h"
#include "tests/support/scripting/lua_test_state.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace
{
using namespace tolvin;
using namespace std::chrono_literals;

/** Queues a job on its runtime's worker as it goes, as an add-on that leaves
    work behind does. */
struct LeavesAJobBehind : LuaAddon
{
    explicit LeavesAJobBehind (std::shared_ptr<std::atomic<bool>> flag) : ran (std::move (flag)) {}
    // The destructor uses this pointer without a check, so the add-on has to be given to a runtime
    // before it is destroyed.
    void addedToRuntime (LuaRuntime& runtime) override { worker = &runtime.getWorker(); }
    ~LeavesAJobBehind() override
    {
        // The job holds its own copy of the shared pointer and not "this", because it may run
        // after the add-on's members are gone.
        worker->addJob (
            [flag = ran]
            {
                // The delay keeps the job unfinished while the runtime is being torn down, so a
                // runtime that did not wait for it would leave the flag false.
                std::this_thread::sleep_for (50ms);
                flag->store (true);
            });
    }
    Worker* worker = nullptr;
    std::shared_ptr<std::atomic<bool>> ran;
};

/** A runtime whose finder has a folder container "user" over the test's folder. */
class ContentScannerRuntimeTest : public ::testing::Test
{
protected:
    // Files meant for the first scan are written before the script is loaded. The finder is built
    // first because the runtime is given a reference to it.
    void makeRuntime (LuaRuntime::Addons addons = {})
    {
        ResourceContainerList containers;
        containers.push_back (std::make_unique<DirectoryResourceContainer> (temp.get(), "user"));
        finder = std::make_unique<ResourceFinder> (std::move (containers), true);
        runtime = std::make_unique<LuaRuntime> (*finder, info, std::move (addons), temp.get());
    }

    // Searches by type because the runtime owns the add-ons and the tests hold no pointer of their
    // own. The reference is good only while the runtime lives.
    ContentScannerAddon& scanner() const
    {
        for (const auto& addon : runtime->getAddons())
            if (auto* found = dynamic_cast<ContentScannerAddon*> (addon.get()))
                return *found;
        throw std::logic_error ("the runtime has no content scanner");
    }

    void load (const std::string& script) const
    {
        // A failed ASSERT leaves only this helper, not the test that called it; the test is still
        // marked as failed.
        ASSERT_TRUE (runtime->loadScript (juce::MemoryBlock (script.data(), script.size()), "main").isValid());
    }

    std::string eval (const std::string& expression) const
    {
        return test::evalLua (runtime->getState(), "return " + expression).as<std::string>();
    }

    // Members are destroyed in reverse order, so the runtime goes before the finder it refers to,
    // and the folder goes last.
    test::TempFolder temp;
    ProjectInfo info { "main.lua", "Tolvin Test", "Tolvin Makers", "app.tolvin.Test", "2.3.4" };
    test::LuaLogCapture log;
    std::unique_ptr<ResourceFinder> finder;
    std::unique_ptr<LuaRuntime> runtime;
};

// "listing" is not local, so eval can read it as a global. An item without metadata or without a
// title ends in "nil", and a folder with no items gives an empty string.
constexpr const char* listingScript = R"(
app.view = require ('tolvin.ui').Frame {}
function app.contentChanged ()
    local lines = {}
    for _, item in ipairs (app.content.user) do
        lines[#lines + 1] = item.path .. ' ' .. item.type .. ' ' .. tostring (item.metadata and item.metadata.title)
    end
    listing = table.concat (lines, ', ')
end
)";

TEST_F (ContentScannerRuntimeTest, TheBuiltInScannerFollowsAppControlAndPublishesAfterTheLoad)
{
    (temp / "songs").createDirectory();
    (temp / "songs/Intro.MID").replaceWithText ("MThd");
    (temp / "pad.lua").replaceWithText (formatSnapshotText ("{ title = 'Pad' }", "{}", "{}"));
    (temp / "readme").replaceWithText ("not content at all");
    makeRuntime();

    const auto& addons = runtime->getAddons();
    const auto appControl =
        std::find_if (addons.begin(), addons.end(),
                      [] (const auto& addon) { return dynamic_cast<AppControlAddon*> (addon.get()) != nullptr; });
    ASSERT_NE (appControl, addons.end());
    // Stops the test before the next line would dereference the end iterator.
    ASSERT_NE (appControl + 1, addons.end());
    EXPECT_NE (dynamic_cast<ContentScannerAddon*> ((appControl + 1)->get()), nullptr);

    load (listingScript);
    ASSERT_TRUE (test::pumpMessagesUntil ([this] { return scanner().getNumPublications() == 1; }));
    EXPECT_EQ (eval ("listing"), "pad.lua Snapshot Pad, songs/Intro.MID MIDI nil");
}

TEST_F (ContentScannerRuntimeTest, AnotherAddOnsNoticeOfChangedUserFilesRescans)
{
    makeRuntime();
    load (listingScript);
    ASSERT_TRUE (test::pumpMessagesUntil ([this] { return scanner().getNumPublications() == 1; }));
    EXPECT_EQ (eval ("listing"), "");

    (temp / "new.mid").replaceWithText ("MThd");
    // The scanner stands behind the app control add-on, so the first add-on in the list is a
    // different one and the notice has to travel between add-ons.
    runtime->getAddons().front()->notifyAddons (LuaAddon::userContentChanged);
    ASSERT_TRUE (test::pumpMessagesUntil ([this] { return scanner().getNumPublications() == 2; }));
    EXPECT_EQ (eval ("listing"), "new.mid MIDI nil");
}

TEST_F (ContentScannerRuntimeTest, AReloadedStateGetsTheContentOfItsOwnLoad)
{
    (temp / "a.mid").replaceWithText ("MThd");
    makeRuntime();
    load (listingScript);
    runtime->resetState();
    load (listingScript);

    ASSERT_TRUE (test::pumpMessagesUntil ([this] { return scanner().getNumPublications() == 1; }));
    // Pumps on after the first publication, so that a late second one would arrive and show in the
    // count.
    test::pumpMessagesFor (200ms);
    EXPECT_EQ (scanner().getNumPublications(), 1u) << "the first load's scan was dropped with its state";
    EXPECT_EQ (eval ("listing"), "a.mid MIDI nil");
}

TEST_F (ContentScannerRuntimeTest, TheWorkerOutlivesTheAddOnsAndFinishesWhatTheyLeft)
{
    const auto ran = std::make_shared<std::atomic<bool>> (false);
    LuaRuntime::Addons addons;
    addons.push_back (std::make_unique<LeavesAJobBehind> (ran));
    makeRuntime (std::move (addons));
    // Destroys the add-on and with it queues the job; the flag is read straight afterwards, with
    // no waiting in the test itself.
    runtime.reset();
    EXPECT_TRUE (ran->load());
}
} // namespace
