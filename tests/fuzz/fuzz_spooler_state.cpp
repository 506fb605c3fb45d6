/*
 * Hands each libFuzzer input to the spooler state check.
 */
#include "tests/fuzz/SpoolerFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kv::fuzz::fuzzSpoolerState(data, size);
    return 0;
}
