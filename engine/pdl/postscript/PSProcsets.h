#pragma once
#include <string_view>

// The PostScript texts the writer sends as DSC resources, each ending with
// CR LF so that the comment after it begins a line.
namespace PSProcsets {

// The main procedure set, written after "/KV_Standard_Proc ": a dictionary
// of the short drawing operators and the small drawing state they keep
// (brush and pen paints, fill and clip rules, the box of the next figure,
// image and pattern parameters). A page's operators leave nothing on the
// operand stack, except that the pattern data leaves its pattern for the
// brush or pen operator that follows.
std::string_view standardProc();
// The compatibility procedure set, written after "/MS_Win35_Proc ": short
// names for application PostScript that the setup makes available.
std::string_view compatibilityProc();
// The error handler: replaces handleerror so that an error prints a report
// page (the error, the offending command, the memory and the three stacks).
std::string_view errorHandler();

}  // namespace PSProcsets
