// pxldump: lists a PCL XL job, one operator per line with its attributes,
// with the fonts, characters and images it downloads, and a summary.
//
//   pxldump [--check] [FILE]      (standard input when FILE is absent or "-")
//
// --check also fails a job that uses a soft font before its header or after
// its removal, prints a code its soft font lacks, or ends an image early.
// A malformed job prints the listing up to the fault, then one line naming
// the byte offset and the fault on standard error, and exits with 1. A job
// is read whole, up to 1 GiB; an input that cannot be read (a missing file,
// a directory, a device, a FIFO, a larger job) or a wrong command line
// prints one line and exits with 2.
#include "platform/files/InputFile.h"
#include "platform/files/PrintableName.h"
#include "tools/pxldump/PxlDecoder.h"

#include <iostream>
#include <string>
#include <unistd.h>

namespace {

// The largest job read.
constexpr size_t kMaxJobBytes = size_t(1) << 30;

}  // namespace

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
    const std::string shown = name == "-" ? "standard input" : kv::platform::printableName(name);
    const kv::platform::InputBytes input = name == "-" ? kv::platform::readInputStream(STDIN_FILENO, kMaxJobBytes)
                                                       : kv::platform::readInputFile(name, kMaxJobBytes);
    if (!input) {
        std::cerr << "pxldump: cannot read " << shown << ": " << input.problem() << "\n";
        return 2;
    }
    std::string listing;
    pxldump::DecodeError error;
    const bool ok = pxldump::decode(
        reinterpret_cast<const uint8_t*>(input.bytes.data()), input.bytes.size(), options, listing, error);
    std::cout << listing << std::flush;
    if (!ok) {
        std::cerr << "pxldump: " << (name == "-" ? std::string("-") : shown) << ": offset " << error.offset << ": "
                  << error.message << "\n";
        return 1;
    }
    return 0;
}
