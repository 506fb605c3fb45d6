/*
 * Hands each libFuzzer input to the PCL dump check.
 */
#include "tests/fuzz/PclDumpFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kv::fuzz::fuzzPclDump(data, size);
    return 0;
}
