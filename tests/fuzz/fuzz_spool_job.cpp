/*
 * Hands each libFuzzer input to the spool job check.
 */
#include "tests/fuzz/SpoolerFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kv::fuzz::fuzzSpoolJob(data, size);
    return 0;
}
