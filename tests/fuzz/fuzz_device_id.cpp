/*
 * Hands each libFuzzer input to the device id check.
 */
#include "tests/fuzz/DeviceIdFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kv::fuzz::fuzzDeviceId(data, size);
    return 0;
}
