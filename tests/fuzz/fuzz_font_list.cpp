#include "tests/fuzz/FontInstallFuzz.h"
#include "tests/fuzz/FontListFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzFontList(data, size);
    fuzzFontListRoundTrip(data, size);
    return 0;
}
