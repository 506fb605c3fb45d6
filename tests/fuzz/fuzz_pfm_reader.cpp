/*
 * Hands each libFuzzer input to the PFM reader check, which FontInstallFuzz.h declares.
 */
#include "tests/fuzz/FontInstallFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzPfmReader(data, size);
    return 0;
}
