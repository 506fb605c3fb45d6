/*
 * Hands each libFuzzer input to fuzzDevMode, which sits outside the kv::fuzz namespace.
 */
#include "tests/fuzz/DevModeFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzDevMode(data, size);
    return 0;
}
