// pxldump: lists a PCL XL job, one operator per line with its attributes,
// with the fonts, characters and images it downloads, and a summary.
//
//   pxldump [--check] [--resident FONT]... [--summary] [--images DIR] [FILE]
//                                 (standard input when FILE is absent or "-")
//
// --summary leaves the operator listing out: a line with the job's size and
// pages, then the summary and the checks' verdict.
// --images writes every image and raster pattern that decodes whole as an
// RGB PNG into DIR (made when missing): image-001.png, pattern-002.png, ...,
// numbered in the job's order, top row first.
// --check also fails a job that uses a soft font before its header or after
// its removal, prints a code its soft font lacks, prints in a font never
// downloaded, or ends an image early. --resident names a font the printer
// holds of its own (as its model lists it), whose Text passes.
// A malformed job prints the listing up to the fault, then one line naming
// the byte offset and the fault on standard error, and exits with 1. A job
// is read whole, up to 1 GiB; an input that cannot be read (a missing file,
// a directory, a device, a FIFO, a larger job) or a wrong command line
// prints one line and exits with 2.
#include "platform/dc/DeviceContext.h"
#include "platform/files/InputFile.h"
#include "platform/files/PrintableName.h"
#include "tools/pxldump/PxlDecoder.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <unistd.h>

namespace {

// The largest job read.
constexpr size_t kMaxJobBytes = size_t(1) << 30;

}  // namespace

int main(int argc, char** argv)
{
    constexpr const char* kUsage = "usage: pxldump [--check] [--resident FONT]... [--summary] [--images DIR] [FILE]\n";
    pxldump::DecodeOptions options;
    options.summary = true;
    std::filesystem::path imagesDirectory;
    bool summaryOnly = false;
    int first = 1;
    for (; first < argc; ++first) {
        const std::string arg = argv[first];
        if (arg == "--check") {
            options.check = true;
        } else if (arg == "--resident" && first + 1 < argc) {
            options.residentFonts.insert(argv[++first]);
        } else if (arg == "--summary") {
            summaryOnly = true;
        } else if (arg == "--images" && first + 1 < argc) {
            imagesDirectory = argv[++first];
        } else if (arg.starts_with("--")) {
            std::cerr << kUsage;
            return 2;
        } else {
            break;
        }
    }
    if (argc - first > 1) {
        std::cerr << kUsage;
        return 2;
    }
    pxldump::DecodeCounts counts;
    if (summaryOnly) {
        options.listing = false;
        options.counts = &counts;
    }
    int written = 0;
    bool writeFailed = false;
    if (!imagesDirectory.empty()) {
        std::error_code made;
        std::filesystem::create_directories(imagesDirectory, made);
        if (made) {
            std::cerr << "pxldump: cannot make " << kv::platform::printableName(imagesDirectory.string()) << ": "
                      << made.message() << "\n";
            return 2;
        }
        options.onImage = [&](const pxldump::DecodedImage& image) {
            char name[32];
            std::snprintf(name, sizeof name, "%s-%03d.png", image.pattern ? "pattern" : "image", ++written);
            if (!kv::dc::saveRgbPng(image.width, image.height, image.rgb, imagesDirectory / name)) writeFailed = true;
        };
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
    if (summaryOnly && ok)
        std::cout << (name == "-" ? std::string("-") : shown) << ": PCL XL job, " << input.bytes.size() << " bytes, "
                  << counts.pages << (counts.pages == 1 ? " page\n" : " pages\n");
    std::cout << listing << std::flush;
    if (writeFailed) {
        std::cerr << "pxldump: an image could not be written into "
                  << kv::platform::printableName(imagesDirectory.string()) << "\n";
        return 2;
    }
    if (!ok) {
        std::cerr << "pxldump: " << (name == "-" ? std::string("-") : shown) << ": offset " << error.offset << ": "
                  << error.message << "\n";
        return 1;
    }
    return 0;
}
