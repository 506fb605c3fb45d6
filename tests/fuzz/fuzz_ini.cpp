/*
 * Hands each libFuzzer input to the ini file check, declared beside the hive one.
 */
#include "tests/fuzz/RegistryFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kv::fuzz::fuzzIniFile(data, size);
    return 0;
}
