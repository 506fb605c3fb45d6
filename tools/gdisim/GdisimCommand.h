#pragma once
// gdisim: loads a printer graphics driver into the simulated graphics engine
// and replays a script of drawing calls on it, one call a line:
//
//   printer "Name" [model=M]  the spooler printer to print on (made when
//                             missing); with a model (a driver data file, or
//                             a model name of the build's models) it is
//                             installed as the driver's user interface would
//                             (see PrinterInstall.h)
//   setdata NAME VALUE        a 32-bit printer-data value
//   enable [FIELD=V ...] [devmode=FILE | settings=NAME:V,...]
//                             enable a device; the DEVMODE is a public part, or
//                             the whole one of the file (as an application
//                             saved it, at most 64 KiB), with the public fields
//                             named by their DEVMODE names (dmOrientation=2,
//                             dmFormName="A4") and the short width, height,
//                             bpp, copies and dpi set with their dmFields bits;
//                             settings= adds the driver's private part: the
//                             printer's default settings with those values
//                             (RenderMode:3,PrintOnBackSide:1)
//   reset [as enable]         reset the device with a new DEVMODE
//   startdoc "Name"  startpage  sendpage  enddoc [abort]  disable
//   load                      load the driver now (otherwise the first call does)
//   clip none | clip [path] L T R B [L T R B ...]
//                                            the clip of the calls that follow; with
//                                            path a complex one asks to be taken as a path
//   fill [colour=C] [winding] X,Y X,Y ... [| X,Y ...]   fill closed figures
//   stroke [colour=C] [width=W] [closed] X,Y X,Y ... [| X,Y ...]
//                                            stroke figures, open unless closed
//   strokefill [colour=C] [fillcolour=C] [width=W] X,Y X,Y ... [| X,Y ...]
//                                            stroke and fill closed figures
//       with either: bezier (each figure's points after the first are
//       Bezier triplets, a short tail lines), ellipse (the path is marked as
//       one), style=A,B,... (dashes: device units with a width, else style
//       units), alternate, startgap, join=round|bevel|miter,
//       cap=round|square|butt, miter=M
//   rect L T R B [colour=C] [rop=R]          block transfer without a source
//   paint [colour=C]                         paint the clip
//   image L T R B [rop=R] [bpp=1|4|8|16|24|32|rle4|rle8]
//                                            block transfer of a gradient source of that size
//                                            (1, 4 and 8 bits: indexed grey; rle4 and rle8:
//                                            the 4- and 8-bit source as run-length data)
//        [palette=C,C,...] [xlate=table|vector]
//                                            an indexed source's own colours; the translation's
//                                            table as pulXlate (table) or through
//                                            XLATEOBJ_piVector only (vector)
//   copybits L T R B [bpp=...]               the same as a copy
//   stretch L T R B [halftone] [again]       stretch an 8 x 8 gradient source into the rectangle;
//                                            again: the last transfer's source surface itself
//   text X Y "Text" [font=F] [size=S] [colour=C] [opaque=C] [enumerate]
//        [underline] [strikeout] [codepage=N] the run's extra rectangles and code page (default 1252)
//        [bytes=HEX]                         the text as bytes of the code page (then no "Text")
//        [glyphindex]                        the text is glyph numbers ("36, 72 79")
//        [charinc=N]                         a fixed increment of N pixels between glyphs
//        [angle=DEG] [shear=PCT] [stretch=PCT] [mirror]
//                                            the font's transform: turned counter-clockwise,
//                                            slanted, widened, right to left
//        [bold] [italic]                     simulated by the engine
//        [vertical]                          the font's "@" face: runs go down the page
//        [raster] [device]                   a raster or device font object (no font file)
//        [face=N]                            the member of a font collection (default 0)
//   escape N [HEX] [out=S]                   DrvEscape with the bytes as input and an
//                                            output of S bytes (256 unless given; 0: none)
//   drawescape N [HEX]                       DrvDrawEscape with the bytes as input
//   fontmgmt MODE [HEX] [font=F] [size=S] [out=S]
//                                            DrvFontManagement for the font at that em
//                                            height, with an output of S bytes (0 unless given)
//       each prints "NAME N -> ANSWER", and with out= the output's bytes in hex
//       after it (filled with CC before the call)
//
// Lines that set the engine's faults and answers (EngineControl):
//
//   engine [version=N] [record=N]   the version and enable-record size the
//                                   driver is loaded with (before it is)
//   abort on|off                    EngCheckAbort's answer
//   abort after N                   EngCheckAbort answers FALSE N more
//                                   times, then TRUE (a job cancelled while
//                                   it prints)
//   failalloc KIND N [RUN]          the N-th allocation of the kind fails,
//                                   and with it the RUN - 1 after it
//                                   (memory, bitmap, path, clip, brush,
//                                   palette, semaphore); 0 clears it
//   spooler [chunk=N] [capacity=N] | spooler clear
//                                   short writes and a job's capacity
//   throw SERVICE                   the next call of the engine service throws
//
// A call line may end in "=> ANSWER [error=N]": the answer it expects (TRUE,
// FALSE or a number) and the thread's last error after the call. Such a line
// probes the driver: the engine passes the call on even when its own order
// would refuse it, and the replay goes on whatever it answers; an answer
// other than the expected one is reported and makes the exit status 1.
//
// Colours are 0xRRGGBB; fill, stroke and paint take hatch=N (0 to 5) for a
// hatch brush of the colour, or pattern=1|4|8|24 [bottomup] [patternfile=PNG] for a brush of an
// 8 x 8 checker of the colour and white (or of the PNG's picture, at most 256 pixels a
// side) in that format; lines starting with # are comments. Coordinates are
// 32-bit, an image holds at most 2^24 pixels, a script at most 16 MiB and a
// font file at most 64 MiB. The spooled bytes of every document go to the
// output file (kv::platform::OutputFile tells how it is written). --devinfo
// prints every field of the capability records the driver filled, and the
// device surface's hooks, after each enable and reset.
#include <iosfwd>
#include <string>
#include <vector>

namespace kv::gdi {

// Runs gdisim with its command-line arguments (without the program name);
// answers the exit status: 0, 1 for a failed script line or an answer other
// than expected, 2 for a wrong command line (with the usage on `err`) or a
// driver that cannot be loaded; 0 after --help, which prints on `out`.
int runGdisim(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace kv::gdi
