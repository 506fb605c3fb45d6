/*
 * Hands each libFuzzer input to the Zeldar read body that the seeds test also runs.
 */
#include "tests/fuzz/ZeldarReadFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzZeldarRead(data, size);
    return 0;
}
