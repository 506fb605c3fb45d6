/*
 * Hands each libFuzzer input to the command line check.
 */
#include "tests/fuzz/CommandLineFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kv::fuzz::fuzzCommandLine(data, size);
    return 0;
}
