/*
 * Hands each libFuzzer input to the LZW check.
 */
#include "tests/fuzz/LZWFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kv::fuzz::fuzzLZW(data, size);
    return 0;
}
