/*
 * Runs the content scanner over in-memory containers and checks what it publishes to Lua as
 * app.content, how often, and when it must publish nothing. A test adds containers, then load
 * starts a scan on the single worker thread; the result reaches Lua when the message loop is
 * pumped, which raises the publication count and calls contentChanged. Containers can hold a read
 * open, so a test can act at a known point of a scan. Where nothing may happen, the loop is pumped
 * for a fixed time and the counts are compared.
 */
#include "foundation/worker_thread_pool.h"
#include "scripting/content_scanner_addon.h"
#include "scripting/lua_code.h"
#include "scripting/resource_module_source.h"
#include "scripting/snapshot_text.h"
#include "tests/scripting/listed_memory_container.h"
#include "tests/support/log_capture.h"
#include "tests/support/message_thread.h"
#include "tests/support/scripting/lua_test_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace tolvin;
using namespace std::chrono_literals;
using test::ListedMemoryContainer;

// How long the loop is pumped when no publication is expected; one that arrives wrongly has this
// long to show itself.
constexpr auto settleTime = 300ms;

/** A snapshot text with the metadata text, or that of another file kind, which
    differs in its header's word only. */
std::string snapshotText (const std::string& metadata, const std::string& kind = "snapshot")
{
    // Only the header's start is swapped below; the metadata and everything after it stay as
    // formatSnapshotText wrote them.
    auto text = formatSnapshotText (juce::String::fromUTF8 (metadata.c_str()), "{ name = 'x' }", "{}").toStdString();
    return text.replace (0, snapshotHeaderStart.size(), std::string (snapshotHeaderTag) + kind + " ");
}

/** A scanner over containers that the test fills, publishing into a state with
    the project's modules, whose contentChanged counts its calls; the clock is the
    test's. */
class ContentScannerPublicationTest : public ::testing::Test
{
protected:
    ListedMemoryContainer& addContainer (const juce::String& name)
    {
        auto container = std::make_unique<ListedMemoryContainer> (name);
        // The reference stays valid while the owning pointer moves into the list and later into
        // the finder, because the container itself does not move. Tests use it to add files after
        // loading.
        auto& added = *container;
        containers.push_back (std::move (container));
        return added;
    }

    /** Builds the finder of the containers added so far and the add-on, as a script load does. */
    void prepare()
    {
        // Takes all containers out of the list, so a container added after this point never
        // reaches the finder.
        finder = std::make_unique<ResourceFinder> (std::move (containers), true);
        source = std::make_unique<ResourceModuleSource> (*finder);
        LuaCode::registerPrint (lua.state);
        LuaCode::initialiseState (lua.state, *source);
        // Needs the module source set up above, since require has to find tolvin.app. The global
        // changes is read back by changes().
        lua.eval ("changes = 0\n"
                  "require ('tolvin.app').contentChanged = function () changes = changes + 1 end");
        addon = std::make_unique<ContentScannerAddon> (*finder, worker, [this] { return nowMs.load(); });
        // No runtime is there to pass messages between add-ons, so the add-on's notices lead
        // straight back to itself.
        addon->notifyAddons = [this] (std::uint32_t code) { addon->onAddonMessage (code); };
        addon->beforeUserScriptRuns (*lua.state, {});
    }

    /** Prepares when not yet done and starts the scan of a script load. */
    void load()
    {
        // Later loads keep the same add-on and just scan again. A test that has to change the
        // state before the first scan calls prepare itself.
        if (addon == nullptr)
            prepare();
        addon->afterUserScriptRuns (*lua.state, {});
    }

    /** A load whose scan will be held reading the one file of its only container. */
    ListedMemoryContainer& loadWithAHeldRead()
    {
        auto& slow = addContainer ("network");
        slow.add ("slow", "held until the test lets it go");
        // The hold is set before the scan starts, as the worker may reach the file at once.
        slow.holdReadsOf ("slow");
        load();
        return slow;
    }

    // The count runs on from the add-on's creation, so a test waiting for its second publication
    // passes 2, not 1.
    bool pumpUntilPublished (std::uint64_t count)
    {
        return test::pumpMessagesUntil ([&] { return addon->getNumPublications() >= count; });
    }

    /** Each item of content[group] as "path type", and its metadata as the serializer writes it. */
    std::vector<std::string> items (const std::string& group) const
    {
        // The list is walked in its published order, and an item without metadata ends after its
        // type, as in "a.mid MIDI".
        const lua::Table list (lua.eval (R"(
            local serialize = require ('tolvin.object.serialize')
            local lines = {}
            for _, item in ipairs (app.content[')"
                                         + group + R"(']) do
                local line = item.path .. ' ' .. item.type
                if item.metadata ~= nil then
                    line = line .. ' ' .. serialize.objectToString (item.metadata)
                end
                lines[#lines + 1] = line
            end
            return lines)"));
        std::vector<std::string> result;
        // Lua lists start at 1, and the first entry that is no string, the nil after the last
        // line, ends the loop.
        for (int i = 1; list.rawGet (i).type() == lua::Type::string; ++i)
            result.push_back (list.rawGet (i).as<std::string>());
        return result;
    }

    int changes() const { return static_cast<int> (lua.eval ("return changes").as<int>()); }

    // Filled by addContainer and emptied by prepare.
    ResourceContainerList containers;
    // The finder outlives the worker, which the add-on's scans may still be running on.
    std::unique_ptr<ResourceFinder> finder;
    std::unique_ptr<ResourceModuleSource> source;
    // One thread, so a scan held in a read keeps later jobs waiting.
    WorkerThreadPool worker { 1 };
    test::LuaTestState lua;
    test::LuaLogCapture log;
    std::atomic<juce::int64> nowMs { 1000 };
    // Declared last and so destroyed first, while the state and the worker it uses still exist.
    std::unique_ptr<ContentScannerAddon> addon;
};

TEST_F (ContentScannerPublicationTest, EveryContainerButEmbeddedIsAGroupOfItsRecognisedFilesInOrder)
{
    // Of these files notes.txt and the cut-off header in tiny are not recognised and must be
    // missing. The others keep the order in which they were added, and the backslash in a path is
    // published as a slash.
    auto& user = addContainer ("user");
    user.add ("b/song.MID", "MThd");
    user.add ("take.wav", "RIFF");
    user.add ("notes.txt", "not content");
    user.add ("win\\style.mid", "MThd");
    user.add ("amp.nam", "{}");
    user.add ("tiny", "--** Tolvin snapshot");
    user.add ("kit", snapshotText ("", "samples"));
    user.add ("fonts/Face.otf", "OTTO");
    addContainer ("empty");
    load();

    ASSERT_TRUE (pumpUntilPublished (1));
    EXPECT_EQ (items ("user"),
               (std::vector<std::string> { "b/song.MID MIDI", "take.wav Audio", "win/style.mid MIDI",
                                           "amp.nam NeuralModel", "kit SampleSet", "fonts/Face.otf Font" }));
    EXPECT_TRUE (items ("empty").empty());
    // A container without recognised files still gets its table, so scripts can iterate over it
    // without a check.
    EXPECT_EQ (lua.eval ("return type (app.content.empty)").as<std::string>(), "table");
    EXPECT_EQ (lua.eval ("return app.content.embedded").type(), lua::Type::nil);
    // One publication covers both containers, so contentChanged is called once and not per group.
    EXPECT_EQ (changes(), 1);
}

TEST_F (ContentScannerPublicationTest, OfTwoContainersWithOneNameTheLaterWins)
{
    addContainer ("user").add ("first.mid", "MThd");
    addContainer ("user").add ("second.mid", "MThd");
    load();

    ASSERT_TRUE (pumpUntilPublished (1));
    // The later group replaces the earlier one; the two are not merged, so first.mid is gone.
    EXPECT_EQ (items ("user"), std::vector<std::string> { "second.mid MIDI" });
}

struct MetadataCase
{
    const char* name;
    std::string file;
    const char* item; // "path type metadata" as items() gives it
};

TEST_F (ContentScannerPublicationTest, TheMetadataOfSnapshotsAndSampleSetsArrivesAsValues)
{
    // The metadata is longer than the limit by itself, so the marker that ends it lies beyond what
    // the scanner reads.
    const std::string farMarker = "--** Tolvin snapshot 1 **--\n--** Metadata: **--\n{ big = '"
                                  + std::string (maxContentHeadBytes, 'x') + "' }\n\n,--** Project info: **--\n{}\n";
    // There are three outcomes. Text that is a plain value arrives as that value. Text that is
    // not, such as a broken table, code or nil, arrives as "corrupted-metadata". Without text, or
    // without an end marker within the limit, the item has its type and no metadata.
    const MetadataCase cases[] = {
        { "a value", snapshotText ("{ title = 'Pad', tags = { 'warm' } }"),
          R"(a value Snapshot {tags = {"warm"}, title = "Pad"})" },
        { "sample set", snapshotText ("{ 1, 2 }", "samples"), "sample set SampleSet {1, 2}" },
        { "spaces around it", snapshotText ("  \n { n = 3 }  \n "), "spaces around it Snapshot {n = 3}" },
        { "not a value", snapshotText ("{ title = "), R"(not a value Snapshot "corrupted-metadata")" },
        { "code", snapshotText ("(function () ran = true end) ()"), R"(code Snapshot "corrupted-metadata")" },
        { "nil", snapshotText ("nil"), R"(nil Snapshot "corrupted-metadata")" },
        { "empty", snapshotText (""), "empty Snapshot" },
        { "no project info", "--** Tolvin snapshot 1 **--\n--** Metadata: **--\n{ n = 1 }\n",
          "no project info Snapshot" },
        { "marker past the limit", farMarker, "marker past the limit Snapshot" },
    };
    auto& user = addContainer ("user");
    std::vector<std::string> expected;
    for (const auto& c : cases)
    {
        user.add (c.name, c.file);
        expected.push_back (c.item);
    }
    load();

    ASSERT_TRUE (pumpUntilPublished (1));
    EXPECT_EQ (items ("user"), expected);
    EXPECT_EQ (lua.eval ("return ran").type(), lua::Type::nil) << "metadata is data: none of it runs";
}

TEST_F (ContentScannerPublicationTest, ASnapshotIsReadOnlyUpToTheEndOfItsMetadataAndNeverPastTheLimit)
{
    // Twice the limit, so that reading a file to its end would clearly exceed the bounds below.
    const std::string tail (2 * maxContentHeadBytes, ' ');
    auto& user = addContainer ("user");
    user.add ("long", snapshotText ("{ n = 1 }") + tail);
    // Without the marker that ends the metadata the scanner searches on, and the limit has to stop
    // it.
    user.add ("endless", "--** Tolvin snapshot 1 **--\n--** Metadata: **--\n{ n = 2 }" + tail);
    load();

    ASSERT_TRUE (pumpUntilPublished (1));
    EXPECT_EQ (items ("user"), (std::vector<std::string> { "long Snapshot {n = 1}", "endless Snapshot" }));
    // What the image formats and the header's sniff look at comes on top of the text itself.
    constexpr std::int64_t sniffing = 1024;
    // The bound of 8192 + 1024 = 9216 bytes does not depend on the tail: reading has to stop soon
    // after the metadata's end.
    EXPECT_LT (user.getBytesRead ("long"), 8192 + sniffing);
    EXPECT_LE (user.getBytesRead ("endless"), maxContentHeadBytes + sniffing);
}

TEST_F (ContentScannerPublicationTest, AUserContentChangeScansAgain)
{
    auto& user = addContainer ("user");
    user.add ("a.mid", "MThd");
    load();
    ASSERT_TRUE (pumpUntilPublished (1));

    user.add ("b.mid", "MThd");
    addon->notifyAddons (LuaAddon::userContentChanged);
    // Two in total, the load's publication and the one that the notice caused.
    ASSERT_TRUE (pumpUntilPublished (2));
    EXPECT_EQ (items ("user"), (std::vector<std::string> { "a.mid MIDI", "b.mid MIDI" }));
    EXPECT_EQ (changes(), 2);

    // A code other than userContentChanged must not start a scan.
    addon->notifyAddons (1);
    test::pumpMessagesFor (settleTime);
    EXPECT_EQ (addon->getNumPublications(), 2u) << "other codes are not about content";
}

TEST_F (ContentScannerPublicationTest, TwoQuickNoticesPublishOnceWhatTheSecondScanFound)
{
    auto& user = addContainer ("user");
    user.add ("slow", "held until the test lets it go");
    load();
    // The load's own scan has to be finished first, so that the hold catches the rescan.
    ASSERT_TRUE (pumpUntilPublished (1));

    // The first rescan is held inside the container, having listed its files.
    user.holdReadsOf ("slow");
    addon->notifyAddons (LuaAddon::userContentChanged);
    // From here on the first rescan has its list of files, so late.mid, added next, can be found
    // by the second one only.
    ASSERT_TRUE (user.waitUntilAReadIsHeld());
    user.add ("late.mid", "MThd");
    addon->notifyAddons (LuaAddon::userContentChanged);
    user.release();

    ASSERT_TRUE (pumpUntilPublished (2));
    test::pumpMessagesFor (settleTime);
    // Two rescans were asked for but the count rose by one: the result of the overtaken scan is
    // dropped, not published and then replaced.
    EXPECT_EQ (addon->getNumPublications(), 2u);
    EXPECT_EQ (changes(), 2);
    EXPECT_EQ (items ("user"), std::vector<std::string> { "late.mid MIDI" });
}

/** Releases the container by itself after a while unless dismissed first, so that
    a stop that waits for the held read cannot hang the test. */
class Watchdog
{
public:
    explicit Watchdog (ListedMemoryContainer& container)
        : thread (
            [this, &container] (std::stop_token stop)
            {
                // The mutex is local because it protects no shared data; the condition variable
                // just needs a lock to wait with.
                std::mutex lock;
                std::unique_lock guard (lock);
                // The predicate is never true, so the wait ends by a stop request or after five
                // seconds. The stop token wakes it at once, which keeps a dismissed watchdog from
                // delaying the test.
                wake.wait_for (guard, stop, 5s, [] { return false; });
                if (! stop.stop_requested())
                {
                    fired = true;
                    container.release();
                }
            })
    {
    }

    /** Whether it had to release the container. */
    bool dismiss()
    {
        thread.request_stop();
        // Joining before reading the flag makes the answer final: the thread can no longer release
        // the container afterwards.
        thread.join();
        return fired;
    }

private:
    std::atomic<bool> fired { false };
    std::condition_variable_any wake;
    // Declared last, so the flag and the condition variable exist before the thread starts and
    // outlive it when the object is destroyed.
    std::jthread thread;
};

TEST_F (ContentScannerPublicationTest, StoppingDoesNotWaitForTheFileBeingReadAndDropsTheScan)
{
    auto& slow = loadWithAHeldRead();
    ASSERT_TRUE (slow.waitUntilAReadIsHeld());

    Watchdog watchdog (slow);
    addon->stopScan();
    // Had stopScan waited for the read, the watchdog would have released it after five seconds and
    // dismiss would return true.
    EXPECT_FALSE (watchdog.dismiss()) << "the stop waited for the held read";

    slow.release();
    // The released scan can now run to its end on the worker, and its result must not be
    // published.
    test::pumpMessagesFor (settleTime);
    EXPECT_EQ (addon->getNumPublications(), 0u);
    EXPECT_EQ (changes(), 0);
}

TEST_F (ContentScannerPublicationTest, TheAddOnMayGoWhileItsScanIsHeld)
{
    auto& slow = loadWithAHeldRead();
    ASSERT_TRUE (slow.waitUntilAReadIsHeld());

    Watchdog watchdog (slow);
    // Destroys the add-on while the worker is still inside its scan; the finder and the containers
    // stay alive in the fixture.
    addon.reset();
    EXPECT_FALSE (watchdog.dismiss()) << "going waited for the held read";
    // The scan now ends on the worker with nobody to tell.
    slow.release();
    // Gives a late message from that scan the chance to arrive while the add-on is gone.
    test::pumpMessagesFor (settleTime);
}

TEST_F (ContentScannerPublicationTest, AResetStateGetsNothingAndStartsNoScan)
{
    auto& user = loadWithAHeldRead();
    ASSERT_TRUE (user.waitUntilAReadIsHeld());

    // Comes before the release, so the scan finishes only after the state it was started for has
    // been given up.
    addon->luaStateWillReset (*lua.state);
    user.release();
    EXPECT_FALSE (addon->onAddonMessage) << "a notice must not scan for the old state";
    test::pumpMessagesFor (settleTime);
    EXPECT_EQ (addon->getNumPublications(), 0u);
    EXPECT_EQ (lua.eval ("return app.content").type(), lua::Type::nil);
}

TEST_F (ContentScannerPublicationTest, AScanSlowerThanFiveSecondsIsReported)
{
    // Exactly 5000 ms is not yet slow. 6500 ms is logged with one decimal as 6.5s, and 12345 ms in
    // whole seconds as 12s.
    const struct
    {
        juce::int64 elapsedMs;
        std::vector<std::string> logged;
    } cases[] = {
        { 5000, {} },
        { 6500, { "Content scanning took: 6.5s" } },
        { 12345, { "Content scanning took: 12s" } },
    };
    addContainer ("user").add ("a.mid", "MThd");
    prepare();
    // Counts on over the cases because they share one add-on, so the waits are for 1, 2 and 3
    // publications.
    std::uint64_t published = 0;
    for (const auto& c : cases)
    {
        log.clear();
        // The clock goes back before the load, so each scan starts at 1000 and the elapsed time is
        // just what the case adds.
        nowMs = 1000;
        load();
        // Publication waits for the message loop, which runs only after the clock moved on.
        nowMs = 1000 + c.elapsedMs;
        ASSERT_TRUE (pumpUntilPublished (++published));
        EXPECT_EQ (log.texts(), c.logged) << c.elapsedMs;
    }
}

TEST_F (ContentScannerPublicationTest, AFailingContentChangedIsLoggedAndTheContentStaysPublished)
{
    addContainer ("user").add ("a.mid", "MThd");
    prepare();
    // Replaced between prepare and load, so the very first publication already calls the failing
    // function.
    lua.eval ("require ('tolvin.app').contentChanged = function () error ('no thanks') end");
    load();

    // The publication counts although its callback fails, and the content set before the call
    // remains readable.
    ASSERT_TRUE (pumpUntilPublished (1));
    EXPECT_TRUE (log.contains ("no thanks"));
    EXPECT_EQ (items ("user"), std::vector<std::string> { "a.mid MIDI" });
}
} // namespace
