/*
 * Hands each libFuzzer input to two font list checks in turn, the plain one and the round trip,
 * with the whole-driver flags added at start.
 */
#include "tests/fuzz/FontInstallFuzz.h"
#include "tests/fuzz/FontListFuzz.h"
#include "tests/fuzz/WholeDriverFlags.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    kv::fuzz::addWholeDriverFlags(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzFontList(data, size);
    fuzzFontListRoundTrip(data, size);
    return 0;
}
