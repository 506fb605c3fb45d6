// pxldump: lists a PCL XL job, one operator per line with its attributes.
//
//   pxldump [FILE]      (standard input when FILE is absent or "-")
//
// A malformed job prints the listing up to the fault, then one line naming
// the byte offset and the fault on standard error, and exits with 1; an
// unreadable file or a wrong command line exits with 2.
#include "tools/pxldump/PxlDecoder.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc > 2) {
        std::cerr << "usage: pxldump [FILE]\n";
        return 2;
    }
    const std::string name = argc == 2 ? argv[1] : "-";
    std::vector<uint8_t> bytes;
    if (name == "-") {
        std::cin >> std::noskipws;
        bytes.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    } else {
        std::ifstream in(name, std::ios::binary);
        if (!in) {
            std::cerr << "pxldump: cannot read " << name << "\n";
            return 2;
        }
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string listing;
    pxldump::DecodeError error;
    const bool ok = pxldump::decode(bytes.data(), bytes.size(), listing, error);
    std::cout << listing << std::flush;
    if (!ok) {
        std::cerr << "pxldump: " << name << ": offset " << error.offset << ": " << error.message << "\n";
        return 1;
    }
    return 0;
}
