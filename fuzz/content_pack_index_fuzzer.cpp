// Feeds arbitrary bytes to the content-pack index reader as a pack's index
// file, beside one real chunk file. Whatever the index says, opening it must
// not crash, and reading every listed resource must stay inside the chunk.
#include "foundation/content_pack.h"
#include "foundation/meta_file_format.h"

#include <cstdint>

namespace
{
struct PackFolder
{
    PackFolder()
    {
        folder.createDirectory();
        juce::MemoryOutputStream chunk;
        for (const char* text : { "first resource", "second resource" })
        {
            juce::MemoryInputStream content (text, std::strlen (text), false);
            tolvin::TolvinMetaFileFormat::MetaFileInfo info;
            info.fileName = "resource.txt";
            tolvin::TolvinMetaFileFormat::writeFile (chunk, content, info);
        }
        folder.getChildFile ("pack.c0").replaceWithData (chunk.getData(), chunk.getDataSize());
    }

    ~PackFolder() { folder.deleteRecursively(); }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("tolvin-pack-fuzz-", "", false);
    juce::File index = folder.getChildFile ("pack.cp0000");
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static PackFolder pack;
    pack.index.replaceWithData (data, size);

    if (auto opened = tolvin::ContentPack::open (pack.index))
    {
        char buffer[256];
        for (auto it = opened->createIterator(); ! it->isAtEnd(); it->next())
            if (auto stream = it->createInputStream())
                while (stream->read (buffer, sizeof (buffer)) > 0)
                {
                }
    }

    return 0;
}
