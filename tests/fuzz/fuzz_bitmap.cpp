/*
 * Hands each libFuzzer input to the bitmap body check.
 */
#include "tests/fuzz/BitmapBodyFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kv::fuzz::fuzzBitmapBody(data, size);
    return 0;
}
