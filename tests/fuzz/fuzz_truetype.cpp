/*
 * Hands each libFuzzer input to the TrueType body that the seeds test also runs.
 */
#include "tests/fuzz/TrueTypeFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzTrueType(data, size);
    return 0;
}
