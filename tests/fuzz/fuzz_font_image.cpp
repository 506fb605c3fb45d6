/*
 * Hands each libFuzzer input to the font image check.
 */
#include "tests/fuzz/FontImageFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzFontImage(data, size);
    return 0;
}
