/*
 * Hands each libFuzzer input to the font download check.
 */
#include "tests/fuzz/FontDownloadFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzFontDownload(data, size);
    return 0;
}
