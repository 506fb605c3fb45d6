/*
 * Hands each libFuzzer input to the stored object body that the seeds test also runs.
 */
#include "tests/fuzz/StoredObjectFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzStoredObject(data, size);
    return 0;
}
