#include "tools/kvobj/KvobjCommand.h"

#include <iostream>

int main(int argc, char** argv)
{
    return runKvobj(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
