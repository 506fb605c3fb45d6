/*
 * Hands each libFuzzer input to the form page check.
 */
#include "tests/fuzz/FormPageFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kv::fuzz::fuzzFormPage(data, size);
    return 0;
}
