/*
 * Hands each libFuzzer input to the cabinet check.
 */
#include "tests/fuzz/CabinetFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kv::fuzz::fuzzCabinet(data, size);
    return 0;
}
