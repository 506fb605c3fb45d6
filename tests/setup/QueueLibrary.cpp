// A network-queue library for the tests: the port "\\nw\queue" is its queue.
#include <cstdint>
#include <cstring>

extern "C" {
__attribute__((visibility("default"))) int32_t InitNovellFtnPtrs() { return 1; }
__attribute__((visibility("default"))) int32_t IsNovellQueue(const char* port, char* work)
{
    work[0] = 0;
    return std::strcmp(port, "\\\\nw\\queue") == 0 ? 1 : 0;
}
}
