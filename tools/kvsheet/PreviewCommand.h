#pragma once
#include <ostream>
#include <string>
#include <vector>

// kvsheet preview: the print preview of a printer's settings as a picture.
//
//   kvsheet preview PRINTER [--devmode FILE] [--set KEY=VALUE]...
//                   [--watermark NAME] [--size W H] --png FILE
//
// The settings are the printer's defaults, or those a DEVMODE file of the
// printer's driver carries, changed by each --set in order (a key by name,
// with or without "eAttr_", or by number; the value a 16-bit number). With
// --watermark the watermark of that name is selected; when the settings
// hold no definition of that name, one is added with the name as its text,
// diagonal, in bold 72-point Arial, before the --set changes apply. The
// preview item is W by H pixels (200 by 260 unless given); the picture is
// written whole or not at all. The output tells where the sheet and the
// paper-size label lie in the item ("sheet L,T,R,B", "label L,T,R,B").
//
// An error prints one line on `err` and answers 1 (2 for a wrong command
// line). `args` starts after the word "preview".
int runPreview(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
