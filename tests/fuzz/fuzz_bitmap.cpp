#include "tests/fuzz/BitmapFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kv::fuzz::fuzzBitmap(data, size);
    return 0;
}
