// The pack folder that the content-pack fuzz targets share: one real chunk
// file of two resources, and the index that each input is written to.
#pragma once

#include "foundation/content_pack.h"
#include "foundation/meta_file_format.h"

#include <cstdint>
#include <cstring>

namespace tolvin::fuzz
{
struct PackFolder
{
    explicit PackFolder (const char* indexName) : index (folder.getChildFile (indexName))
    {
        folder.createDirectory();
        juce::MemoryOutputStream chunk;
        for (const char* text : { "first resource", "second resource" })
        {
            juce::MemoryInputStream content (text, std::strlen (text), false);
            TolvinMetaFileFormat::MetaFileInfo info;
            info.fileName = "resource.txt";
            TolvinMetaFileFormat::writeFile (chunk, content, info);
        }
        folder.getChildFile ("pack.c0").replaceWithData (chunk.getData(), chunk.getDataSize());
    }

    ~PackFolder() { folder.deleteRecursively(); }

    /** Writes the input as the index, opens the pack and reads every resource
        it lists: nothing may crash, and every read stays inside the chunk. */
    void openAndReadAll (const uint8_t* data, size_t size) const
    {
        index.replaceWithData (data, size);

        if (auto opened = ContentPack::open (index))
        {
            char buffer[256];
            for (auto it = opened->createIterator(); ! it->isAtEnd(); it->next())
                if (auto stream = it->createInputStream())
                    while (stream->read (buffer, sizeof (buffer)) > 0)
                    {
                    }
        }
    }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("tolvin-pack-fuzz-", "", false);
    juce::File index;
};
} // namespace tolvin::fuzz
