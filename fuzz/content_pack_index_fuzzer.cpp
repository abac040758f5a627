// Feeds arbitrary bytes to the content-pack index reader as a pack's index
// file, beside one real chunk file. Whatever the index says, opening it must
// not crash, and reading every listed resource must stay inside the chunk.
#include "fuzz/pack_fuzz_folder.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const tolvin::fuzz::PackFolder pack ("pack.cp0000");
    pack.openAndReadAll (data, size);
    return 0;
}
