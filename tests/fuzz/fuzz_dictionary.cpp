/*
 * Hands each libFuzzer input to the dictionary check.
 */
#include "tests/fuzz/DictionaryFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzDictionary(data, size);
    return 0;
}
