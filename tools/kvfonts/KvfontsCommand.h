#pragma once
#include <ostream>
#include <string>
#include <vector>

// kvfonts: font files installed into a printer of the simulated spooler by
// hand, as the font installer of the settings plug-in installs them.
//
//   kvfonts install PRINTER [--name TEXT] FILE...
//   kvfonts list PRINTER
//   kvfonts dump FILE
//
// install takes printer font metrics (PFM), cartridge (PCM) and font
// description (KVD) files, each by its extension: descriptions are copied as
// storages of their own, the other fonts go into one new description of the
// next free DIMM storage, named TEXT (a cartridge gives it its name). It
// prints each storage the install wrote with its fonts (name, selection
// string, character-set codes), then the files that could not be read, the
// fonts refused and the fonts without a screen font. list prints every font
// storage of the printer: its path, its disabled bit and the fonts the
// engine reads from it. dump prints a description file's header and fonts.
//
// An error prints one line on `err` and answers 1; a wrong command line
// prints its fault and the usage and answers 2; an install that took
// nothing answers 1.
int runKvfonts(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
