#pragma once
#include <ostream>
#include <string>
#include <vector>

// kvprint: prints the built-in sample document through a driver instance of
// the Linux host into a printer-language file or a spooler queue.
//
//   kvprint [--output FILE] [--pages N] [--language NAME] [--spool PRINTER]
//           [--model FILE] [--help]
//
// --output names the file (default out/sample.pxl; its directory is made for
// the default only), --pages the page count (1 to 9999, default 3),
// --language the printer language (pclxl), --spool sends the job to a
// spooler printer instead of a file, --model the printer's driver data file
// (default the Quillmark Q30/Q80 file the build made). The file appears
// whole or not at all. An error prints one line on `err` and answers 1 (2
// for a wrong command line).
int runKvprint(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
