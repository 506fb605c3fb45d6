#pragma once
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// kvdrvui sheet PRINTER --document|--device [--script FILE] [--png DIR]
//     [--in FILE] [--out FILE]
//
// Shows a printer's document sheets (DrvDocumentProperties with a prompt,
// starting from the printer's current DEVMODE) or its device sheets
// (PrinterProperties) headless, through KVDRVUI loaded from the driver
// directory. The script plays a user's actions, one a line:
//   page N            the sheet's tab N (from 0)
//   press ID          a click on the control
//   choose ID INDEX   an item of a combo, list or tab control
//   type ID TEXT      new text in an edit control
//   spin ID N         N presses of a spin control's up arrow (down below 0)
//   slide ID N        a track bar's thumb moved to N
//   scroll ID N       a scroll bar's thumb dragged to N
//   click ID X Y      a left click at (X, Y) of the control
//   key ID left|right an arrow key pressed on the control
//   answer ok|cancel|yes|no   the button the next message box is answered with
//   ok | cancel       the sheet's buttons
// Blank lines and lines from '#' are skipped. A script that neither
// confirms nor cancels is ended by a cancel; no script cancels at once.
// Then it prints the journal of what was shown, the answer, and the DEVMODE
// fields that changed (the private settings as one line). With --png each
// page's picture is written first, DIR/page-N.png, each file whole or not
// at all. The document sheets start from the DEVMODE of --in when given;
// --out receives the DEVMODE they return, only when they were confirmed
// (OK), so a cancelled sheet writes no file.
//
// Answers 0 when the sheets were shown and every picture written, 1 on
// failure (a bad script among them), 2 for a wrong command line.
namespace kvdrvui {

// What kvdrvui sheet shows: the document sheets or the device sheets (which
// take and give no DEVMODE), the script, the pictures' folder, the DEVMODE
// files.
struct SheetRequest {
    bool document = true;
    std::optional<std::filesystem::path> script, pictures, input, output;
};

int runSheet(const std::string& printer, const SheetRequest& request, std::ostream& out, std::ostream& err);

}  // namespace kvdrvui
