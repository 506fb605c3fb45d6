/*
 * Hands each libFuzzer input to the devmode entries check.
 */
#include "tests/fuzz/DevModeEntriesFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzDevModeEntries(data, size);
    return 0;
}
