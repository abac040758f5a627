// Feeds arbitrary bytes to the content-pack index reader as a CBOR index,
// beside one real chunk file, so that the fuzzer works on the CBOR reader:
// nesting, truncated items, huge declared counts. Opening must not crash and
// reading every listed resource must stay inside the chunk.
#include "fuzz/pack_fuzz_folder.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const tolvin::fuzz::PackFolder pack ("index.cbor");
    pack.openAndReadAll (data, size);
    return 0;
}
