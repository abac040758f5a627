/*
 * Runs the snapshot module's save and load functions from Lua and checks what reaches the disk,
 * the log, the loader and the other add-ons. The helpers build a Lua call from pieces of source
 * and turn its answer into an Outcome with ok and message. A loader given to load leaves its
 * arguments in the global got, where later Lua expressions read them. Tables of cases cover
 * storage forms, values that can't be serialized, loader answers and broken files; the single
 * tests cover overwriting, paths, default loaders and a reset.
 */
#include "foundation/meta_file_format.h"
#include "scripting/snapshot_text.h"
#include "tests/scripting/snapshot_runtime_fixture.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace
{
using namespace tolvin;

constexpr auto snapshotModule = "local snapshot = require ('tolvin.media.snapshot')\n";
// A loader that keeps what it was given in the global "got" and returns true.
constexpr auto keepingLoader = "function (state, metadata, info, path)\n"
                               "  got = { state = state, metadata = metadata, info = info, path = path }\n"
                               "  return true\n"
                               "end";
constexpr auto loaderFailed = "Can't restore snapshot. Loader function failed (defaults to 'app.snapshot.apply()').";

class SnapshotAddonTest : public test::SnapshotRuntimeFixture
{
protected:
    // Apart from path, the arguments are Lua source: "nil" passes nil and "'x'" passes a string.
    // path is put between single quotes, so it must hold no quote or backslash.
    Outcome save (const std::string& path, const std::string& overwrite, const std::string& state,
                  const std::string& metadata = "{ title = 'm' }") const
    {
        return outcome ("require ('tolvin.media.snapshot').save ('" + path + "', " + overwrite + ", " + state + ", "
                        + metadata + ")");
    }

    // With the default loader a successful load leaves state, metadata, info and path in got.
    // Tests that pass their own loader must record what they need themselves.
    Outcome load (const std::string& path, const std::string& loader = keepingLoader) const
    {
        return outcome ("require ('tolvin.media.snapshot').load ('" + path + "', " + loader + ")");
    }

    std::string text (const std::string& expression) const { return eval ("return " + expression).as<std::string>(); }

    // The null line ending keeps the line breaks as given, where the default would rewrite them,
    // so section markers stay exactly as the cases spell them. A failed ASSERT here leaves this
    // helper but not the calling test.
    void writeUserFile (const juce::String& name, const juce::String& content) const
    {
        ASSERT_TRUE (user().getChildFile (name).replaceWithText (content, false, false, nullptr));
    }
};

struct StorageCase
{
    const char* name;
    // Whether the file on disk must be a compressed meta file instead of readable snapshot text.
    bool packed;
};

void PrintTo (const StorageCase& c, std::ostream* out)
{
    *out << c.name;
}

class SnapshotStorage : public SnapshotAddonTest, public ::testing::WithParamInterface<StorageCase>
{
};

TEST_P (SnapshotStorage, NonAsciiValuesComeBackByteForByteWhetherPackedOrPlain)
{
    // The escapes are UTF-8 sequences of two and three bytes, so a conversion through another
    // encoding anywhere on the way would change the compared text.
    const auto saved = save (GetParam().name, "false", "{ title = 'Gr\xc3\xbc\xc3\x9f\xe2\x99\xab', n = 3 }",
                             "{ note = 'na\xc3\xafve' }");
    ASSERT_TRUE (saved.ok) << saved.message;
    EXPECT_EQ (saved.message, "");

    const auto file = user().getChildFile (GetParam().name);
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    // A plain file starts with the snapshot header. In a packed one the header is inside the
    // compressed content, so the raw bytes don't start with it.
    const bool plain = bytes.toString().startsWith (juce::String (snapshotHeaderStart.data()));
    EXPECT_EQ (plain, ! GetParam().packed);
    if (GetParam().packed)
    {
        // The stream refers to bytes without copying them, so bytes must outlive packed.
        auto packed = TolvinMetaFileFormat::read (std::make_unique<juce::MemoryInputStream> (bytes, false));
        ASSERT_NE (packed, nullptr);
        EXPECT_EQ (packed->getKind(), TolvinMetaFileFormat::compressedKind);
        // The stored name is the last part of the path: state.zsf for deeper/state.zsf.
        EXPECT_EQ (packed->getFileName(), file.getFileName());
    }

    const auto loaded = load (GetParam().name);
    ASSERT_TRUE (loaded.ok) << loaded.message;
    EXPECT_EQ (text ("got.state.title"), "Gr\xc3\xbc\xc3\x9f\xe2\x99\xab");
    EXPECT_EQ (text ("got.metadata.note"), "na\xc3\xafve");
    // save was given no project info, so these values were added to the file from the runtime's
    // side.
    EXPECT_EQ (text ("got.info.name"), "Caf\xc3\xa9 Vesk");
    EXPECT_EQ (text ("got.info.companyName .. '|' .. got.info.bundleIdentifier .. '|' .. got.info.version"),
               "Tolvin Makers|app.tolvin.Snapshot|1.2.3");
    EXPECT_EQ (text ("got.path"), GetParam().name);
    // The loader gets no root entry in the project info.
    EXPECT_TRUE (eval ("return got.info.root == nil").as<bool>());
}

// Packing depends on the exact, lower-case last extension. state.ZSF, state.zsf.lua and zsf, which
// has no extension, all stay plain. The packed case also needs the folder deeper to be made by the
// save.
INSTANTIATE_TEST_SUITE_P (Names, SnapshotStorage,
                          ::testing::Values (StorageCase { "state.lua", false },
                                             StorageCase { "deeper/state.zsf", true },
                                             StorageCase { "state.ZSF", false }, StorageCase { "state.zsf.lua", false },
                                             StorageCase { "zsf", false }));

TEST_F (SnapshotAddonTest, AFileIsReplacedOnlyWithOverwriteAndASuccessfulSaveTellsTheOtherAddons)
{
    // Without an overwrite argument a new file can still be saved.
    ASSERT_TRUE (save ("s.lua", "nil", "{ n = 1 }").ok);
    EXPECT_EQ (messages, std::vector<std::uint32_t> { LuaAddon::userContentChanged });
    const auto first = user().getChildFile ("s.lua").loadFileAsString();

    const auto refused = save ("s.lua", "false", "{ n = 2 }");
    EXPECT_FALSE (refused.ok);
    const auto exists = "Can't save state, file already exists: " + user().getChildFile ("s.lua").getFullPathName();
    EXPECT_EQ (refused.message, exists.toStdString());
    EXPECT_TRUE (log.contains (exists.toStdString()));
    EXPECT_EQ (user().getChildFile ("s.lua").loadFileAsString(), first);
    // The refused save sent no message, so the count is still the one from the first save.
    EXPECT_EQ (messages.size(), 1u);

    // overwrite follows Lua's truth rule: a string counts as yes, just as true does.
    ASSERT_TRUE (save ("s.lua", "'any truthy value'", "{ n = 2 }").ok);
    ASSERT_TRUE (load ("s.lua").ok);
    EXPECT_EQ (eval ("return got.state.n").as<int>(), 2);
    EXPECT_EQ (messages.size(), 2u);
}

// state and metadata are Lua expressions, and failedOn is the list of parts that the log must
// name.
struct ConversionCase
{
    const char* state;
    const char* metadata;
    const char* failedOn;
};

void PrintTo (const ConversionCase& c, std::ostream* out)
{
    *out << c.failedOn;
}

class SnapshotConversionFailures : public SnapshotAddonTest, public ::testing::WithParamInterface<ConversionCase>
{
};

TEST_P (SnapshotConversionFailures, AValueThatCannotBeSerializedSavesNothingAndLeavesTheOldFile)
{
    writeUserFile ("old.lua", "old content");
    // overwrite is true, so only the failed conversion can keep the old file. This shows that both
    // values are converted before the file is touched.
    const auto result = save ("old.lua", "true", GetParam().state, GetParam().metadata);
    EXPECT_FALSE (result.ok);
    EXPECT_EQ (result.message, "Can't fetch app config.");
    // The caller gets a general message, while the log names the parts that failed.
    EXPECT_TRUE (log.contains (std::string ("Can't serialize app state. 'objectToString' failed on: ")
                               + GetParam().failedOn + "."));
    EXPECT_EQ (user().getChildFile ("old.lua").loadFileAsString(), "old content");
    EXPECT_TRUE (messages.empty());

    // The same values under a new name must not leave an empty or partial file behind.
    EXPECT_FALSE (save ("new.lua", "false", GetParam().state, GetParam().metadata).ok);
    EXPECT_FALSE (user().getChildFile ("new.lua").exists());
}

// Functions and coroutines can't be written as text, whether they are a field, a list element or
// the whole value. In the last case both parts fail and share one message, metadata first, so the
// first failure doesn't end the check.
INSTANTIATE_TEST_SUITE_P (Values, SnapshotConversionFailures,
                          ::testing::Values (ConversionCase { "{ f = print }", "{}", "snapshot data" },
                                             ConversionCase { "{}", "{ print }", "metadata" },
                                             ConversionCase { "print", "coroutine.create (print)",
                                                              "metadata, snapshot data" }));

TEST_F (SnapshotAddonTest, ASaveOutsideTheUserDirectoryIsRefusedAndCreatesNothing)
{
    // Both paths end one level above the user folder. The second would pass through sub, and the
    // check below shows that a refusal doesn't create that folder on the way. overwrite is true
    // and doesn't lift the refusal.
    for (const auto* path : { "../outside.lua", "sub/../../outside.lua" })
    {
        const auto result = save (path, "true", "{}");
        EXPECT_FALSE (result.ok) << path;
        EXPECT_EQ (result.message, "File invalid: outside user documents directory.") << path;
    }
    EXPECT_FALSE ((temp / "outside.lua").exists());
    EXPECT_FALSE (user().getChildFile ("sub").exists());
    EXPECT_TRUE (messages.empty());
}

TEST_F (SnapshotAddonTest, WithoutAUserDirectoryNothingIsSaved)
{
    // The fixture's runtime is replaced by one with an empty user directory.
    makeRuntime (juce::File());
    const auto result = save ("s.lua", "true", "{}");
    EXPECT_FALSE (result.ok);
    EXPECT_EQ (result.message, "Can't obtain save location.");
}

// ok and loaderFailure are separate, because a loader may decline without having failed: returning
// false gives neither a restore nor a logged failure.
struct LoaderCase
{
    const char* name;
    const char* loader;
    bool ok;
    bool loaderFailure; // whether the loader's failure is logged
};

void PrintTo (const LoaderCase& c, std::ostream* out)
{
    *out << c.name;
}

class SnapshotLoaders : public SnapshotAddonTest, public ::testing::WithParamInterface<LoaderCase>
{
};

TEST_P (SnapshotLoaders, OnlyALoaderThatAnswersTrueRestoresAndOnlyANonBooleanAnswerIsALoaderFailure)
{
    ASSERT_TRUE (save ("s.lua", "true", "{ n = 1 }").ok);
    // Texts logged by the save are dropped, so the check below sees just those of the load.
    log.clear();
    const auto result = load ("s.lua", GetParam().loader);
    EXPECT_EQ (result.ok, GetParam().ok);
    EXPECT_EQ (result.message, GetParam().ok ? "" : "Applying snapshot failed.");
    EXPECT_EQ (log.contains (loaderFailed), GetParam().loaderFailure) << testing::PrintToString (log.texts());
}

// Only the boolean true restores. No value, nil and false are a quiet no, while 1 and 'true' are
// logged as loader failures although Lua counts them as true. An error raised in the loader and a
// loader that is no function end the same way.
INSTANTIATE_TEST_SUITE_P (Loaders, SnapshotLoaders,
                          ::testing::Values (LoaderCase { "True", "function () return true end", true, false },
                                             LoaderCase { "Nothing", "function () end", false, false },
                                             LoaderCase { "Nil", "function () return nil end", false, false },
                                             LoaderCase { "False", "function () return false end", false, false },
                                             LoaderCase { "Number", "function () return 1 end", false, true },
                                             LoaderCase { "Text", "function () return 'true' end", false, true },
                                             LoaderCase { "Error", "function () error ('broken loader') end", false,
                                                          true },
                                             LoaderCase { "NotAFunction", "42", false, true }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (SnapshotAddonTest, WithoutALoaderTheScriptsOnApplyIsCalledAndWithoutOneNothingIsRestored)
{
    ASSERT_TRUE (save ("s.lua", "true", "{ n = 7 }").ok);
    // A nil loader falls back to app.snapshot.apply, which looks for the script's onApply. Without
    // one the load fails and the log names onApply, but this doesn't count as a failure of the
    // loader.
    const auto unhandled = load ("s.lua", "nil");
    EXPECT_FALSE (unhandled.ok);
    EXPECT_TRUE (log.contains ("app.snapshot.onApply"));
    EXPECT_FALSE (log.contains (loaderFailed));

    eval ("app.snapshot.onApply = function (state, metadata, info, path) applied = state.n .. path return true end");
    EXPECT_TRUE (load ("s.lua", "nil").ok);
    // This is state.n, 7, joined to the path as it was passed to load, s.lua.
    EXPECT_EQ (text ("applied"), "7s.lua");

    // Replacing apply itself takes precedence: onApply is still set, but its result "7s.lua" no
    // longer appears. This call leaves the loader argument out, which works like passing nil.
    eval ("app.snapshot.apply = function (state) applied = 'own ' .. state.n return true end");
    EXPECT_TRUE (outcome ("require ('tolvin.media.snapshot').load ('s.lua')").ok);
    EXPECT_EQ (text ("applied"), "own 7");
}

// content is the complete text of the file, and logged is a message that must be found in the log.
// The message returned to the script is the same for all cases, so only the log tells them apart.
struct RestoreCase
{
    const char* name;
    const char* content;
    const char* logged;
};

void PrintTo (const RestoreCase& c, std::ostream* out)
{
    *out << c.name;
}

class SnapshotRestoreFailures : public SnapshotAddonTest, public ::testing::WithParamInterface<RestoreCase>
{
};

TEST_P (SnapshotRestoreFailures, ABrokenSnapshotIsReportedAndItsLoaderNeverCalled)
{
    writeUserFile ("broken.lua", juce::CharPointer_UTF8 (GetParam().content));
    const auto result = load ("broken.lua");
    EXPECT_FALSE (result.ok);
    EXPECT_EQ (result.message, "Applying snapshot failed.");
    EXPECT_TRUE (log.contains (GetParam().logged)) << testing::PrintToString (log.texts());
    // got is set by the default loader, so nil shows that it never ran. It also covers the case
    // whose metadata is a function call setting got to 1: the text must be read as data, not
    // executed.
    EXPECT_TRUE (eval ("return got == nil").as<bool>());
}

// A complete text is a header line followed by metadata, project info and script state, each after
// its own marker. Project info made of blanks counts as missing. The numbers 1 and 2 are valid Lua
// values but not tables, so both parts are named in one message. A bundle identifier that is a
// number is treated as if there were none.
INSTANTIATE_TEST_SUITE_P (
    Texts, SnapshotRestoreFailures,
    ::testing::Values (
        RestoreCase { "NoHeader",
                      "--** Metadata: **--\n{}\n,--** Project info: **--\n{}\n,--** Script state: **--\n{}\n",
                      "Can't restore snapshot. Missing project info in serialized data." },
        RestoreCase { "NoHeaderLogsTheHeaderFirst", "{}", "Tolvin state format not recognised: missing header tag." },
        RestoreCase { "EmptyProjectInfo",
                      "--** Tolvin \n--** Metadata: **--\n{}\n,--** Project info: **--\n \n"
                      ",--** Script state: **--\n{}\n",
                      "Can't restore snapshot. Missing project info in serialized data." },
        RestoreCase { "NoScriptState", "--** Tolvin \n--** Metadata: **--\n{}\n,--** Project info: **--\n{}\n",
                      "Can't restore snapshot. Snapshot has wrong format." },
        RestoreCase { "CodeInTheMetadata",
                      "--** Tolvin \n--** Metadata: **--\n(function () got = 1 end) ()\n,--** Project info: **--\n"
                      "{ bundleIdentifier = 'b' }\n,--** Script state: **--\n{}\n",
                      "Can't restore snapshot. 'stringToObject' failed on: metadata." },
        RestoreCase {
            "NumbersAreNoTables",
            "--** Tolvin \n--** Metadata: **--\n{}\n,--** Project info: **--\n1\n,--** Script state: **--\n2\n",
            "Can't restore snapshot. 'stringToObject' failed on: project info, snapshot data." },
        RestoreCase {
            "NoMetadataMarker",
            "--** Tolvin \n,--** Project info: **--\n{ bundleIdentifier = 'b' }\n,--** Script state: **--\n{}",
            "Can't restore snapshot. 'stringToObject' failed on: metadata." },
        RestoreCase { "NoBundleIdentifier",
                      "--** Tolvin \n--** Metadata: **--\n{}\n,--** Project info: **--\n{ bundleIdentifier = 1 }\n"
                      ",--** Script state: **--\n{}\n",
                      "Can't restore snapshot. Missing bundle identifier in snapshot." }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (SnapshotAddonTest, AnotherHeaderVersionAndAnotherBundleIdentifierStillLoad)
{
    // Neither the 99 in the header nor the foreign identifier stops the load; what counts is that
    // both are present. The extra blank lines before the markers do no harm either.
    writeUserFile ("other.lua", "--** Tolvin 99 **--\n--** Metadata: **--\n{}\n\n,--** Project info: **--\n"
                                "{ bundleIdentifier = 'some.other.product' }\n\n,--** Script state: **--\n{ n = 5 }\n");
    ASSERT_TRUE (load ("other.lua").ok);
    EXPECT_EQ (eval ("return got.state.n").as<int>(), 5);
}

TEST_F (SnapshotAddonTest, ALoadNeedsAPathThatTheResourceFinderKnows)
{
    const auto empty = load ("");
    EXPECT_FALSE (empty.ok);
    EXPECT_EQ (empty.message, "Path is an empty string.");
    // A missing path argument is treated like an empty one.
    EXPECT_EQ (outcome ("require ('tolvin.media.snapshot').load ()").message, "Path is an empty string.");

    // The message carries the path as the script wrote it, not a full path.
    const auto missing = load ("missing.lua");
    EXPECT_FALSE (missing.ok);
    EXPECT_EQ (missing.message, "Couldn't load file: missing.lua");
    EXPECT_TRUE (log.contains ("Couldn't load file: missing.lua"));
}

TEST_F (SnapshotAddonTest, TheFunctionsAreThereAgainAfterAReset)
{
    // After the reset a main script is loaded again, and save and load must then work without any
    // further setup by the test.
    runtime->resetState();
    // getNumBytesAsUTF8 doesn't count the terminating zero, so the block holds exactly the
    // script's text.
    const auto script = juce::String ("app.view = require ('tolvin.ui').Frame {}");
    ASSERT_TRUE (
        runtime->loadScript (juce::MemoryBlock (script.toRawUTF8(), script.getNumBytesAsUTF8()), "main").isValid());
    ASSERT_TRUE (save ("again.lua", "true", "{ n = 4 }").ok);
    ASSERT_TRUE (load ("again.lua").ok);
    EXPECT_EQ (eval ("return got.state.n").as<int>(), 4);
}
} // namespace
