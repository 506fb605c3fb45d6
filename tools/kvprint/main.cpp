// kvprint: prints the built-in sample document to PCL XL
// (tools/kvprint/KvprintCommand.h tells the options).
#include "engine/foundation/MSmallObject.h"
#include "tools/kvprint/KvprintCommand.h"

#include <iostream>

int main(int argc, char** argv)
{
    // The whole process allocates through one heap, so freed engine objects
    // may be kept for the next ones.
    MSmallObject::keepFreedBlocks();
    return runKvprint(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
