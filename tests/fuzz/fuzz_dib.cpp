/*
 * Hands each libFuzzer input to fuzzDib, which BitmapFuzz.h declares.
 */
#include "tests/fuzz/BitmapFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kv::fuzz::fuzzDib(data, size);
    return 0;
}
