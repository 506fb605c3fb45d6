#pragma once
#include <ostream>
#include <string>
#include <vector>

// kvsheet: a person's look at the dialog templates the settings pages are
// built on.
//
//   kvsheet template ID [--module FILE] [--png FILE]
//   kvsheet preview PRINTER ... --png FILE     (see PreviewCommand.h)
//
// template prints the template's caption and size in dialog units, then one
// line per item: its id, class, text and style in hex. With --png it also
// shows the template as a dialog and writes its picture; the file is whole
// or not written at all. The module is the driver's resource library beside
// kvsheet unless --module names another.
//
// An error prints one line on `err` and answers 1 (2 for a wrong command
// line).
int runKvsheet(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
