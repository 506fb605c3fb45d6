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
// a directory, a device, a FIFO, a larger job) prints one line and exits
// with 2, as a wrong command line does after its fault and the usage
// (tools/cli/ToolCommandLine.h).
#include "platform/dc/DeviceContext.h"
#include "platform/files/InputFile.h"
#include "platform/files/PrintableName.h"
#include "tools/cli/ToolCommandLine.h"
#include "tools/pxldump/PxlDecoder.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

// The largest job read.
constexpr size_t kMaxJobBytes = size_t(1) << 30;

}  // namespace

int main(int argc, char** argv)
{
    kv::tools::ToolCommandLine commandLine("pxldump",
        "lists a PCL XL job, one operator a line with its attributes, with the fonts, characters and images it "
        "downloads, and a summary, and checks it",
        {"pxldump [--check] [--resident FONT]... [--summary] [--images DIR] [FILE]"},
        {"pxldump --check --summary out/sample.pxl"},
        "A malformed job prints the listing up to the fault, then the byte offset and the fault on standard error, "
        "and exits with 1; an input that cannot be read (a missing file, a directory, a device, a FIFO, a larger "
        "job) exits with 2.\n");
    CLI::App& app = commandLine.app();
    pxldump::DecodeOptions options;
    options.summary = true;
    std::string images;
    bool summaryOnly = false;
    std::vector<std::string> residentFonts;
    std::string name = "-";
    app.add_flag("--check", options.check,
        "also fail a soft font used before its header or after its removal, a code its soft font lacks, a font "
        "never downloaded, an image that ends early");
    kv::tools::addRepeatedOption(
        app, "--resident", residentFonts, "a font the printer holds of its own (as its model lists it)")
        ->type_name("FONT");
    app.add_flag("--summary", summaryOnly, "leave the operator listing out: the job's size and pages, the summary");
    app.add_option("--images", images,
           "write every image and raster pattern that decodes whole as an RGB PNG into DIR (made when missing)")
        ->type_name("DIR");
    app.add_option("FILE", name, "the job, read whole up to 1 GiB (standard input when absent or \"-\")");
    if (const std::optional<int> status =
            commandLine.parse(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr))
        return *status;
    options.residentFonts.insert(residentFonts.begin(), residentFonts.end());
    const std::filesystem::path imagesDirectory = images;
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
