// psdsc: takes a PostScript job apart as a printer receives it and lists its
// DSC structure: the header comments, the resources, the prolog and setup,
// the pages and the trailer.
//
//   psdsc [--check] [--extract OUT] [FILE]   (standard input when FILE is
//                                             absent or "-")
//
// The PJL framing, a Ctrl-D at either end and the tagged binary quoting are
// taken off first; --extract writes what is left, the plain PostScript, to
// OUT ("-" for standard output) instead of listing it. --check also fails a
// job whose structure is faulty (comments out of order, a page ordinal out
// of sequence, a resource not ended, a trailer's page count unlike the pages
// written, an "(atend)" comment not given in the trailer, no "%%EOF"). A
// fault prints the listing up to it, then one line naming the line and the
// fault on standard error, and exits with 1. A job is read whole, up to
// 1 GiB; an input that cannot be read prints one line and exits with 2, as a
// wrong command line does after its fault and the usage
// (tools/cli/ToolCommandLine.h).
#include "platform/files/InputFile.h"
#include "platform/files/OutputFile.h"
#include "platform/files/PrintableName.h"
#include "tools/cli/ToolCommandLine.h"
#include "tools/psdsc/PsdscReader.h"

#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The largest job read.
constexpr size_t kMaxJobBytes = size_t(1) << 30;

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    kv::tools::ToolCommandLine commandLine("psdsc",
        "takes a PostScript job apart as a printer receives it and lists its DSC structure: the header comments, "
        "the resources, the prolog and setup, the pages and the trailer",
        {"psdsc [--check] [--extract OUT] [FILE]"}, {"psdsc --check out/sample.ps"},
        "The PJL framing, a Ctrl-D at either end and the tagged binary quoting are taken off first. A fault prints "
        "the listing up to it, then the line and the fault on standard error, and exits with 1; an input that "
        "cannot be read exits with 2.\n");
    CLI::App& app = commandLine.app();
    psdsc::Options options;
    std::string extractTo;
    std::string name("-");
    app.add_flag("--check", options.check,
        "also fail a faulty structure: comments out of order, a page ordinal out of sequence, a resource not "
        "ended, a trailer's page count unlike the pages, an (atend) comment not given, no %%EOF");
    app.add_option("--extract", extractTo,
           "write the plain PostScript to OUT (\"-\" for standard output) instead of listing it")
        ->type_name("OUT")
        ->check(kv::tools::kNotEmpty);
    app.add_option("FILE", name, "the job, read whole up to 1 GiB (standard input when absent or \"-\")");
    if (const std::optional<int> status = commandLine.parse(args, std::cout, std::cerr)) return *status;
    const std::string shown = name == "-" ? "standard input" : kv::platform::printableName(name);
    const kv::platform::InputBytes input = name == "-" ? kv::platform::readInputStream(STDIN_FILENO, kMaxJobBytes)
                                                       : kv::platform::readInputFile(name, kMaxJobBytes);
    if (!input) {
        std::cerr << "psdsc: cannot read " << shown << ": " << input.problem() << "\n";
        return 2;
    }
    const std::string where = name == "-" ? std::string("-") : shown;

    std::string postscript;
    psdsc::Framing framing;
    psdsc::Problem problem;
    if (!psdsc::extract(input.bytes, postscript, framing, problem)) {
        std::cerr << "psdsc: " << where << ": " << problem.message << "\n";
        return 1;
    }
    if (!extractTo.empty()) {
        std::string reason;
        const std::string target = extractTo == "-" ? "/dev/stdout" : extractTo;
        const std::unique_ptr<kv::platform::OutputFile> file = kv::platform::OutputFile::open(target, reason);
        if (!file) {
            std::cerr << "psdsc: cannot write " << kv::platform::printableName(extractTo) << ": " << reason << "\n";
            return 2;
        }
        if (!file->write(postscript.data(), postscript.size()) || !file->commit()) {
            std::cerr << "psdsc: cannot write " << kv::platform::printableName(extractTo) << ": " << file->problem()
                      << "\n";
            return 2;
        }
        if (!options.check) return 0;
    }

    std::string listing;
    const bool ok = psdsc::read(postscript, options, listing, problem);
    if (extractTo.empty()) {
        if (framing.pjl) std::cout << "PJL framing taken off\n";
        if (framing.taggedBinary) std::cout << "tagged binary quoting undone\n";
        std::cout << listing << std::flush;
    }
    if (!ok) {
        std::cerr << "psdsc: " << where << ": line " << problem.line << ": " << problem.message << "\n";
        return 1;
    }
    return 0;
}
