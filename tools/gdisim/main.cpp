/*
 * Passes the arguments after the program name and the standard streams to runGdisim.
 */
#include "tools/gdisim/GdisimCommand.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    return kv::gdi::runGdisim(args, std::cout, std::cerr);
}
