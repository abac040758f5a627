/*
 * Checks the global preferences file and the pair of files kept for each product, by writing texts
 * into temporary folders, running the preference classes on them, and comparing the files,
 * documents and log lines that result. Loading comes first, then what the documents mean, then
 * editing. An edit starts from a loaded ProductPreferences object, changes the documents of a
 * Modifier, and reaches the disk and the object through commit. The user file is written before
 * the common one, and several expectations rest on that order. Taking the log also empties it, so
 * each check sees only the lines since the last one.
 */
#include "app/preferences.h"

#include "foundation/named_lock.h"
#include "tests/app/preferences_fixture.h"
#include "tests/support/case_name.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

namespace tolvin
{
namespace
{
    using tolvin::test::PrintTo;

    using nlohmann::json;
    using Lines = std::vector<std::string>;
    using test::PreferencesFolders;

    // ---- the global file ----------------------------------------------------------

    struct GlobalCase
    {
        std::string what;
        std::optional<std::string> content; ///< "global.json" before, none for a missing file
        // The exact text expected on disk afterwards; a file that is merely read must keep its
        // bytes.
        std::string fileAfter;
        Lines log;
        std::string defaultFolder; ///< an absolute path, relative to the temporary folder, or "" for the empty path
    };

    // Joins the folder fixture with the parameter interface. TestWithParam would bring in a second
    // ::testing::Test base.
    class GlobalPreferencesFile : public PreferencesFolders, public ::testing::WithParamInterface<GlobalCase>
    {
    };

    TEST_P (GlobalPreferencesFile, IsReadRepairedOrKept)
    {
        const auto& c = GetParam();
        const auto file = temp / "local/Tolvin/global.json";
        if (c.content)
            write (file, *c.content);

        // Construction does all the work under test: it reads the file, and creates it when it is
        // missing.
        const GlobalPreferences preferences;

        EXPECT_EQ (preferences.file, file);
        EXPECT_EQ (read (file), c.fileAfter);
        EXPECT_EQ (takeLog(), c.log);
        EXPECT_TRUE (preferences.document.is_object());
        // The empty text is tested first because front() needs at least one character. "documents"
        // becomes a path below the temporary folder, "/srv/content" is taken as it stands, and ""
        // gives the empty file.
        const auto expected = c.defaultFolder.empty()          ? juce::File()
                              : c.defaultFolder.front() == '/' ? juce::File (c.defaultFolder)
                                                               : temp / c.defaultFolder;
        EXPECT_EQ (preferences.getDefaultContentDirectory(), expected);
    }

    // Only the start of the message is compared, since the rest is the JSON library's own
    // description of the error.
    const std::string parseErrorStart = "error: GlobalPreferences: couldn't load: [json.exception.parse_error.101]";

    // The file is written in just one case, the missing one. Valid JSON of an unsuitable kind
    // stays on disk, and only the value read from it falls back: "[1,2]" is kept while the
    // document in memory is an empty object. An empty folder text counts as a set value, so it
    // gives the empty path and not the default.
    INSTANTIATE_TEST_SUITE_P (Cases, GlobalPreferencesFile,
                              ::testing::Values (GlobalCase { "missing is created",
                                                              std::nullopt,
                                                              "{}",
                                                              { "info: GlobalPreferences: doesn't exist",
                                                                "info: GlobalPreferences: created a new file" },
                                                              "documents" },
                                                 GlobalCase { "an object is kept",
                                                              R"({"default_content_directory":"/srv/content","z":[1]})",
                                                              R"({"default_content_directory":"/srv/content","z":[1]})",
                                                              {},
                                                              "/srv/content" },
                                                 GlobalCase {
                                                     "an array is kept and reads as empty",
                                                     "[1,2]",
                                                     "[1,2]",
                                                     { "warning: GlobalPreferences: isn't an object, read as empty" },
                                                     "documents" },
                                                 GlobalCase { "a number as the default folder gives the default",
                                                              R"({"default_content_directory":5})",
                                                              R"({"default_content_directory":5})",
                                                              {},
                                                              "documents" },
                                                 GlobalCase { "an empty default folder gives the empty path",
                                                              R"({"default_content_directory":""})",
                                                              R"({"default_content_directory":""})",
                                                              {},
                                                              "" },
                                                 GlobalCase { "a relative default folder gives the default",
                                                              R"({"default_content_directory":"rel/x"})",
                                                              R"({"default_content_directory":"rel/x"})",
                                                              {},
                                                              "documents" }),
                              test::NameFromWhat());

    TEST_F (PreferencesFolders, AGlobalFileThatIsNotJsonIsReplacedByAnEmptyObject)
    {
        const auto file = temp / "local/Tolvin/global.json";
        // The text breaks off where a value should follow, so the parser fails. Unlike an array,
        // which is valid JSON, this content is not kept.
        write (file, "{\"default_content_directory\": ");

        const GlobalPreferences preferences;

        EXPECT_EQ (read (file), "{}");
        const auto log = takeLog();
        ASSERT_EQ (log.size(), 2u);
        EXPECT_EQ (log[0].substr (0, parseErrorStart.size()), parseErrorStart);
        EXPECT_EQ (log[1], "info: GlobalPreferences: created a new file");
        EXPECT_EQ (preferences.getDefaultContentDirectory(), temp / "documents");
    }

    TEST_F (PreferencesFolders, SavingWritesTheWholeDocumentCompactlyWithSortedKeys)
    {
        // The spaces and the order of "b" before "a" are there to be changed by saving, while the
        // unknown key itself must survive.
        write (temp / "local/Tolvin/global.json", R"({ "zz unknown": {"b": 1, "a": [true]} })");
        GlobalPreferences preferences;

        preferences.document["default_content_directory"] = (temp / "content").getFullPathName().toStdString();
        ASSERT_TRUE (preferences.save());

        EXPECT_EQ (read (preferences.file),
                   R"({"default_content_directory":")" + path ("content") + R"(","zz unknown":{"a":[true],"b":1}})");
        // A new object reads the file again, which shows that the saved text gives back the same
        // folder.
        EXPECT_EQ (GlobalPreferences().getDefaultContentDirectory(), temp / "content");
    }

    // Without a home there is no per-user folder: nothing may be written in its
    // place at the root of the file system.
    TEST_F (PreferencesFolders, WithoutAPerUserFolderNothingIsWritten)
    {
        // These hide the fixture's own settings until the end of the test. Both must go, as either
        // one could supply a per-user folder.
        test::ScopedEnvironmentVariable noHome ("HOME", "");
        test::ScopedEnvironmentVariable noLocal ("TOLVIN_LOCAL_APP_DATA_DIR", std::nullopt);

        GlobalPreferences global;
        // The empty file marks the missing folder. Joining a name to an empty path would otherwise
        // lead to places such as "/global.json", which are checked below.
        EXPECT_EQ (global.file, juce::File());
        EXPECT_FALSE (global.save());
        EXPECT_EQ (takeLog(), (Lines { "info: GlobalPreferences: doesn't exist",
                                       "error: GlobalPreferences: couldn't create new!" }));

        auto product = ProductPreferences::open ("Synth", "Maker", "app.maker.synth");
        ProductPreferences::Modifier modifier (product);
        modifier.setVersion ("1.0");
        EXPECT_FALSE (modifier.commit());
        EXPECT_EQ (product.getUserFile(), juce::File());
        // The common folder is still available here, so this file is absent only because the
        // failed user write ended the commit.
        EXPECT_FALSE (commonFile ("app.maker.synth").exists()) << "the common file waits for the user file";
        EXPECT_FALSE (juce::File ("/global.json").exists());
        EXPECT_FALSE (juce::File ("/apps").exists());
    }

    // ---- loading a product's files -----------------------------------------------

    struct LoadCase
    {
        std::string what;
        std::optional<std::string> commonContent, userContent;
        // Whether the object is made with open, which doesn't log missing files, or with the
        // constructor, which does.
        bool quiet;
        // What reload returns: true only when both files could be read as JSON.
        bool loaded;
        Lines log;
    };

    class ProductPreferencesLoad : public PreferencesFolders, public ::testing::WithParamInterface<LoadCase>
    {
    };

    TEST_P (ProductPreferencesLoad, LogsWhatItFoundAndLeavesTheFiles)
    {
        const auto& c = GetParam();
        if (c.commonContent)
            write (commonFile ("app.maker.synth"), *c.commonContent);
        if (c.userContent)
            write (userFile ("app.maker.synth"), *c.userContent);

        // Both ways load the files at once, so the log is taken here to separate it from the lines
        // of the reload below.
        auto preferences = c.quiet ? ProductPreferences::open ("Synth", "Maker", "app.maker.synth")
                                   : ProductPreferences ("Synth", "Maker", "app.maker.synth");
        const auto constructionLog = takeLog();

        EXPECT_EQ (preferences.reload (c.quiet), c.loaded);
        EXPECT_EQ (takeLog(), constructionLog) << "reload logs as construction did";
        EXPECT_EQ (constructionLog, c.log);
        EXPECT_TRUE (preferences.common.is_object());
        EXPECT_TRUE (preferences.user.is_object());
        // A product's files are only read by loading. A missing one stays missing and a broken one
        // keeps its text, whereas the global file is created or replaced.
        EXPECT_EQ (read (commonFile ("app.maker.synth")), c.commonContent.value_or ("(none)"));
        EXPECT_EQ (read (userFile ("app.maker.synth")), c.userContent.value_or ("(none)"));
    }

    // Quiet loading leaves out the "doesn't exist" lines but still logs a parse error. One missing
    // file is enough for false, even when the other loads. An array counts as loaded, with a
    // warning, because it is valid JSON, and its document is then an empty object.
    INSTANTIATE_TEST_SUITE_P (
        Cases, ProductPreferencesLoad,
        ::testing::Values (
            LoadCase { "never installed, constructed",
                       std::nullopt,
                       std::nullopt,
                       false,
                       false,
                       { "info: ProductPreferences (common): app.maker.synth doesn't exist",
                         "info: ProductPreferences (user): app.maker.synth doesn't exist" } },
            LoadCase { "never installed, opened", std::nullopt, std::nullopt, true, false, {} },
            LoadCase { "both objects", R"({"version":"1"})", R"({"installed_dummy":true})", false, true, {} },
            LoadCase { "user file missing, opened", R"({"version":"1"})", std::nullopt, true, false, {} },
            LoadCase { "common file not JSON, opened",
                       "version=1",
                       "{}",
                       true,
                       false,
                       { "error: ProductPreferences (common): app.maker.synth couldn't load: "
                         "[json.exception.parse_error.101] parse error at line 1, column 1: syntax error while "
                         "parsing value - invalid literal; last read: 'v'" } },
            LoadCase { "user file an array",
                       "{}",
                       "[]",
                       false,
                       true,
                       { "warning: ProductPreferences (user): app.maker.synth isn't an object, read as empty" } }),
        test::NameFromWhat());

    // ---- what the documents say --------------------------------------------------

    constexpr const char* defaultFolder = "(default)";

    struct FolderCase
    {
        std::string what;
        std::optional<json> value; ///< the key's value; none for a missing key
        std::string expected;      ///< an absolute path, "" for the empty path, or defaultFolder
        // Puts the key into an array as an element, so that it occurs in the document without
        // being a key.
        bool documentIsArray = false;
    };

    class ProductFolders : public PreferencesFolders, public ::testing::WithParamInterface<FolderCase>
    {
    protected:
        // Builds the same case for either document, so that one parameter tests both folders. The
        // key is left out entirely when the case has no value.
        json documentWith (const char* key) const
        {
            const auto& c = GetParam();
            if (c.documentIsArray)
                return json::array ({ key });
            auto document = json::object();
            if (c.value)
                document[key] = *c.value;
            return document;
        }

        // Turns the case's text into a file. The marker becomes the default below the given base:
        // "documents" gives "documents/Maker/Synth A" in the temporary folder.
        juce::File expected (const char* defaultBase) const
        {
            const auto& text = GetParam().expected;
            if (text == defaultFolder)
                return temp / (juce::String (defaultBase) + "/Maker/Synth A");
            return text.empty() ? juce::File() : juce::File (text);
        }
    };

    // The content folder reads "content_directory" of the common document, the
    // user folder "user_directory" of the user document, by one rule.
    TEST_P (ProductFolders, ContentAndUserFoldersReadTheirKeyOrGiveTheDefault)
    {
        auto preferences = ProductPreferences::open ("Synth A", "Maker", "app.maker.synth");
        // The documents are replaced in memory, without touching a file: the folders are worked
        // out from them at the time of the call.
        preferences.common = documentWith ("content_directory");
        preferences.user = documentWith ("user_directory");

        EXPECT_EQ (preferences.getContentDirectory(), expected ("documents"));
        EXPECT_EQ (preferences.getUserDirectory(), expected ("music"));
    }

    // Here nullptr makes a key whose value is JSON null, while std::nullopt leaves the key out;
    // both lead to the default. A relative path does too, and only the empty text gives the empty
    // path.
    INSTANTIATE_TEST_SUITE_P (
        Cases, ProductFolders,
        ::testing::Values (FolderCase { "key absent", std::nullopt, defaultFolder },
                           FolderCase { "a folder", "/srv/Synth", "/srv/Synth" },
                           FolderCase { "the empty text", "", "" }, FolderCase { "a number", 3, defaultFolder },
                           FolderCase { "null", nullptr, defaultFolder },
                           FolderCase { "a relative path", "Synth", defaultFolder },
                           FolderCase { "a document that is an array", std::nullopt, defaultFolder, true }),
        test::NameFromWhat());

    TEST_F (PreferencesFolders, FilesAndDefaultFoldersKeepOutsideNamesInsideTheirFolder)
    {
        const auto plain = ProductPreferences::open ("Synth", "Maker", "app.maker.synth");
        EXPECT_EQ (plain.getCommonFile(), temp / "common/Tolvin/apps/app.maker.synth.json");
        EXPECT_EQ (plain.getUserFile(), temp / "local/Tolvin/apps/app.maker.synth.json");
        EXPECT_EQ (plain.getArtifactsManifestFile(), temp / "common/Tolvin/artifacts/app.maker.synth.json");
        EXPECT_EQ (plain.getArtifactsFolder(), temp / "common/Tolvin/artifacts/app.maker.synth");

        // Each slash in a name becomes an underscore, which leaves one harmless component:
        // "../../global" turns into ".._.._global" and "a/b" into "a_b". The dots may stay, since
        // ".._.." is an ordinary name and no step upwards.
        const auto hostile = ProductPreferences::open ("../..", "a/b", "../../global");
        EXPECT_EQ (hostile.getUserFile(), temp / "local/Tolvin/apps/.._.._global.json");
        EXPECT_EQ (hostile.getArtifactsFolder(), temp / "common/Tolvin/artifacts/.._.._global");
        EXPECT_EQ (hostile.getContentDirectory(), temp / "documents/a_b/.._..");
        EXPECT_EQ (hostile.getUserDirectory(), temp / "music/a_b/.._..");
    }

    TEST_F (PreferencesFolders, InstalledMeansANonEmptyVersionText)
    {
        const struct
        {
            const char* what;
            json common;
            bool installed;
        } cases[] = {
            { "no version", json::object(), false },
            { "empty version", { { "version", "" } }, false },
            { "a version", { { "version", "0.0.1-beta" } }, true },
            { "a number", { { "version", 2 } }, false },
            { "null", { { "version", nullptr } }, false },
            { "a document that is an array", json::array ({ "version" }), false },
            { "a null document", json(), false },
        };
        auto preferences = ProductPreferences::open ("Synth", "Maker", "app.maker.synth");
        for (const auto& c : cases)
        {
            // Set directly, as a loaded document would always be an object, and the array and null
            // cases would never reach the check.
            preferences.common = c.common;
            EXPECT_EQ (preferences.isInstalled(), c.installed) << c.what;
        }
    }

    // ---- editing -------------------------------------------------------------------

    TEST_F (PreferencesFolders, SetTierWritesItsTextAndDropsTheOlderBetaFlag)
    {
        const struct
        {
            cloud::Tier tier;
            const char* text;
        } cases[] = {
            { cloud::Tier::unknown, "" },
            { cloud::Tier::internal, "internal" },
            { cloud::Tier::beta, "beta" },
            { cloud::Tier::stable, "stable" },
        };
        auto preferences = ProductPreferences::open ("Synth", "Maker", "app.maker.synth");
        for (const auto& c : cases)
        {
            // Each round starts again with the older flag, since the setter has to remove it for
            // every tier. The version stands for the keys it must leave alone.
            preferences.common = { { "beta", true }, { "version", "1" } };
            ProductPreferences::Modifier modifier (preferences);
            modifier.setTier (c.tier);
            // Compared without a commit: the setters change the Modifier's document at once. The
            // unknown tier still writes its key, with an empty text.
            EXPECT_EQ (modifier.common, (json { { "tier", c.text }, { "version", "1" } })) << c.text;
        }
    }

    TEST_F (PreferencesFolders, ACommitRewritesBothFilesWholeAndKeepsUnknownKeys)
    {
        // "beta" is here to be dropped by setTier, and "later key" to be carried through with its
        // nested value.
        write (commonFile ("app.maker.synth"), R"({"beta":false,"later key":{"n":[1,2]},"version":"1.0"})");
        write (userFile ("app.maker.synth"), R"({"user_directory":"/srv/user","zz":null})");
        ProductPreferences preferences ("Synth", "Maker", "app.maker.synth");

        ProductPreferences::Modifier modifier (preferences);
        modifier.setVersion ("2.0");
        modifier.setTier (cloud::Tier::stable);
        modifier.setContentDirectory (juce::File ("/srv/content"));
        ASSERT_TRUE (modifier.commit());

        // The new content folder and tier join the keys that were kept, in sorted order, and
        // "beta" is gone.
        EXPECT_EQ (read (commonFile ("app.maker.synth")),
                   R"({"content_directory":"/srv/content","later key":{"n":[1,2]},"tier":"stable","version":"2.0"})");
        EXPECT_EQ (read (userFile ("app.maker.synth")), R"({"user_directory":"/srv/user","zz":null})");
        // A commit also hands the new documents to the object it edits, so the caller needs no
        // reload.
        EXPECT_EQ (preferences.common, modifier.common);
        EXPECT_TRUE (preferences.isInstalled());
        // A second object reads them from disk, which shows that file and memory agree.
        EXPECT_TRUE (ProductPreferences::open ("Synth", "Maker", "app.maker.synth").common == preferences.common);
        EXPECT_TRUE (modifier.commit()) << "committing again finds nothing changed";
    }

    // With the lock held by another process, a commit that changes something
    // gives up and changes nothing; one that changes nothing returns true at
    // once, taking no lock and writing nothing.
    TEST_F (PreferencesFolders, ACommitWhileAnotherProcessHoldsTheLock)
    {
        const struct
        {
            const char* what;
            std::optional<std::string> commonBefore;
            bool committed;
            json commonAfter;
        } cases[] = {
            { "changing nothing", R"({ "version" : "1.0" })", true, { { "version", "1.0" } } },
            { "changing the version", std::nullopt, false, json::object() },
        };
        // A lock object of its own on the same file competes with the program's lock as another
        // process would, without starting one.
        NamedLock otherProcess ("other", [this] { return temp / "common/Tolvin/prefs.lock"; });
        for (const auto& c : cases)
        {
            // Removes what the previous round left, so the second case starts without a file.
            commonFile ("app.maker.synth").deleteFile();
            if (c.commonBefore)
                write (commonFile ("app.maker.synth"), *c.commonBefore);
            auto preferences = ProductPreferences::open ("Synth", "Maker", "app.maker.synth");
            ASSERT_TRUE (otherProcess.enter());

            ProductPreferences::Modifier modifier (preferences);
            // The same call is no change in the first case, where the version is "1.0" already,
            // and a change in the second, where the document is empty.
            modifier.setVersion ("1.0");
            EXPECT_EQ (modifier.commit(), c.committed) << c.what;

            otherProcess.exit();
            // After the refused commit the object still has its old documents, unlike after a
            // failed write, where it holds the new ones.
            EXPECT_EQ (preferences.common, c.commonAfter) << c.what;
            // The spaces in the first case's text would vanish in a save, so finding them shows
            // that the file was not rewritten.
            EXPECT_EQ (read (commonFile ("app.maker.synth")), c.commonBefore.value_or ("(none)")) << c.what;
            EXPECT_FALSE (userFile ("app.maker.synth").exists()) << c.what;
        }
    }

    // A folder where a file should be makes its write fail: the user file is
    // written first, and the common file only after it.
    TEST_F (PreferencesFolders, AFailedWriteStopsTheCommitButTheObjectHoldsTheNewDocuments)
    {
        const struct
        {
            const char* what;
            bool blockUserFile;
            std::string userAfter, commonAfter;
        } cases[] = {
            { "user write fails", true, "(folder)", "(none)" },
            { "common write fails", false, R"({"installed_dummy":true})", "(folder)" },
        };
        // Tells a folder from a missing file, which read alone would both report as "(none)".
        const auto fileText = [] (const juce::File& file) { return file.isDirectory() ? "(folder)" : read (file); };
        for (const auto& c : cases)
        {
            // Either path may be a file or a folder from the round before, and this removes both
            // kinds.
            userFile ("app.maker.synth").deleteRecursively();
            commonFile ("app.maker.synth").deleteRecursively();
            auto preferences = ProductPreferences::open ("Synth", "Maker", "app.maker.synth");
            const auto blocked = c.blockUserFile ? userFile ("app.maker.synth") : commonFile ("app.maker.synth");
            // Writing a file below the blocked path makes that path a folder, and one that isn't
            // empty. It happens after loading, so the object starts from two missing files and
            // both documents have changes to write.
            write (blocked.getChildFile ("occupied"), "x");

            ProductPreferences::Modifier modifier (preferences);
            modifier.setVersion ("2");
            modifier.user["installed_dummy"] = true;
            // With the user file blocked, the commit ends before the common file, which stays
            // "(none)". With the common file blocked, the user file has already been written and
            // keeps its new text: a failed commit doesn't take it back.
            EXPECT_FALSE (modifier.commit()) << c.what;

            // The object takes the new documents even though the commit returned false, so after a
            // failed write memory and disk can differ.
            EXPECT_EQ (preferences.common, modifier.common) << c.what;
            EXPECT_EQ (preferences.user, modifier.user) << c.what;
            EXPECT_EQ (fileText (userFile ("app.maker.synth")), c.userAfter) << c.what;
            EXPECT_EQ (fileText (commonFile ("app.maker.synth")), c.commonAfter) << c.what;
        }
    }

    // Nothing a caller can put in the documents makes a setter or a commit throw.
    TEST_F (PreferencesFolders, DocumentsOfAnyShapeNeverThrow)
    {
        auto preferences = ProductPreferences::open ("Synth", "Maker", "app.maker.synth");
        ProductPreferences::Modifier modifier (preferences);
        // An array has no keys, and the JSON library throws when one is used with a text key. The
        // setter has to put an object in its place first.
        modifier.common = json::array ({ 1, 2 });
        // The byte ff can't occur in UTF-8, and the JSON library's default way of writing text
        // throws on it.
        modifier.user = { { "name", "a\xff" } };

        EXPECT_NO_THROW (modifier.setTier (cloud::Tier::beta));
        // The inner check looks at the result and the outer one at exceptions, so a commit that
        // returned false without throwing would fail too.
        EXPECT_NO_THROW (EXPECT_TRUE (modifier.commit()));

        // The array's two numbers are gone; only the tier set afterwards is written.
        EXPECT_EQ (read (commonFile ("app.maker.synth")), R"({"tier":"beta"})");
        // The invalid byte is written as the replacement character U+FFFD, which is ef bf bd in
        // UTF-8, and the valid "a" before it is kept.
        EXPECT_EQ (read (userFile ("app.maker.synth")), "{\"name\":\"a\xef\xbf\xbd\"}");
    }

    // The check can only fail for a user the file system holds to its permissions.
    TEST_F (PreferencesFolders, AFolderWithoutWriteAccessIsLoggedOncePerFile)
    {
        if (::geteuid() == 0)
            GTEST_SKIP() << "root may write everywhere";

        write (commonFile ("app.maker.synth"), "{}");
        write (userFile ("app.maker.synth"), "{}");
        // The two files lose write access in different ways, the common one through its folder and
        // the user one by itself, and both must be noticed.
        ASSERT_TRUE (commonFile ("app.maker.synth").getParentDirectory().setReadOnly (true));
        ASSERT_TRUE (userFile ("app.maker.synth").setReadOnly (true));

        const ProductPreferences preferences ("Synth", "Maker", "app.maker.synth");

        // Gives the access back before the test ends, since files can't be removed from a folder
        // that is read-only. The user file may stay as it is, because removing a file needs write
        // access to its folder only.
        commonFile ("app.maker.synth").getParentDirectory().setReadOnly (false);
        EXPECT_EQ (takeLog(), (Lines { "error: ProductPreferences (common): no write access: app.maker.synth",
                                       "error: ProductPreferences (user): no write access: app.maker.synth" }));
    }
} // namespace
} // namespace tolvin
