/*
 * Hands each libFuzzer input to the bus record check.
 */
#include "tests/fuzz/BusRecordFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kv::fuzz::fuzzBusRecords(data, size);
    return 0;
}
