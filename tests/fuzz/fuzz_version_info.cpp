/*
 * Hands each libFuzzer input to the version resource body that the seeds test also runs.
 */
#include "tests/fuzz/VersionInfoFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kv::fuzz::fuzzVersionInfo(data, size);
    return 0;
}
