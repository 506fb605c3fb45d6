/*
 * Hands each libFuzzer input to the on-disk file check.
 */
#include "tests/fuzz/OnDiskFileFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzOnDiskFile(data, size);
    return 0;
}
