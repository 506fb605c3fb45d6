#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The reader of psdsc: it takes a PostScript job apart as it reaches a
// printer (PJL framing, Ctrl-D, the tagged binary protocol) and reads the
// DSC 3.0 structure of what is left. It shares no code with the engine's
// PostScript writer.
namespace psdsc {

// How the plain PostScript was found inside a job.
struct Framing {
    bool pjl = false;           // PJL commands before it were taken off
    bool ctrlD = false;         // a Ctrl-D before or after it was taken off
    bool taggedBinary = false;  // it was quoted by the tagged binary protocol
};

// Why a job has no plain PostScript, or the first structure fault: the line
// (1 for the first; 0 for a fault of the framing) and the fault.
struct Problem {
    size_t line = 0;
    std::string message;
};

// Takes the PJL framing off `job` (the commands before the language switch,
// and everything from the next universal exit on), a leading and a
// trailing Ctrl-D, and the tagged binary quoting when the PostScript starts
// with the protocol's switch. False, with `problem` set, for a job without
// PostScript or with a quoting byte at its very end.
bool extract(std::string_view job, std::string& postscript, Framing& framing, Problem& problem);

struct Options {
    // Also fail on the structure faults below; without it only the listing
    // is made and only a job that is not DSC 3.0 fails.
    bool check = false;
};

// Lists the DSC structure of plain PostScript into `listing`: the header
// comments, each resource with the lines it spans, the prolog and setup,
// each page, the trailer's comments. With `options.check`, fails on the
// first fault with its line: comments out of order, a page ordinal out of
// sequence, a resource begun and not ended (or ended without a start), a
// trailer's page count unlike the pages written, an "(atend)" comment the
// trailer does not give, text after "%%EOF", a missing "%%EOF". The listing
// holds what was read up to a fault.
bool read(std::string_view postscript, const Options& options, std::string& listing, Problem& problem);

}  // namespace psdsc
