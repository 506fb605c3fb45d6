/*
 * Hands each libFuzzer input to the RLE source check, which GdiFuzz.h declares.
 */
#include "tests/fuzz/GdiFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kv::fuzz::fuzzRleSource(data, size);
    return 0;
}
