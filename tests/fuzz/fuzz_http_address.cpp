/*
 * Hands each libFuzzer input to the HTTP address check.
 */
#include "tests/fuzz/HttpAddressFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kv::fuzz::fuzzHttpAddress(data, size);
    return 0;
}
