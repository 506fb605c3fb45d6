/*
 * Hands each libFuzzer input to the settings check.
 */
#include "tests/fuzz/SettingsFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzSettings(data, size);
    return 0;
}
