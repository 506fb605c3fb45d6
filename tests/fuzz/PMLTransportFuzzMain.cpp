/*
 * Hands each libFuzzer input to the PML transport body.
 */
#include "tests/fuzz/PMLTransportFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzPMLTransport(data, size);
    return 0;
}
