#include "tests/fuzz/RenderPdevFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzRenderPdev(data, size);
    return 0;
}
