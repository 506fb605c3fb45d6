/*
 * Hands each libFuzzer input to the driver data check.
 */
#include "tests/fuzz/DriverDataFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzDriverData(data, size);
    return 0;
}
