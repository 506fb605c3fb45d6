/*
 * Hands each libFuzzer input to the psdsc check.
 */
#include "tests/fuzz/PsdscFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kv::fuzz::fuzzPsdsc(data, size);
    return 0;
}
