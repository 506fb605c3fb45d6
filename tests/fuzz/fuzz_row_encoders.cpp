/*
 * Hands each libFuzzer input to the row encoders check.
 */
#include "tests/fuzz/RowEncoderFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kv::fuzz::fuzzRowEncoders(data, size);
    return 0;
}
