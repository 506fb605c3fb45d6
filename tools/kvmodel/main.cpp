// kvmodel: builds a printer's driver data file from its model description
// (tools/kvmodel/KvmodelCommand.h; `kvmodel --help` tells the format).
#include "tools/kvmodel/KvmodelCommand.h"

#include <iostream>

int main(int argc, char** argv)
{
    return runKvmodel(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
