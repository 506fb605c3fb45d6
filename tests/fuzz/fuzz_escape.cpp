/*
 * Hands each libFuzzer input to the escapes check.
 */
#include "tests/fuzz/EscapeFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzEscapes(data, size);
    return 0;
}
