/*
 * Hands each libFuzzer input to the hive file check, one of two targets using RegistryFuzz.h.
 */
#include "tests/fuzz/RegistryFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kv::fuzz::fuzzHiveFile(data, size);
    return 0;
}
