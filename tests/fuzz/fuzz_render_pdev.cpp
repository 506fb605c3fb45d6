/*
 * Hands each libFuzzer input to the render pdev check, after adding the whole-driver flags at
 * start.
 */
#include "tests/fuzz/RenderPdevFuzz.h"
#include "tests/fuzz/WholeDriverFlags.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    kv::fuzz::addWholeDriverFlags(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzRenderPdev(data, size);
    return 0;
}
