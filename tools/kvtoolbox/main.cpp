// kvtoolbox: runs the toolbox headless and tells what it shows
// (tools/kvtoolbox/KvtoolboxCommand.h tells the options).
#include "tools/kvtoolbox/KvtoolboxCommand.h"

#include <iostream>

int main(int argc, char** argv)
{
    return runKvtoolbox(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
