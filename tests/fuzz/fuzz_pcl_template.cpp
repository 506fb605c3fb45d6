/*
 * Hands each libFuzzer input to the PCL template check.
 */
#include "tests/fuzz/PclTemplateFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kv::fuzz::fuzzPclTemplate(data, size);
    return 0;
}
