/*
 * Tests how the manifest of a product's artifacts is read, written and reconciled with the content
 * folder, largely as tables of cases that share one test body. Such a case puts JSON into the
 * manifest file, and where needed files with fixed dates into the content folder, drives an
 * ArtifactManifest and compares its entries as text lines. Reading the file again through a fresh
 * object separates what was saved from what is only held in memory. Later tests judge entries
 * built by hand, and the last ones let two objects work on one manifest file.
 */
#include "app/artifact_manifest.h"

#include "foundation/sha256_hex.h"
#include "tests/app/preferences_fixture.h"
#include "tests/support/case_name.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace tolvin
{
namespace
{
    using tolvin::test::PrintTo;

    using Lines = std::vector<std::string>;
    using Status = ArtifactManifest::Status;
    using Entry = ArtifactManifest::Entry;
    using Files = ArtifactManifest::Files;

    // Hashes the characters without a terminating zero. In the expected lines the digest of "abc"
    // shows as ba7816bf.
    Sha256Digest digestOf (const std::string& bytes)
    {
        return *sha256 (bytes.data(), bytes.size());
    }

    /** The first eight hexadecimal digits of a digest, enough to tell the test's apart. */
    std::string shortHex (const std::optional<Sha256Digest>& digest)
    {
        // Eight digits are the first four bytes of the digest. An absent hash prints as "none", so
        // it cannot be mistaken for a digest in a comparison.
        return digest ? toHexText (*digest).substring (0, 8).toStdString() : "none";
    }

    /** Entries as "PATH STATUS SIZE DATE HASH" lines, in key order. */
    Lines describe (const Files& files)
    {
        Lines lines;
        // The lines follow the map's order and not that of the JSON, with upper case before lower
        // case: "Extra/b.wav" comes before "a.wav". Expected lists have to be written in that
        // order.
        for (const auto& [key, entry] : files)
        {
            // The printed line shows only the path inside the entry, so a key that disagrees with
            // it would go unnoticed without this check.
            EXPECT_EQ (key, entry.relativePath);
            lines.push_back (entry.relativePath.toStdString() + " " + toString (entry.status) + " "
                             + std::to_string (entry.size) + " " + std::to_string (entry.modificationDate) + " "
                             + shortHex (entry.hash));
        }
        return lines;
    }

    /** "ab" 32 times: the hash of every stored entry unless a case says otherwise. */
    const std::string storedHex = juce::String::repeatedString ("ab", 32).toStdString();

    /** The folders of one product, "Synth" of "Maker", with its content folder
        and manifest file, and the "cloud" log recorded beside the "general" one. */
    class ManifestFolders : public test::PreferencesFolders
    {
    protected:
        /** Writes a file below the content folder with its modification time in milliseconds. */
        juce::File place (const std::string& relative, const std::string& bytes, std::int64_t date) const
        {
            const auto file = content.getChildFile (relative);
            EXPECT_TRUE (file.getParentDirectory().createDirectory().wasOk());
            EXPECT_TRUE (file.replaceWithText (bytes));
            // The date comes last because writing the text gives the file the current time.
            setDate (file, date);
            return file;
        }

        static void setDate (const juce::File& file, std::int64_t date)
        {
            using namespace std::chrono;
            // The file clock may count from another epoch than Unix time, so the milliseconds are
            // made a system time first and then converted. Without the conversion the file could
            // end up with quite another date than the one a case expects.
            std::filesystem::last_write_time (file.getFullPathName().toStdString(),
                                              file_clock::from_sys (sys_time<milliseconds> (milliseconds (date))));
        }

        /** A fresh object's entries: what the file holds. */
        Lines inFile() const { return describe (ArtifactManifest (product).getFiles()); }

        // Has to stay above the two paths, which are initialised from it: members are built in the
        // order of their declaration, so below them it would be used before it is constructed.
        const ProductPreferences product = ProductPreferences::open ("Synth", "Maker", "com.maker.synth");
        const juce::File content = product.getContentDirectory();
        const juce::File manifestFile = product.getArtifactsManifestFile();
        // The warnings about recomputed hashes arrive here and not in takeLog(), which is why the
        // refresh cases state them in a field of their own.
        test::LogCapture cloudLog { getCloudLogger() };
    };

    // The bundle identifier names the manifest file, while maker and product name the content
    // folder. The two lie in separate trees, so removing the content folder does not take the
    // manifest with it.
    TEST_F (ManifestFolders, LiesInTheMachineWideArtifactsFolder)
    {
        EXPECT_EQ (manifestFile, temp / "common/Tolvin/artifacts/com.maker.synth.json");
        EXPECT_EQ (content, temp / "documents/Maker/Synth");
    }

    // ---- reading the file ---------------------------------------------------------

    struct ReadCase
    {
        std::string what;
        std::string file;
        Lines entries;
        // Lines expected in the general log, in order. A case that leaves this out demands that
        // reading logs nothing there.
        Lines log = {};
        // Set where the text is valid JSON of the wrong shape. Text that is no JSON at all, an
        // empty file and entries dropped for their path leave the file where it is.
        bool deleted = false;
    };

    // Runs each case with the product folders of the fixture, so a manifest file written by one
    // case is not what another case reads.
    class ManifestRead : public ManifestFolders, public ::testing::WithParamInterface<ReadCase>
    {
    };

    TEST_P (ManifestRead, TakesEntriesAndDeletesAMalformedFile)
    {
        const auto& c = GetParam();
        write (manifestFile, c.file);

        // The constructor already reads the file, so the entries, the log and the fate of the file
        // can be checked without a further call.
        const ArtifactManifest manifest (product);

        EXPECT_EQ (describe (manifest.getFiles()), c.entries);
        EXPECT_EQ (takeLog(), c.log);
        EXPECT_EQ (manifestFile.existsAsFile(), ! c.deleted);
    }

    /** An entry object with the given members after "relativePath". */
    std::string entry (const std::string& path, const std::string& members)
    {
        // Joins raw JSON without escaping anything, so a path has to arrive escaped: the literal
        // "a\\\\b" becomes a\\b in the JSON and names a\b. The members must not be empty, as a
        // comma is always put before them.
        return R"({"relativePath":")" + path + R"(",)" + members + "}";
    }

    // Size and date fit a file placed as "abc" at 1000, but the hash is not that of "abc". In the
    // refresh cases abababab therefore means that the recorded hash was kept, and ba7816bf that
    // the file was really hashed.
    const std::string plain = R"("size":3,"modificationDate":1000,"hash":")" + storedHex + R"(")";

    // A fault ends the reading but keeps the entries before it: of a.wav, b.wav without a size and
    // c.wav only a.wav remains. A bad path drops just its own entry. Among the older flags
    // isCompletedInstaller beats isPartialFile, and either beats the status; a flag that is false
    // counts as absent, so plain.wav stays missing. Status names are case-sensitive, so "Missing"
    // falls back to content, while hash digits may be upper case. The ISO text
    // 2024-01-02T03:04:05.678Z becomes 1704164645678 milliseconds.
    INSTANTIATE_TEST_SUITE_P (
        Cases, ManifestRead,
        ::testing::Values (
            ReadCase { "members keyed by anything",
                       R"({"files":{"x":)" + entry ("a.wav", plain + R"(,"status":"content")") + "}}",
                       { "a.wav content 3 1000 abababab" } },
            ReadCase { "array elements",
                       R"({"files":[)" + entry ("a.wav", plain) + "," + entry ("b/c.wav", plain) + "]}",
                       { "a.wav content 3 1000 abababab", "b/c.wav content 3 1000 abababab" } },
            ReadCase { "every status by its name",
                       R"({"files":[)" + entry ("0", plain + R"(,"status":"unwanted")") + ","
                           + entry ("1", plain + R"(,"status":"missing")") + ","
                           + entry ("2", plain + R"(,"status":"failedInstaller")") + ","
                           + entry ("3", plain + R"(,"status":"completedInstaller")") + ","
                           + entry ("4", plain + R"(,"status":"downloadFragment")") + ","
                           + entry ("5", plain + R"(,"status":"downloadTarget")") + ","
                           + entry ("6", plain + R"(,"status":"Missing")") + "]}",
                       { "0 unwanted 3 1000 abababab", "1 missing 3 1000 abababab", "2 failedInstaller 3 1000 abababab",
                         "3 completedInstaller 3 1000 abababab", "4 downloadFragment 3 1000 abababab",
                         "5 downloadTarget 3 1000 abababab", "6 content 3 1000 abababab" } },
            ReadCase {
                "the older flags win over the status",
                R"({"files":[)"
                    + entry ("setup",
                             plain + R"(,"isCompletedInstaller":true,"isPartialFile":true,"status":"failedInstaller")")
                    + ","
                    + entry ("part.wav",
                             plain + R"(,"isCompletedInstaller":false,"isPartialFile":true,"status":"content")")
                    + "," + entry ("plain.wav", plain + R"(,"isPartialFile":false,"status":"missing")") + "]}",
                { "part.wav downloadTarget 3 1000 abababab", "plain.wav missing 3 1000 abababab",
                  "setup completedInstaller 3 1000 abababab" } },
            ReadCase { "an older date as ISO 8601 text",
                       R"({"files":[)" + entry ("a.wav", R"("size":3,"modificationDate":"2024-01-02T03:04:05.678Z")")
                           + "]}",
                       { "a.wav content 3 1704164645678 none" } },
            ReadCase { "a hash that is not a whole digest is none",
                       R"({"files":[)" + entry ("short", R"("size":1,"modificationDate":1,"hash":"abab")") + ","
                           + entry ("long", R"("size":1,"modificationDate":1,"hash":")" + storedHex + R"(ab")") + ","
                           + entry ("letters", R"("size":1,"modificationDate":1,"hash":")"
                                                   + juce::String::repeatedString ("zz", 32).toStdString() + R"(")")
                           + ","
                           + entry ("upper", R"("size":1,"modificationDate":1,"hash":")"
                                                 + juce::String::repeatedString ("AB", 32).toStdString() + R"(")")
                           + "]}",
                       { "letters content 1 1 none", "long content 1 1 none", "short content 1 1 none",
                         "upper content 1 1 abababab" } },
            ReadCase { "the first of two entries with one path wins",
                       R"({"files":[)" + entry ("a.wav", R"("size":1,"modificationDate":1)") + ","
                           + entry ("a.wav", R"("size":2,"modificationDate":2)") + "]}",
                       { "a.wav content 1 1 none" } },
            ReadCase { "paths that are not plain are dropped",
                       R"({"files":[)" + entry ("../../etc/passwd", plain) + "," + entry ("/etc/passwd", plain) + ","
                           + entry ("a\\\\b", plain) + "," + entry ("", plain) + "," + entry ("ok.wav", plain) + "]}",
                       { "ok.wav content 3 1000 abababab" },
                       { R"(warning: Artifacts: dropped an entry with an unsafe path: "../../etc/passwd")",
                         R"(warning: Artifacts: dropped an entry with an unsafe path: "/etc/passwd")",
                         R"(warning: Artifacts: dropped an entry with an unsafe path: "a\\b")",
                         R"(warning: Artifacts: dropped an entry with an unsafe path: "")" } },
            ReadCase { "not JSON reads as empty, quietly", R"({"files":)", {}, {} },
            ReadCase { "an empty file reads as empty, quietly", "", {}, {} },
            ReadCase { "no files",
                       R"({"file":[]})",
                       {},
                       { "error: Artifacts: database read error: [json.exception.out_of_range.403] key 'files' not "
                         "found" },
                       true },
            ReadCase { "a root that is not an object",
                       "[]",
                       {},
                       { "error: Artifacts: database read error: [json.exception.type_error.304] cannot use at() "
                         "with array" },
                       true },
            ReadCase { "files that are neither object nor array",
                       R"({"files":7})",
                       {},
                       { "error: Artifacts: database read error: [json.exception.type_error.302] type must be an "
                         "object or an array, but is number" },
                       true },
            ReadCase { "an entry without size keeps those before it",
                       R"({"files":[)" + entry ("a.wav", plain) + "," + entry ("b.wav", R"("modificationDate":1)") + ","
                           + entry ("c.wav", plain) + "]}",
                       { "a.wav content 3 1000 abababab" },
                       { "error: Artifacts: database read error: [json.exception.out_of_range.403] key 'size' not "
                         "found" },
                       true },
            ReadCase { "a negative size",
                       R"({"files":[)" + entry ("a.wav", R"("size":-1,"modificationDate":1)") + "]}",
                       {},
                       { "error: Artifacts: database read error: [json.exception.type_error.302] type must be an "
                         "unsigned integer, but is number" },
                       true },
            ReadCase { "a date that is neither number nor text",
                       R"({"files":[)" + entry ("a.wav", R"("size":1,"modificationDate":1.5)") + "]}",
                       {},
                       { "error: Artifacts: database read error: [json.exception.type_error.302] type must be an "
                         "integer or a string, but is number" },
                       true },
            ReadCase { "a hash that is not text",
                       R"({"files":[)" + entry ("a.wav", R"("size":1,"modificationDate":1,"hash":5)") + "]}",
                       {},
                       { "error: Artifacts: database read error: [json.exception.type_error.302] type must be "
                         "string, but is number" },
                       true },
            ReadCase { "an entry that is not an object",
                       R"({"files":[3]})",
                       {},
                       { "error: Artifacts: database read error: [json.exception.type_error.304] cannot use at() "
                         "with number" },
                       true }),
        test::NameFromWhat());

    // The second entry has no size, so reading stops there and deletes the file. The first entry
    // then lives only in memory, and since a save writes the whole map, the next record brings it
    // back to disk.
    TEST_F (ManifestFolders, EntriesReadBeforeAFaultAreWrittenBackByTheNextSave)
    {
        write (manifestFile, R"({"files":[)" + entry ("a.wav", plain) + R"(,{"relativePath":"b.wav"}]})");
        ArtifactManifest manifest (product);
        // Asserted rather than expected, because the final check proves something only if the file
        // was gone and the save made it anew.
        ASSERT_FALSE (manifestFile.exists());

        manifest.recordFailedInstaller ("setup", std::nullopt);

        EXPECT_EQ (inFile(), (Lines { "a.wav content 3 1000 abababab", "setup failedInstaller 0 0 none" }));
    }

    // ---- writing the file ---------------------------------------------------------

    TEST_F (ManifestFolders, IsWrittenCompactlyWithSortedKeysAndDatesInMilliseconds)
    {
        // The 123 at the end shows that a date keeps its milliseconds on the way from the file
        // system into the JSON and is not cut to whole seconds.
        const auto file = place ("Samples/a.wav", "abc", 1'700'000'000'123);
        ArtifactManifest manifest (product);

        manifest.recordContentFile (file, digestOf ("abc"));
        manifest.recordFailedInstaller ("setup.run", std::nullopt);

        // Compared as exact text, so a change of key order, spacing or number format fails here.
        // An entry without a digest has no "hash" member at all, rather than a null one.
        EXPECT_EQ (
            read (manifestFile),
            R"({"files":{"Samples/a.wav":{"hash":")" + toHexText (digestOf ("abc")).toStdString()
                + R"(","modificationDate":1700000000123,"relativePath":"Samples/a.wav","size":3,"status":"content"},)"
                  R"("setup.run":{"modificationDate":0,"relativePath":"setup.run","size":0,"status":"failedInstaller"}}})");
        // Closes the circle: what was written is read back as equal entries, the absent hash
        // included.
        EXPECT_EQ (ArtifactManifest (product).getFiles(), manifest.getFiles());
    }

    struct RecordCase
    {
        std::string what;
        // A function, because the content folder belongs to the fixture and is not known where the
        // table is written. It may make several calls when a case depends on their order.
        std::function<void (ArtifactManifest&, const juce::File& content)> record;
        Lines entries;
        Lines log = {};
    };

    class ManifestRecord : public ManifestFolders, public ::testing::WithParamInterface<RecordCase>
    {
    };

    // Over a manifest that holds "old.wav", and a content folder with
    // "a.wav" ("abc", as recorded) and the folder "folder".
    TEST_P (ManifestRecord, ReplacesTheEntryAndSavesTheWholeMap)
    {
        const auto& c = GetParam();
        // Both files are recorded as content, but only a.wav is placed on disk. Recording one path
        // does not look at the others, so old.wav stays content unless a case calls refresh.
        write (manifestFile, R"({"files":[)" + entry ("old.wav", plain) + "," + entry ("a.wav", plain) + "]}");
        place ("a.wav", "abc", 1000);
        // Gives the case that records a folder a path that exists without being a file; it has to
        // be treated like a missing file.
        ASSERT_TRUE (content.getChildFile ("folder").createDirectory().wasOk());
        ArtifactManifest manifest (product);

        c.record (manifest, content);

        EXPECT_EQ (describe (manifest.getFiles()), c.entries);
        // The same expectation as for the memory: after the calls of a case the file and the
        // object must agree, also where the path was refused and the two stored entries simply
        // remain.
        EXPECT_EQ (inFile(), c.entries);
        // Taken after the file was read again, so a complaint about the saved JSON would show up
        // here as well.
        EXPECT_EQ (takeLog(), c.log);
    }

    // Differs from the abababab of the stored entries, so ba7816bf in an expected line shows that
    // the digest handed to the call was taken over.
    const auto abcDigest = digestOf ("abc");

    // For a content file the size and date come from the disk and the hash from the caller: a.wav
    // gets 3, 1000 and ba7816bf. When no file is there the entry becomes missing with 0 and 0, yet
    // keeps the given hash. A download target stores the byte count of the call, here 40, with
    // date 0, and installers store 0 for both. The expected lists hold the whole map, so an entry
    // changed by accident fails the case too.
    INSTANTIATE_TEST_SUITE_P (
        Cases, ManifestRecord,
        ::testing::Values (
            RecordCase { "a content file",
                         [] (auto& m, auto& folder) { m.recordContentFile (folder.getChildFile ("a.wav"), abcDigest); },
                         { "a.wav content 3 1000 ba7816bf", "old.wav content 3 1000 abababab" } },
            RecordCase {
                "a content file that is not there is missing",
                [] (auto& m, auto& folder) { m.recordContentFile (folder.getChildFile ("b.wav"), abcDigest); },
                { "a.wav content 3 1000 abababab", "b.wav missing 0 0 ba7816bf", "old.wav content 3 1000 abababab" } },
            RecordCase {
                "a folder is missing",
                [] (auto& m, auto& folder) { m.recordContentFile (folder.getChildFile ("folder"), std::nullopt); },
                { "a.wav content 3 1000 abababab", "folder missing 0 0 none", "old.wav content 3 1000 abababab" } },
            RecordCase { "a download target with the bytes present",
                         [] (auto& m, auto& folder)
                         { m.recordDownloadTarget (folder.getChildFile ("big.wav"), abcDigest, 40); },
                         { "a.wav content 3 1000 abababab", "big.wav downloadTarget 40 0 ba7816bf",
                           "old.wav content 3 1000 abababab" } },
            RecordCase { "a failed installer under its path unchanged",
                         [] (auto& m, auto&) { m.recordFailedInstaller ("Installers/setup.run", abcDigest); },
                         { "Installers/setup.run failedInstaller 0 0 ba7816bf", "a.wav content 3 1000 abababab",
                           "old.wav content 3 1000 abababab" } },
            RecordCase { "a completed installer replacing a failed one",
                         [] (auto& m, auto&)
                         {
                             // Both calls use one path, so the second has to replace the entry as
                             // a whole. The digest given here must not survive: the expected line
                             // ends in "none".
                             m.recordFailedInstaller ("setup.run", abcDigest);
                             m.recordCompletedInstaller ("setup.run", std::nullopt);
                         },
                         { "a.wav content 3 1000 abababab", "old.wav content 3 1000 abababab",
                           "setup.run completedInstaller 0 0 none" } },
            RecordCase { "a removed file",
                         [] (auto& m, auto& folder) { m.removeFile (folder.getChildFile ("old.wav")); },
                         { "a.wav content 3 1000 abababab" } },
            RecordCase { "removing what is not recorded still saves",
                         [] (auto& m, auto& folder)
                         {
                             // Marks old.wav as missing in memory only, since nothing is hashed.
                             // The removal below finds no entry but saves all the same, and that
                             // save is what brings "missing" into the file.
                             m.refresh();
                             m.removeFile (folder.getChildFile ("nothing.wav"));
                         },
                         { "a.wav content 3 1000 abababab", "old.wav missing 3 1000 abababab" } },
            RecordCase { "a file outside the content folder is not recorded",
                         [] (auto& m, auto& folder)
                         {
                             // The sibling's path relative to the content folder is
                             // "../other.wav", which is refused just like the installer path given
                             // as text below. Each refusal logs a warning and leaves the map as it
                             // was.
                             m.recordContentFile (folder.getSiblingFile ("other.wav"), abcDigest);
                             m.recordFailedInstaller ("../setup.run", abcDigest);
                         },
                         { "a.wav content 3 1000 abababab", "old.wav content 3 1000 abababab" },
                         { R"(warning: Artifacts: not recording an unsafe path: "../other.wav")",
                           R"(warning: Artifacts: not recording an unsafe path: "../setup.run")" } }),
        test::NameFromWhat());

    // ---- reconciling with the content folder --------------------------------------

    struct OnDisk
    {
        std::string path, bytes;
        std::int64_t date;
    };

    struct RefreshCase
    {
        std::string what;
        // Goes between the brackets of a "files" array, so several entries are joined by commas.
        std::string stored; ///< the entries of the manifest file, as JSON elements
        std::vector<OnDisk> disk;
        // What refresh has to return, and with saved set also what the file has to hold
        // afterwards.
        Lines entries;
        Lines cloudLog = {};
        // Set in the cases where a hash is computed anew. Other findings, such as a missing file,
        // a new unwanted one or a changed size without a hash, stay in memory until something else
        // saves.
        bool saved = false;
    };

    class ManifestRefresh : public ManifestFolders, public ::testing::WithParamInterface<RefreshCase>
    {
    };

    TEST_P (ManifestRefresh, FollowsTheDiskAndHashesOnlyChangedFiles)
    {
        const auto& c = GetParam();
        // Kept as text because the cases without a save compare the file with it character for
        // character.
        const auto stored = R"({"files":[)" + c.stored + "]}";
        write (manifestFile, stored);
        for (const auto& file : c.disk)
            place (file.path, file.bytes, file.date);
        // Built after the files are placed, but it takes its entries from the JSON alone; the disk
        // comes in with refresh.
        ArtifactManifest manifest (product);

        const auto result = manifest.refresh();

        EXPECT_EQ (describe (result), c.entries);
        // The returned map and the one the object keeps have to be equal, so a caller may use
        // either.
        EXPECT_EQ (manifest.getFiles(), result);
        EXPECT_EQ (takeLines (cloudLog), c.cloudLog);
        if (c.saved)
        {
            EXPECT_EQ (inFile(), c.entries);
        }
        else
        {
            // Raw text is compared because describing the entries would hide a needless save: the
            // stored form is an array, while a save writes an object keyed by path, even when the
            // entries are the same.
            EXPECT_EQ (read (manifestFile), stored) << "not saved";
        }
    }

    // The true digest of "abc", for the interrupted download whose bytes turn out complete.
    // Hashing it again gives the recorded value, and still the status stays downloadTarget.
    const std::string abcHex = toHexText (digestOf ("abc")).toStdString();

    // Either a new size or a new date makes a file count as changed. With "abcd" at the old date
    // only the size differs, so the warning shows two equal dates, 1000 vs 1000. Without a
    // recorded hash, size and date are updated but nothing is hashed. New files are listed
    // unhashed, as fragments if they end in .tmp, and names that are hidden or contain a backslash
    // are skipped. When the file is gone only content turns to missing; a missing file that
    // returns with its old size and date keeps its hash.
    INSTANTIATE_TEST_SUITE_P (
        Cases, ManifestRefresh,
        ::testing::Values (
            RefreshCase { "an unchanged file keeps its recorded hash",
                          entry ("a.wav", plain),
                          { { "a.wav", "abc", 1000 } },
                          { "a.wav content 3 1000 abababab" } },
            RefreshCase { "a file with a new date is hashed again",
                          entry ("a.wav", plain),
                          { { "a.wav", "abc", 1001 } },
                          { "a.wav content 3 1001 ba7816bf" },
                          { "warning: Artifacts: recomputing hash for: a.wav (1001 vs 1000)" },
                          true },
            RefreshCase { "a file with a new size is hashed again",
                          entry ("a.wav", plain),
                          { { "a.wav", "abcd", 1000 } },
                          { "a.wav content 4 1000 88d4266f" },
                          { "warning: Artifacts: recomputing hash for: a.wav (1000 vs 1000)" },
                          true },
            RefreshCase { "a changed file recorded without a hash stays without",
                          entry ("a.wav", R"("size":3,"modificationDate":1000)"),
                          { { "a.wav", "abcd", 2000 } },
                          { "a.wav content 4 2000 none" } },
            RefreshCase { "files placed by hand are unwanted or fragments, hidden ones unseen",
                          entry ("a.wav", plain),
                          { { "a.wav", "abc", 1000 },
                            { "Extra/b.wav", "b", 7 },
                            { "c.wav.tmp", "c", 8 },
                            { ".hidden", "h", 9 },
                            { ".cache/d.wav", "d", 9 },
                            { "back\\slash.wav", "e", 9 } },
                          { "Extra/b.wav unwanted 1 7 none", "a.wav content 3 1000 abababab",
                            "c.wav.tmp downloadFragment 1 8 none" } },
            RefreshCase { "a recorded file deleted is missing, a missing one back is content",
                          entry ("gone.wav", plain) + "," + entry ("back.wav", plain + R"(,"status":"missing")"),
                          { { "back.wav", "abc", 1000 } },
                          { "back.wav content 3 1000 abababab", "gone.wav missing 3 1000 abababab" } },
            RefreshCase { "installers and interrupted downloads keep their statuses",
                          entry ("setup.run", plain + R"(,"status":"failedInstaller")") + ","
                              + entry ("done.run", plain + R"(,"status":"completedInstaller")") + ","
                              + entry ("big.wav", plain + R"(,"status":"downloadTarget")") + ","
                              + entry ("extra.wav", plain + R"(,"status":"unwanted")"),
                          {},
                          { "big.wav downloadTarget 3 1000 abababab", "done.run completedInstaller 3 1000 abababab",
                            "extra.wav unwanted 3 1000 abababab", "setup.run failedInstaller 3 1000 abababab" } },
            RefreshCase { "an interrupted download found in place keeps its status",
                          entry ("big.wav", R"("size":1,"modificationDate":0,"status":"downloadTarget","hash":")"
                                                + abcHex + R"(")"),
                          { { "big.wav", "abc", 1000 } },
                          { "big.wav downloadTarget 3 1000 ba7816bf" },
                          { "warning: Artifacts: recomputing hash for: big.wav (1000 vs 0)" },
                          true }),
        test::NameFromWhat());

    // Here refresh finds one file gone and one placed by hand, but hashes nothing and so saves
    // nothing. Recording an unrelated installer then writes the whole map, and both findings reach
    // the file with it.
    TEST_F (ManifestFolders, WhatARefreshFoundIsSavedByTheNextRecord)
    {
        write (manifestFile, R"({"files":[)" + entry ("gone.wav", plain) + "]}");
        place ("hand.wav", "h", 5);
        ArtifactManifest manifest (product);
        manifest.refresh();

        manifest.recordCompletedInstaller ("setup.run", std::nullopt);

        EXPECT_EQ (inFile(), (Lines { "gone.wav missing 3 1000 abababab", "hand.wav unwanted 1 5 none",
                                      "setup.run completedInstaller 0 0 none" }));
    }

    // ---- judging entries ----------------------------------------------------------

    Entry entryOf (const char* path, Status status, std::uint64_t size = 3)
    {
        // The values are path, date, size, hash and status. Date 0 and the default size 3 fit the
        // files that the next test places as "abc"; no hash is given, so only size and path can
        // tell entries apart from the disk.
        return { path, 0, size, std::nullopt, status };
    }

    Files filesOf (std::initializer_list<Entry> entries)
    {
        Files files;
        // With emplace the first of two entries with one path stays and the second is dropped
        // silently, so a case should name each path once.
        for (const auto& e : entries)
            files.emplace (e.relativePath, e);
        return files;
    }

    // Three matches are enough, however many other entries fail; with fewer, every entry that
    // counts has to match. Only content and missing entries count, and the disk decides about
    // both: 2.wav is recorded as missing but is there, so it is the third match in the first case.
    // With nothing to count the answer is true.
    TEST_F (ManifestFolders, LooksInstalledAfterThreeMatchesOrWhenEverythingMatches)
    {
        for (const auto* name : { "1.wav", "2.wav", "3.wav", "4.wav" })
            place (name, "abc", 0);
        // Two bytes against the three that entryOf records by default, so the file exists but its
        // size does not match.
        place ("short.wav", "ab", 0);

        struct Case
        {
            const char* what;
            Files files;
            bool looksInstalled;
        };
        // The last case resolves to the existing 1.wav of the right size, so it is the form of the
        // path that is refused, not an absent file. The empty path would name the content folder
        // itself.
        const Case cases[] = {
            { "three present, others missing",
              filesOf ({ entryOf ("1.wav", Status::content), entryOf ("2.wav", Status::missing),
                         entryOf ("3.wav", Status::content), entryOf ("x.wav", Status::content),
                         entryOf ("y.wav", Status::missing) }),
              true },
            { "two of three present",
              filesOf ({ entryOf ("1.wav", Status::content), entryOf ("2.wav", Status::content),
                         entryOf ("x.wav", Status::content) }),
              false },
            { "every one of two present",
              filesOf ({ entryOf ("1.wav", Status::content), entryOf ("2.wav", Status::content) }), true },
            { "a size that differs does not match",
              filesOf ({ entryOf ("1.wav", Status::content), entryOf ("short.wav", Status::content) }), false },
            { "the empty path does not match", filesOf ({ entryOf ("", Status::content, 0) }), false },
            { "only installers and targets are not content",
              filesOf ({ entryOf ("x.run", Status::failedInstaller), entryOf ("y.wav", Status::downloadTarget),
                         entryOf ("z.wav", Status::unwanted) }),
              true },
            { "nothing recorded", {}, true },
            { "a path leading out does not match", filesOf ({ entryOf ("../Synth/1.wav", Status::content) }), false },
        };
        // The text of the case is added to a failure, as all cases share one test and a bare true
        // or false would not tell which one failed.
        for (const auto& c : cases)
            EXPECT_EQ (ArtifactManifest::looksInstalled (c.files, content), c.looksInstalled) << c.what;
    }

    // Needs no fixture, since the answer depends only on the entry and the wanted paths. A
    // fragment is judged by its name without .tmp: a.wav.tmp is kept because a.wav is wanted,
    // whereas old.wav.tmp is obsolete. The same a.wav.tmp recorded as content is obsolete, as its
    // full path is not wanted. An unwanted file is not obsolete although the list does not name
    // it.
    TEST (ArtifactManifestObsolete, IsWhatTheReleaseNoLongerWants)
    {
        const std::set<juce::String> wanted { "a.wav", "b.run" };
        struct Case
        {
            Entry entry;
            bool obsolete;
        };
        const Case cases[] = {
            { entryOf ("a.wav", Status::content), false },
            { entryOf ("old.wav", Status::content), true },
            { entryOf ("old.wav", Status::missing), true },
            { entryOf ("old.run", Status::completedInstaller), true },
            { entryOf ("old.run", Status::failedInstaller), true },
            { entryOf ("old.wav", Status::downloadTarget), true },
            { entryOf ("old.wav", Status::unwanted), false },
            { entryOf ("a.wav.tmp", Status::downloadFragment), false },
            { entryOf ("old.wav.tmp", Status::downloadFragment), true },
            { entryOf ("a.wav.tmp", Status::content), true },
        };
        for (const auto& c : cases)
            EXPECT_EQ (ArtifactManifest::isObsolete (c.entry, wanted), c.obsolete)
                << c.entry.relativePath << " " << toString (c.entry.status);
    }

    // ---- two objects of one product ------------------------------------------------

    TEST_F (ManifestFolders, TwoHoldersKeepEachOthersRecords)
    {
        write (manifestFile, R"({"files":[)" + entry ("kept.wav", plain) + "," + entry ("gone.wav", plain) + "]}");
        place ("new.wav", "abc", 1000);
        ArtifactManifest library (product);
        // Both objects have now read the same two entries. From here each learns of the other's
        // changes only through the file.
        ArtifactManifest job (product);

        job.recordDownloadTarget (content.getChildFile ("big.wav"), abcDigest, 40);
        // Finds kept.wav and gone.wav missing, as neither was placed on disk. Nothing is hashed,
        // so this is not saved until the record in the next line, which must also keep the big.wav
        // that the job has saved meanwhile.
        library.refresh();
        library.recordContentFile (content.getChildFile ("new.wav"), abcDigest);
        library.removeFile (content.getChildFile ("gone.wav"));
        // The job started with gone.wav in its map and kept.wav as content. Its save must neither
        // bring the removed entry back nor undo the missing status that the library saved.
        job.recordFailedInstaller ("setup.run", abcDigest);

        const Lines expected { "big.wav downloadTarget 40 0 ba7816bf", "kept.wav missing 3 1000 abababab",
                               "new.wav content 3 1000 ba7816bf", "setup.run failedInstaller 0 0 ba7816bf" };
        EXPECT_EQ (inFile(), expected);
        // Checks the job's memory and not just the file. The library is left out, because it has
        // not saved since the job's last record.
        EXPECT_EQ (describe (job.getFiles()), expected) << "a save takes in what the other saved";
    }

    TEST_F (ManifestFolders, HoldersOnTwoThreadsLoseNoRecord)
    {
        constexpr int recordsEach = 40;
        const auto recordMany = [this] (const std::string& prefix)
        {
            // Each thread has an object of its own, so the test is about two objects that share a
            // manifest file and not about one object used from two threads.
            ArtifactManifest manifest (product);
            for (int index = 0; index < recordsEach; ++index)
                manifest.recordCompletedInstaller (prefix + std::to_string (index), std::nullopt);
        };
        // The prefixes keep the keys apart, b0 to b39 here and a0 to a39 on the test's own thread,
        // so no record can rightly replace another.
        std::thread other (recordMany, "b");
        recordMany ("a");
        // The file may be counted only when both writers are done, and a std::thread destroyed
        // without being joined would end the program.
        other.join();

        // Two times 40 records make 80 entries. A save that overwrote the file without taking in
        // the other thread's records would leave fewer.
        EXPECT_EQ (inFile().size(), 2u * recordsEach);
    }
} // namespace
} // namespace tolvin
