/*
 * Hands each libFuzzer input to the PXL dump check.
 */
#include "tests/fuzz/PxlDumpFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kv::fuzz::fuzzPxlDump(data, size);
    return 0;
}
