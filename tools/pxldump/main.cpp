// pxldump: lists a PCL XL job, one operator per line with its attributes,
// with the fonts, characters and images it downloads, and a summary.
//
//   pxldump [--check] [FILE]      (standard input when FILE is absent or "-")
//
// --check also fails a job that uses a soft font before its header or after
// its removal, prints a code its soft font lacks, or ends an image early.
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
    pxldump::DecodeOptions options;
    options.summary = true;
    int first = 1;
    if (argc > 1 && std::string(argv[1]) == "--check") {
        options.check = true;
        first = 2;
    }
    if (argc - first > 1 || (argc > first && std::string(argv[first]).starts_with("--"))) {
        std::cerr << "usage: pxldump [--check] [FILE]\n";
        return 2;
    }
    const std::string name = argc > first ? argv[first] : "-";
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
    const bool ok = pxldump::decode(bytes.data(), bytes.size(), options, listing, error);
    std::cout << listing << std::flush;
    if (!ok) {
        std::cerr << "pxldump: " << name << ": offset " << error.offset << ": " << error.message << "\n";
        return 1;
    }
    return 0;
}
