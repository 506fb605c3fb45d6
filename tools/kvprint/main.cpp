// kvprint: prints the built-in sample document to PCL XL
// (tools/kvprint/KvprintCommand.h tells the options).
#include "tools/kvprint/KvprintCommand.h"

#include <iostream>

int main(int argc, char** argv)
{
    return runKvprint(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
