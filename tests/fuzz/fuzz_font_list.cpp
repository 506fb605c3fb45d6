#include "tests/fuzz/FontListFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzFontList(data, size);
    return 0;
}
