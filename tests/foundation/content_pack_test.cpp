/*
 * These tests build content packs on disk and check what ContentPack opens, lists, reads and
 * refuses. A pack is an index, in JSON or CBOR, plus chunk files in which resources lie one after
 * another as meta files, each found by chunk number, offset and size. PackBuilder collects both
 * parts in memory, lets a test damage them and then writes them out, so changes must come before
 * write. Refusals show up as null results with a log message, and the tests check both, because
 * null alone wouldn't tell which check fired. Cases that could block on a FIFO or an endless
 * device run under a time limit.
 */
#include "foundation/content_pack.h"
#include "foundation/logging.h"
#include "foundation/meta_file_format.h"
#include "tests/support/fifo.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_folder.h"
#include "tests/support/time_limit.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <thread>

namespace
{
using nlohmann::json;
using tolvin::ContentPack;

// Wraps bytes in the meta file format and returns the whole encoded file. The kind is left to the
// writer unless a test needs a certain one, such as the compressed kind.
juce::MemoryBlock bytesAsMetaFile (const void* bytes, size_t size, const juce::String& fileName,
                                   std::uint16_t kind = tolvin::TolvinMetaFileFormat::automaticKind)
{
    juce::MemoryOutputStream out;
    // The false means that the stream reads the caller's bytes without copying them. They need to
    // live only until this function returns.
    juce::MemoryInputStream in (bytes, size, false);
    tolvin::TolvinMetaFileFormat::MetaFileInfo info;
    info.fileName = fileName;
    info.kind = kind;
    // An ASSERT can't be used here, as it returns without a value and so compiles only in void
    // functions.
    EXPECT_TRUE (tolvin::TolvinMetaFileFormat::writeFile (out, in, info));
    return out.getMemoryBlock();
}

// The byte count leaves out the terminating zero, so a resource reads back as exactly its text.
juce::MemoryBlock packAsMetaFile (const juce::String& content, const juce::String& fileName)
{
    return bytesAsMetaFile (content.toRawUTF8(), content.getNumBytesAsUTF8(), fileName);
}

/** Writes an index as a meta file whose stored name gives its format. */
void writeMetaIndex (const juce::File& indexFile, const std::string& bytes, const juce::String& storedName,
                     std::uint16_t kind = tolvin::TolvinMetaFileFormat::automaticKind)
{
    const auto meta = bytesAsMetaFile (bytes.data(), bytes.size(), storedName, kind);
    // A failed ASSERT in a helper leaves only the helper. The calling test goes on and then fails
    // at its own checks.
    ASSERT_TRUE (indexFile.replaceWithData (meta.getData(), meta.getSize()));
}

// Copies by range, so zero bytes inside CBOR data are kept.
std::string asString (const std::vector<std::uint8_t>& bytes)
{
    return std::string (bytes.begin(), bytes.end());
}

/** Writes a pack into a folder: chunk files of meta files and an index. */
class PackBuilder
{
public:
    explicit PackBuilder (const juce::File& f) : folder (f) {}

    /** Appends a resource to the chunk; returns its entry in the index. */
    json& add (const juce::String& name, const juce::String& content, int chunk = 0)
    {
        // Creates the chunk on its first use, so a test gets a second chunk just by passing
        // another number.
        auto& bytes = chunkBytes[chunk];
        const auto meta = packAsMetaFile (content, name);
        // Taken before the append, so it is the position where this resource starts: 0 for the
        // first one, and the encoded size of the first for the second.
        const auto offset = bytes.getSize();
        bytes.append (meta.getData(), meta.getSize());
        // Returns a reference into the index, which lets a test change or mark the entry after
        // adding it. Adding a name twice replaces the entry, while the earlier bytes stay in the
        // chunk.
        auto& entry = index["files"][name.toStdString()];
        // The size is that of the encoded meta file inside the chunk, and fileSize is that of the
        // plain content. For "first" the fileSize is 5, whatever the encoding takes.
        entry = { { "size", meta.getSize() },
                  { "fileSize", content.getNumBytesAsUTF8() },
                  { "chunk", chunk },
                  { "offset", offset },
                  { "sha256", std::string (64, 'a') } };
        return entry;
    }

    // Writes the chunk files and a plain JSON index and returns the index file. It may be called
    // again, for instance to restore a chunk file that a test has deleted.
    juce::File write (const juce::String& indexName = "pack.cp0000")
    {
        // A list of chunks set by the test is kept, which is how tests name wrong or missing
        // files. The same condition stops a second call from listing each chunk twice. Without
        // chunk data the key is left out altogether.
        if (! index.contains ("chunks") && ! chunkBytes.empty())
            for (const auto& [number, bytes] : chunkBytes)
                index["chunks"].push_back ({ { "index", number }, { "name", chunkName (number) } });

        // Chunk files are written even when the index doesn't mention them, so a case with a wrong
        // list fails because of the list.
        for (const auto& [number, bytes] : chunkBytes)
            folder.getChildFile (chunkName (number)).replaceWithData (bytes.getData(), bytes.getSize());

        const auto indexFile = folder.getChildFile (indexName);
        indexFile.replaceWithText (index.dump());
        return indexFile;
    }

    static std::string chunkName (int number) { return "pack.c" + std::to_string (number); }

    /** Puts a link in the pack's folder to a chunk file that lies outside it. */
    void linkChunkFromOutside (const juce::String& linkName)
    {
        // The target lies in a second temporary folder that lives as long as the builder. The link
        // therefore isn't dangling when the pack is opened, and only its location can be the
        // reason for a refusal.
        const auto target = outside.get().getChildFile ("outside.c0");
        target.replaceWithText ("outside");
        target.createSymbolicLink (folder.getChildFile (linkName), true);
    }

    // Starts as an empty object and not as null, so that an index without any content is still
    // written as a JSON object.
    json index = json::object();
    std::map<int, juce::MemoryBlock> chunkBytes;

private:
    juce::File folder;
    tolvin::test::TempFolder outside;
};

// Turns a missing stream into a text that no test expects, so a comparison fails with a readable
// message instead of a crash.
juce::String readAll (std::unique_ptr<juce::InputStream> stream)
{
    return stream == nullptr ? juce::String ("<null>") : stream->readEntireStreamAsString();
}

class ContentPackTest : public ::testing::Test
{
protected:
    tolvin::test::TempFolder folder;
    // Must be declared after the folder, since members are built in this order and it takes the
    // folder's path.
    PackBuilder builder { folder.get() };
    tolvin::test::LogCapture log { tolvin::contentPackLogger() };
};

TEST_F (ContentPackTest, OpensResourcesFromChunks)
{
    builder.index["info"]["name"] = "Strings";
    builder.add ("Samples/a.wav", "first");
    builder.add ("Samples/b.wav", "second", 1);
    // The bytes remain in chunk 0 and only the entry is marked. From here on the pack must act as
    // if the resource didn't exist: three were added, and the log counts two files.
    builder.add ("gone.txt", "old")["deleted"] = true;

    const auto pack = ContentPack::open (builder.write());
    ASSERT_NE (pack, nullptr);
    EXPECT_EQ (pack->name, "Strings");
    EXPECT_TRUE (log.contains ("Strings: 2 files in 2 chunks"));

    EXPECT_EQ (readAll (pack->createInputStream ("Samples/a.wav")), "first");
    EXPECT_EQ (readAll (pack->createInputStream ("Samples/b.wav")), "second");
    // An error code converts to false when there is no error, so this expects success. The next
    // check shows that names are case-sensitive.
    EXPECT_FALSE (pack->check ("Samples/a.wav"));
    EXPECT_EQ (pack->check ("samples/a.wav"), std::make_error_code (std::errc::no_such_file_or_directory));
    EXPECT_EQ (pack->check ("gone.txt"), std::make_error_code (std::errc::no_such_file_or_directory));

    // Walks across both chunks and must leave out the deleted entry. The JSON object keeps its
    // keys sorted, which gives the order a, then b.
    juce::StringArray listed;
    for (auto it = pack->createIterator(); ! it->isAtEnd(); it->next())
        listed.add (it->getName() + "=" + readAll (it->createInputStream()));
    EXPECT_EQ (listed.joinIntoString (","), "Samples/a.wav=first,Samples/b.wav=second");
}

TEST_F (ContentPackTest, NameDefaultsToTheIndexFileName)
{
    builder.add ("x.txt", "x");
    // The index carries no name, so the pack takes the file name without its extension. The chunk
    // files are still called pack.c0, because the index names them and not the file.
    const auto pack = ContentPack::open (builder.write ("Factory Library.cp0000"));
    ASSERT_NE (pack, nullptr);
    EXPECT_EQ (pack->name, "Factory Library");
}

TEST_F (ContentPackTest, RangeEndsExactlyAtTheChunksEnd)
{
    // The only resource, so its offset plus its size equals the length of the chunk. This is the
    // largest range that may be accepted.
    builder.add ("last.txt", "the last one");
    const auto pack = ContentPack::open (builder.write());
    ASSERT_NE (pack, nullptr);
    EXPECT_EQ (readAll (pack->createInputStream ("last.txt")), "the last one");

    // A changed copy handed straight to openEntry, which has to check the range itself and not
    // rely on what was checked when the pack opened.
    ContentPack::FileEntry oneTooFar = pack->getFiles().front();
    oneTooFar.size += 1;
    EXPECT_EQ (pack->openEntry ("last.txt", oneTooFar), nullptr);
    EXPECT_TRUE (log.contains ("Position of last.txt outside of the  range of pack.c0"));

    // Offset plus size near 2^64 must be refused, not wrapped into range.
    ContentPack::FileEntry wrapping = pack->getFiles().front();
    // With offset 8 and size 2^64 - 5 the sum is 2^64 + 3, which wraps to 3 in 64 bits. A plain
    // comparison of the sum with the chunk's length would let it through.
    wrapping.offset = 8;
    wrapping.size = ~juce::uint64 { 0 } - 4;
    EXPECT_EQ (pack->openEntry ("last.txt", wrapping), nullptr);
    // The count is two because the log also holds the message for the entry that was one byte too
    // long.
    EXPECT_EQ (log.count ("outside of the  range"), 2);
}

TEST_F (ContentPackTest, CorruptResourceGivesNullAndKeepsThePack)
{
    // Both resources share chunk 0, so the test shows that damage to one leaves its neighbour
    // readable.
    builder.add ("good.txt", "good");
    builder.add ("bad.txt", "bad");
    // Flipped, not zeroed: the first byte belongs to the writer's random seed, which
    // may already be zero.
    auto& first = builder.chunkBytes[0][builder.index["files"]["bad.txt"]["offset"].get<size_t>()];
    first = static_cast<char> (~first);
    // Opening must still succeed, because the damage is noticed only when the resource is read.
    const auto pack = ContentPack::open (builder.write());
    ASSERT_NE (pack, nullptr);

    EXPECT_EQ (pack->createInputStream ("bad.txt"), nullptr);
    EXPECT_TRUE (log.contains ("bad.txt in pack.c0 seems corrupted"));
    EXPECT_EQ (readAll (pack->createInputStream ("good.txt")), "good");
}

TEST_F (ContentPackTest, UnusablePacksAreDroppedWithTheirMessage)
{
    // Each case starts from a pack with one valid resource and makes one change, so the logged
    // message can be tied to that change. The messages are fragments, as the full text may include
    // paths.
    const struct
    {
        const char* what;
        std::function<void (PackBuilder&)> spoil;
        const char* message;
    } cases[] = {
        { "files without chunks", [] (PackBuilder& b) { b.chunkBytes.clear(); }, "refers to a non-existent chunk 0" },
        { "entry of a missing chunk", [] (PackBuilder& b) { b.index["files"]["x.txt"]["chunk"] = 7; },
          "file x.txt refers to a non-existent chunk 7" },
        { "chunk file missing",
          [] (PackBuilder& b) {
              // The index names a file that is never written. The builder still writes pack.c0,
              // which must not be taken in its place.
              b.index["chunks"] = json::array ({ { { "index", 0 }, { "name", "absent.c0" } } });
          },
          "The chunk " },
        { "chunk record without name",
          [] (PackBuilder& b) {
              b.index["chunks"] = json::array ({ { { "index", 0 } } });
          },
          "The index file is corrupted (missing fields in chunks)" },
        { "chunk outside the folder",
          [] (PackBuilder& b)
          {
              // The name looks like any file in the folder, so the link has to be followed to see
              // that the chunk lies elsewhere.
              b.index["chunks"] = json::array ({ { { "index", 0 }, { "name", "linked.c0" } } });
              b.linkChunkFromOutside ("linked.c0");
          },
          "lies outside the pack's folder" },
        { "wrongly typed size", [] (PackBuilder& b) { b.index["files"]["x.txt"]["size"] = "12"; }, "is invalid" },
        { "negative offset", [] (PackBuilder& b) { b.index["files"]["x.txt"]["offset"] = -1; }, "is invalid" },
        { "missing sha256", [] (PackBuilder& b) { b.index["files"]["x.txt"].erase ("sha256"); }, "is invalid" },
        { "files not an object", [] (PackBuilder& b) { b.index["files"] = json::array(); }, "is invalid" },
        { "info not an object", [] (PackBuilder& b) { b.index["info"] = 3; }, "is invalid" },
    };

    for (const auto& c : cases)
    {
        // A new folder for each case, so that no chunk file of an earlier case can be found by a
        // later one.
        tolvin::test::TempFolder caseFolder;
        PackBuilder b (caseFolder.get());
        b.add ("x.txt", "x");
        // Has to come after add, since many cases edit the entry of x.txt, and before write, which
        // puts the result on disk.
        c.spoil (b);
        // A capture of its own, so that a message from an earlier case can't satisfy this one.
        tolvin::test::LogCapture caseLog (tolvin::contentPackLogger());
        EXPECT_EQ (ContentPack::open (b.write()), nullptr) << c.what;
        EXPECT_TRUE (caseLog.contains (c.message)) << c.what;
    }
}

TEST_F (ContentPackTest, IndexProblemsBeforeParsing)
{
    // A missing index and an unreadable one must give different messages. Both go to the same log,
    // so the texts searched for have to differ.
    EXPECT_EQ (ContentPack::open (folder / "none.cp0000"), nullptr);
    EXPECT_TRUE (log.contains ("is missing"));

    (folder / "broken.cp0000").replaceWithText ("{ not json");
    EXPECT_EQ (ContentPack::open (folder / "broken.cp0000"), nullptr);
    EXPECT_TRUE (log.contains ("Unable to parse the index"));
    EXPECT_TRUE (log.contains ("is has no valid index"));
}

TEST_F (ContentPackTest, IndexWithoutChunksOrFiles)
{
    builder.index["info"]["name"] = "Empty";
    // An index without chunks is fine as long as no file refers to one. This differs from the case
    // of files without chunks above, which is dropped.
    const auto pack = ContentPack::open (builder.write());
    ASSERT_NE (pack, nullptr);
    EXPECT_TRUE (log.contains ("The content  pack Empty contains no chunk"));
    EXPECT_TRUE (pack->createIterator()->isAtEnd());
    // True even though the iterator has nothing to give, so the two answers must not be taken for
    // the same thing.
    EXPECT_TRUE (pack->hasResources());
}

TEST_F (ContentPackTest, MetaFileIndexIsCborWhenItsStoredNameSaysSo)
{
    builder.add ("x.txt", "from cbor");
    // Needed for the chunk file, which the CBOR index written below refers to as well.
    builder.write();
    builder.index["chunks"] = json::array ({ { { "index", 0 }, { "name", PackBuilder::chunkName (0) } } });

    // The file on disk ends in .cp0000 and doesn't reveal the format. Only the name stored inside
    // the meta file says that the content is CBOR.
    writeMetaIndex (folder / "cbor.cp0000", asString (json::to_cbor (builder.index)), "index.cbor");

    const auto pack = ContentPack::open (folder / "cbor.cp0000");
    ASSERT_NE (pack, nullptr);
    EXPECT_EQ (readAll (pack->createInputStream ("x.txt")), "from cbor");
}

TEST_F (ContentPackTest, DeeplyNestedIndexIsRefusedInBothForms)
{
    // 200,000 levels overflow the stack of a recursive reader; compressed, the
    // CBOR form is a file of under a kilobyte.
    constexpr int levels = 200'000;
    std::string jsonObjects, jsonArrays, cborMaps, cborArrays;
    for (int i = 0; i < levels; ++i)
    {
        // The largest text, this one, comes to 1,200,004 bytes: five per level to open, one to
        // close, and the null. That is far below the size limit of 64 MiB, so only the depth can
        // be the reason for a refusal.
        jsonObjects += "{\"a\":";
        jsonArrays += "[";
        cborMaps += "\xa1\x60"; // a map of one pair whose key is ""
        cborArrays += "\x81";   // an array of one element
    }
    // All levels are closed, so the JSON is well formed and can't be refused as a parse error
    // instead. CBOR states its counts up front and needs just the innermost value, where the byte
    // f6 is null.
    jsonObjects += "null" + std::string (levels, '}');
    jsonArrays += "null" + std::string (levels, ']');
    cborMaps += "\xf6";
    cborArrays += "\xf6";

    const struct
    {
        const char* what;
        // A reference avoids copying the large texts, which outlive the table.
        const std::string& bytes;
        const char* storedName;
    } cases[] = {
        { "JSON objects", jsonObjects, "index.json" },
        { "JSON arrays", jsonArrays, "index.json" },
        { "CBOR maps", cborMaps, "index.cbor" },
        { "CBOR arrays", cborArrays, "index.cbor" },
    };

    for (const auto& c : cases)
    {
        const auto index = folder / "deep.cp0000";
        writeMetaIndex (index, c.bytes, c.storedName, tolvin::TolvinMetaFileFormat::compressedKind);
        tolvin::test::LogCapture caseLog (tolvin::contentPackLogger());
        EXPECT_EQ (ContentPack::open (index), nullptr) << c.what;
        // The message stops before the limit itself, so the limit may change without breaking this
        // test.
        const auto message = "The index " + index.getFullPathName().toStdString() + " is invalid: nested deeper than";
        EXPECT_TRUE (caseLog.contains (message)) << c.what;
    }
}

TEST_F (ContentPackTest, IndexNestedAHundredLevelsDeepOpens)
{
    builder.add ("x.txt", "x");
    // The index, "info" and 49 times an array holding an object.
    json nested = "leaf";
    for (int i = 0; i < 49; ++i)
        nested = json::array ({ json::object ({ { "level", nested } }) });
    builder.index["info"]["extra"] = nested;
    // Writes the chunk file and also fills in the list of chunks, which both forms below take over
    // from the builder's index.
    builder.write();

    // The same index in both forms, so that the depth limit can't be stricter for one of them.
    for (const auto* storedName : { "index.json", "index.cbor" })
    {
        const auto bytes = juce::String (storedName).endsWith (".cbor") ? asString (json::to_cbor (builder.index))
                                                                        : builder.index.dump();
        writeMetaIndex (folder / "nested.cp0000", bytes, storedName);
        const auto pack = ContentPack::open (folder / "nested.cp0000");
        ASSERT_NE (pack, nullptr) << storedName;
        EXPECT_EQ (readAll (pack->createInputStream ("x.txt")), "x") << storedName;
    }
}

TEST_F (ContentPackTest, IndexLargerThanAnyRealPackIsRefused)
{
    // Valid JSON of 65 MiB: an object with nothing in it but blanks.
    std::string huge (65 * 1024 * 1024, ' ');
    // The braces make the text a valid empty object. At 68,157,440 bytes it is one MiB over the
    // limit, so size is the only thing that can be held against it.
    huge.front() = '{';
    huge.back() = '}';

    const auto raw = folder / "raw.cp0000";
    {
        // A stream that goes on after a short write: one write of this size may be cut short.
        std::ofstream out (raw.getFullPathName().toStdString(), std::ios::binary);
        // The flush forces buffered data out, so a failed write is seen here and not lost when the
        // stream closes. The block then closes the file before its size is read.
        ASSERT_TRUE (out.write (huge.data(), static_cast<std::streamsize> (huge.size())).flush());
    }
    ASSERT_EQ (raw.getSize(), static_cast<juce::int64> (huge.size()));
    const auto compressed = folder / "compressed.cp0000";
    writeMetaIndex (compressed, huge, "index.json", tolvin::TolvinMetaFileFormat::compressedKind);
    // On disk this index is well below the limit, so it can be refused only by looking at the
    // unpacked size.
    ASSERT_LT (compressed.getSize(), 1024 * 1024);

    for (const auto& index : { raw, compressed })
    {
        tolvin::test::LogCapture caseLog (tolvin::contentPackLogger());
        EXPECT_EQ (ContentPack::open (index), nullptr) << index.getFileName();
        const auto message = "The index " + index.getFullPathName().toStdString() + " is invalid: larger than 64 MiB";
        EXPECT_TRUE (caseLog.contains (message)) << index.getFileName();
    }
}

TEST_F (ContentPackTest, CborWithHugeDeclaredCountsIsRefusedWithoutAllocatingThem)
{
    // The heads 9b, bb, 7b and 5b announce an array, a map, a text and bytes, each followed by an
    // eight-byte count with the highest byte first. Thus 10 and seven zeros mean 2^60. Lengths are
    // given explicitly because a string made from a plain literal would end at the first zero
    // byte. "files" is a separate literal because its f would otherwise be read as part of the
    // escape \x65.
    const struct
    {
        const char* what;
        std::string bytes;
    } cases[] = {
        { "array of 2^60 elements", std::string ("\x9b\x10\0\0\0\0\0\0\0", 9) },
        { "map of 2^60 pairs", std::string ("\xbb\x10\0\0\0\0\0\0\0", 9) },
        { "array of 2^40 elements", std::string ("\x9b\0\0\x01\0\0\0\0\0\xf6", 10) },
        { "map of 2^32 pairs", std::string ("\xbb\0\0\0\x01\0\0\0\0\x60\xf6", 11) },
        { "text of 2^62 bytes", std::string ("\x7b\x40\0\0\0\0\0\0\0abc", 12) },
        { "bytes of 2^62 bytes", std::string ("\x5b\x40\0\0\0\0\0\0\0abc", 12) },
        { "files of 2^60 entries", std::string ("\xa1\x65"
                                                "files"
                                                "\xbb\x10\0\0\0\0\0\0\0",
                                                16) },
    };

    for (const auto& c : cases)
    {
        const auto index = folder / "counts.cbor";
        // Written as it is and not wrapped in a meta file, so there is no stored name and the
        // file's own name ends in .cbor.
        ASSERT_TRUE (index.replaceWithData (c.bytes.data(), c.bytes.size()));
        tolvin::test::LogCapture caseLog (tolvin::contentPackLogger());
        EXPECT_EQ (ContentPack::open (index), nullptr) << c.what;
        // Reserving the declared count would fail with an allocation error instead.
        EXPECT_TRUE (caseLog.contains ("Unable to parse the index " + index.getFullPathName().toStdString())) << c.what;
    }
}

TEST_F (ContentPackTest, IndexThatIsNoRegularFileIsRefusedWithoutBlocking)
{
    const tolvin::test::Fifo fifo (folder / "pipe.cp0000");
    // Reading /dev/zero never blocks but never ends either, so this catches a reader that loads
    // until the end of the file. The link also shows that the type of the target counts, not that
    // of the link.
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (folder / "zero.cp0000", true));

    for (const auto& index : { fifo.get(), folder / "zero.cp0000" })
    {
        tolvin::test::LogCapture caseLog (tolvin::contentPackLogger());
        // Null from the start, so the null check below would pass even if nothing had been
        // assigned. The log message is what proves that the index was looked at and refused.
        std::unique_ptr<ContentPack> pack;
        EXPECT_TRUE (tolvin::test::endsWithin (
            std::chrono::seconds (5), [&] { pack = ContentPack::open (index); }, [&] { fifo.releaseReaders(); }))
            << index.getFileName();
        EXPECT_EQ (pack, nullptr) << index.getFileName();
        EXPECT_TRUE (caseLog.contains ("Unable to open the index " + index.getFullPathName().toStdString()))
            << index.getFileName();
    }
}

TEST_F (ContentPackTest, ChunkThatIsNoRegularFileGivesNoStreamWithoutBlocking)
{
    builder.add ("x.txt", "x");
    const auto index = builder.write();
    const auto chunk = folder / PackBuilder::chunkName (0);

    // Found a FIFO when the pack opens: the chunk counts as missing.
    ASSERT_TRUE (chunk.deleteFile());
    {
        const tolvin::test::Fifo fifo (chunk);
        std::unique_ptr<ContentPack> pack;
        EXPECT_TRUE (tolvin::test::endsWithin (
            std::chrono::seconds (5), [&] { pack = ContentPack::open (index); }, [&] { fifo.releaseReaders(); }));
        EXPECT_EQ (pack, nullptr);
        EXPECT_TRUE (log.contains ("The chunk " + chunk.getFullPathName().toStdString() + " is missing"));
    }

    // Swapped for a FIFO after the pack opened: reading gives nothing.
    ASSERT_TRUE (chunk.deleteFile());
    // Writes the regular chunk file again, so that the pack can open normally this time.
    builder.write();
    const auto pack = ContentPack::open (index);
    ASSERT_NE (pack, nullptr);
    // The swap happens between opening and the first read. A check made while opening is therefore
    // not enough, and loading the chunk has to check the file's type once more.
    ASSERT_TRUE (chunk.deleteFile());
    const tolvin::test::Fifo fifo (chunk);
    std::unique_ptr<juce::InputStream> stream;
    EXPECT_TRUE (tolvin::test::endsWithin (
        std::chrono::seconds (5), [&] { stream = pack->createInputStream ("x.txt"); }, [&] { fifo.releaseReaders(); }));
    EXPECT_EQ (stream, nullptr);
    EXPECT_TRUE (log.contains ("Unable to load chunk pack.c0 for resource x.txt"));
}

TEST_F (ContentPackTest, ConcurrentReadersShareOneMapping)
{
    // All resources go into chunk 0, so every thread needs the same chunk, and none has been read
    // before the threads start.
    for (int i = 0; i < 32; ++i)
        builder.add ("r" + juce::String (i), "content " + juce::String (i));
    const auto pack = ContentPack::open (builder.write());
    ASSERT_NE (pack, nullptr);

    // Atomic because all threads add to it. Comparing inside the threads and checking the total
    // once at the end keeps the assertions on the main thread.
    std::atomic<int> good { 0 };
    std::vector<std::thread> readers;
    for (int t = 0; t < 8; ++t)
        readers.emplace_back (
            [&, t]
            {
                // Each thread starts at another resource, so different ones are asked for at the
                // same time. Thread 3 reads r3 to r31 and then r0 to r2. The number t is captured
                // by value because the loop goes on changing it.
                for (int i = 0; i < 32; ++i)
                    if (readAll (pack->createInputStream ("r" + juce::String ((i + t) % 32)))
                        == "content " + juce::String ((i + t) % 32))
                        ++good;
            });
    // The threads use the pack and the counter by reference, so they must end before those go
    // away. Nothing between the start and here may leave the test early, since destroying a
    // running std::thread ends the process.
    for (auto& r : readers)
        r.join();

    // Eight threads with 32 reads each make 256, and a single null or wrong content lowers the
    // count.
    EXPECT_EQ (good.load(), 8 * 32);
}
} // namespace
