// pcldump: lists a PCL 5 job with its embedded vector graphics, one command
// a line, with the fonts, characters and raster rows it sends.
//
//   pcldump [--check] [--summary] [--extract-fonts DIR] [FILE]
//                                 (standard input when FILE is absent or "-")
//
// --summary leaves the command listing out of a job that reads whole: a line
// with the job's size, then the summary and the checks' verdict.
// --check also fails a job that selects a soft font before defining it,
// prints a character before sending it, sends a font header or character
// whose checksum does not hold, sends raster rows that do not fit the
// declared width or count, or leaves the vector language unpaired. A
// malformed job prints the listing up to the fault, then one line naming
// the byte offset and the fault on standard error, and exits with 1. A job
// is read whole, up to 1 GiB; an input that cannot be read or a wrong
// command line prints one line and exits with 2.
//
// --extract-fonts DIR writes the table segment of each TrueType soft font
// header into DIR as font-ID.ttf (font-ID-N.ttf for the Nth redefinition
// of a font number), a font file any TrueType reader opens; a file that
// cannot be written prints one line and exits with 2.
#include "platform/files/AtomicFile.h"
#include "platform/files/InputFile.h"
#include "platform/files/PrintableName.h"
#include "tools/pcldump/PclDecoder.h"

#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <string_view>
#include <vector>
#include <unistd.h>

namespace {

constexpr size_t kMaxJobBytes = size_t(1) << 30;
constexpr const char* kUsage = "usage: pcldump [--check] [--summary] [--extract-fonts DIR] [FILE]\n";

// Writes each extracted font; false (with a message) at the first failure.
bool writeFonts(const std::filesystem::path& directory, const std::vector<pcldump::ExtractedFont>& fonts)
{
    std::map<int64_t, int> seen;
    for (const pcldump::ExtractedFont& font : fonts) {
        const int n = seen[font.fontId]++;
        std::string name = "font-" + std::to_string(font.fontId);
        if (n > 0) name += "-" + std::to_string(n);
        const std::filesystem::path file = directory / (name + ".ttf");
        const std::string_view bytes(reinterpret_cast<const char*>(font.file.data()), font.file.size());
        if (!kv::platform::replaceFile(file, bytes)) {
            std::cerr << "pcldump: cannot write " << kv::platform::printableName(file.string()) << "\n";
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    pcldump::DecodeOptions options;
    options.summary = true;
    int first = 1;
    std::vector<pcldump::ExtractedFont> fonts;
    std::string fontDirectory;
    bool summaryOnly = false;
    for (bool more = true; more && first < argc;) {
        const std::string argument = argv[first];
        if (argument == "--check") {
            options.check = true;
            ++first;
        } else if (argument == "--summary") {
            summaryOnly = true;
            ++first;
        } else if (argument == "--extract-fonts" && first + 1 < argc && fontDirectory.empty()) {
            fontDirectory = argv[first + 1];
            options.extractedFonts = &fonts;
            first += 2;
        } else {
            more = false;
        }
    }
    if (argc - first > 1 || (argc > first && std::string(argv[first]).starts_with("--")) ||
        (options.extractedFonts != nullptr && fontDirectory.empty())) {
        std::cerr << kUsage;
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
    if (summaryOnly && !ok) listing.clear();
    if (summaryOnly && ok) {
        // The summary is the listing's last part: the job's size, then it.
        const size_t summary = listing.rfind("Summary: escapes ");
        std::cout << (name == "-" ? std::string("-") : shown) << ": PCL 5 job, " << input.bytes.size() << " bytes\n";
        if (summary != std::string::npos) listing.erase(0, summary);
        if (options.check)
            listing += "Checks passed: soft fonts, characters, checksums, raster rows, language switches\n";
    }
    std::cout << listing << std::flush;
    if (options.extractedFonts != nullptr && !writeFonts(fontDirectory, fonts)) return 2;
    if (!ok) {
        std::cerr << "pcldump: " << (name == "-" ? std::string("-") : shown) << ": offset " << error.offset << ": "
                  << error.message << "\n";
        return 1;
    }
    return 0;
}
