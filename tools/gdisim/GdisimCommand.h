#pragma once
// gdisim: loads a printer graphics driver into the simulated graphics engine
// and replays a script of drawing calls on it, one call a line:
//
//   printer "Name"            the spooler printer to print on (made when missing)
//   setdata NAME VALUE        a 32-bit printer-data value
//   enable [width=W] [height=H] [bpp=B] [copies=N] [dpi=D]
//                             enable a device; the fields go into the DEVMODE
//   reset [fields as enable]  reset the device with a new DEVMODE
//   startdoc "Name"  startpage  sendpage  enddoc [abort]  disable
//   clip none | clip L T R B [L T R B ...]   the clip of the calls that follow
//   fill [colour=C] [winding] X,Y X,Y ...    fill a closed polygon
//   stroke [colour=C] [width=W] X,Y X,Y ...  stroke a polyline
//   rect L T R B [colour=C] [rop=R]          block transfer without a source
//   paint [colour=C]                         paint the clip
//   image L T R B [rop=R]                    block transfer of a gradient source of that size
//   stretch L T R B [halftone]               stretch an 8 x 8 gradient source into the rectangle
//   text X Y "Text" [font=F] [size=S] [colour=C] [opaque=C] [enumerate]
//   escape N [HEX]                           DrvEscape with the bytes as input
//
// Colours are 0xRRGGBB; fill and paint take hatch=N (0 to 5) for a hatch
// brush of the colour; lines starting with # are comments. Coordinates are
// 32-bit, an image holds at most 2^24 pixels, a script at most 16 MiB and a
// font file at most 64 MiB. The spooled bytes of every document go to the
// output file (kv::platform::OutputFile tells how it is written).
#include <iosfwd>
#include <string>
#include <vector>

namespace kv::gdi {

// Runs gdisim with its command-line arguments (without the program name);
// answers the exit status: 0, 1 for a failed script line, 2 for bad usage.
int runGdisim(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace kv::gdi
