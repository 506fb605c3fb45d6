/*
 * Hands each libFuzzer input to the PML message body.
 */
#include "tests/fuzz/PMLMessageFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzPMLMessage(data, size);
    return 0;
}
