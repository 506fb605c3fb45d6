/*
 * Runs the command on the process arguments and turns a success into status 1 when standard output
 * cannot be flushed.
 */
#include "tools/kvfonts/KvfontsCommand.h"

#include <cstdio>
#include <iostream>

int main(int argc, char** argv)
{
    int status = runKvfonts(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
    if (status == 0 && (!std::cout.flush() || std::fflush(stdout) != 0 || std::ferror(stdout))) {
        std::cerr << "kvfonts: cannot write the output\n";
        status = 1;
    }
    return status;
}
