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
// is read whole, up to 1 GiB; an input that cannot be read prints one line
// and exits with 2, as a wrong command line does after its fault and the
// usage (tools/cli/ToolCommandLine.h).
//
// --extract-fonts DIR writes the table segment of each TrueType soft font
// header into DIR as font-ID.ttf (font-ID-N.ttf for the Nth redefinition
// of a font number), a font file any TrueType reader opens; a file that
// cannot be written prints one line and exits with 2.
#include "platform/files/AtomicFile.h"
#include "platform/files/InputFile.h"
#include "platform/files/PrintableName.h"
#include "tools/cli/ToolCommandLine.h"
#include "tools/pcldump/PclDecoder.h"

#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <unistd.h>

namespace {

constexpr size_t kMaxJobBytes = size_t(1) << 30;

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
    kv::tools::ToolCommandLine commandLine("pcldump",
        "lists a PCL 5 job with its KV-GL/2 vector graphics, one command a line, with the soft fonts, characters "
        "and raster rows it sends, and checks it",
        {"pcldump [--check] [--summary] [--extract-fonts DIR] [FILE]"}, {"pcldump --check --summary out/sample.pcl"},
        "A malformed job prints the listing up to the fault, then the byte offset and the fault on standard error, "
        "and exits with 1; an input that cannot be read exits with 2.\n");
    CLI::App& app = commandLine.app();
    pcldump::DecodeOptions options;
    options.summary = true;
    std::vector<pcldump::ExtractedFont> fonts;
    std::string fontDirectory;
    bool summaryOnly = false;
    std::string name = "-";
    app.add_flag("--check", options.check,
        "also fail a soft font selected before it is defined, a character printed before it is sent, a checksum "
        "that does not hold, raster rows that do not fit, an unpaired vector language");
    app.add_flag("--summary", summaryOnly, "leave the command listing out: the job's size, the summary, the verdict");
    app.add_option("--extract-fonts", fontDirectory,
           "write each TrueType soft font header's table segment into DIR as font-ID.ttf")
        ->type_name("DIR")
        ->check(kv::tools::kNotEmpty);
    app.add_option("FILE", name, "the job, read whole up to 1 GiB (standard input when absent or \"-\")");
    if (const std::optional<int> status =
            commandLine.parse(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr))
        return *status;
    if (!fontDirectory.empty()) options.extractedFonts = &fonts;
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
