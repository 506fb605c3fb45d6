/*
 * Hands each libFuzzer input to the comma list check.
 */
#include "tests/fuzz/CommaListFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kv::fuzz::fuzzCommaList(data, size);
    return 0;
}
