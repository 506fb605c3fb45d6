#pragma once
// libFuzzer's defaults for a target whose every input runs the rendering
// driver from its entries through the engine: tens of thousands of coverage
// features an input. The entropic schedule keeps a count per feature and
// input, which then costs more than the input itself, so it starts off; a
// flag given on the command line still decides, as it comes later.
#include <cstddef>
#include <iterator>

namespace kv::fuzz {

inline void addWholeDriverFlags(int* argc, char*** argv)
{
    static char entropicOff[] = "-entropic=0";
    static char* arguments[64];
    if (*argc < 1 || static_cast<size_t>(*argc) + 2 > std::size(arguments)) return;
    arguments[0] = (*argv)[0];
    arguments[1] = entropicOff;
    for (int i = 1; i < *argc; ++i)
        arguments[i + 1] = (*argv)[i];
    arguments[*argc + 1] = nullptr;
    ++*argc;
    *argv = arguments;
}

}  // namespace kv::fuzz
