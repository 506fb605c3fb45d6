// pcldump: lists a PCL 5 job with its embedded vector graphics, one command
// a line, with the fonts, characters and raster rows it sends.
//
//   pcldump [--check] [FILE]      (standard input when FILE is absent or "-")
//
// --check also fails a job that selects a soft font before defining it,
// prints a character before sending it, sends a font header or character
// whose checksum does not hold, sends raster rows that do not fit the
// declared width or count, or leaves the vector language unpaired. A
// malformed job prints the listing up to the fault, then one line naming
// the byte offset and the fault on standard error, and exits with 1. A job
// is read whole, up to 1 GiB; an input that cannot be read or a wrong
// command line prints one line and exits with 2.
#include "platform/files/InputFile.h"
#include "platform/files/PrintableName.h"
#include "tools/pcldump/PclDecoder.h"

#include <iostream>
#include <string>
#include <unistd.h>

namespace {

constexpr size_t kMaxJobBytes = size_t(1) << 30;

}  // namespace

int main(int argc, char** argv)
{
    pcldump::DecodeOptions options;
    options.summary = true;
    int first = 1;
    if (argc > 1 && std::string(argv[1]) == "--check") {
        options.check = true;
        first = 2;
    }
    if (argc - first > 1 || (argc > first && std::string(argv[first]).starts_with("--"))) {
        std::cerr << "usage: pcldump [--check] [FILE]\n";
        return 2;
    }
    const std::string name = argc > first ? argv[first] : "-";
    const std::string shown = name == "-" ? "standard input" : kv::platform::printableName(name);
    const kv::platform::InputBytes input = name == "-" ? kv::platform::readInputStream(STDIN_FILENO, kMaxJobBytes)
                                                       : kv::platform::readInputFile(name, kMaxJobBytes);
    if (!input) {
        std::cerr << "pcldump: cannot read " << shown << ": " << input.problem() << "\n";
        return 2;
    }
    std::string listing;
    pcldump::DecodeError error;
    const bool ok = pcldump::decode(
        reinterpret_cast<const uint8_t*>(input.bytes.data()), input.bytes.size(), options, listing, error);
    std::cout << listing << std::flush;
    if (!ok) {
        std::cerr << "pcldump: " << (name == "-" ? std::string("-") : shown) << ": offset " << error.offset << ": "
                  << error.message << "\n";
        return 1;
    }
    return 0;
}
