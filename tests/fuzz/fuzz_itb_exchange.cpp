/*
 * Hands each libFuzzer input to the ITB exchange check.
 */
#include "tests/fuzz/ItbExchangeFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kv::fuzz::fuzzItbExchange(data, size);
    return 0;
}
