#pragma once
#include <ostream>
#include <string>
#include <vector>

// kvprint: prints the built-in sample document, or a text file, through a
// driver instance of the Linux host into a printer-language file or a
// spooler queue.
//
//   kvprint [--output FILE] [--pages N | --text FILE] [--language NAME]
//           [--spool PRINTER] [--model FILE] [--help]
//
// --output names the file (default out/sample.pxl, out/sample.ps for
// PostScript, out/sample.pcl for PCL 5e; its directory is made for the default only), --pages the sample's page count (1 to 9999, default 4:
// one page of each kind), --text a UTF-8 text file to print instead of the
// sample (TextDocument.h tells how it is set),
// --language the printer language (pclxl, postscript through the
// Quillmark Q80 PS model, in colour, or pcl5e through the Quillmark Q80 PCL
// 5C model), --spool sends the job to a spooler
// printer instead of a file, --model the printer's driver data file
// (default the file the build made for the language's model). A file appears whole
// or not at all (kv::platform::OutputFile tells how, with FIFOs, devices and
// links); a write that fails, a full disk among them, is told as such. An
// error prints one line on `err`, names in it with their control characters
// escaped, and answers 1 (2 for a wrong command line).
int runKvprint(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
