#include "tools/kvobj/KvobjCommand.h"

#include <cstdio>
#include <iostream>

int main(int argc, char** argv)
{
    int status = runKvobj(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
    // Output still buffered fails only now, for example on a full device.
    if (status == 0 && (!std::cout.flush() || std::fflush(stdout) != 0 || std::ferror(stdout))) {
        std::cerr << "kvobj: cannot write the output\n";
        status = 1;
    }
    return status;
}
