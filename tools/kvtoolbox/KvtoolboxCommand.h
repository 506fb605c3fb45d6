#pragma once
#include <ostream>
#include <string>
#include <vector>

// kvtoolbox: runs the toolbox's entry in this process against the state root
// (the simulated spooler, pmlsim, snmpd) and tells what a user would notice.
//
//   kvtoolbox --headless --snapshot DIR [--for SECONDS] [--capabilities FILE]
//             [--do ACTION]... [-- PROGRAM ARGUMENTS]
//
// Each change a user would notice is one line on `out`, seconds since the
// start first: the status line, the sheet shown or hidden, its page and
// printer, the tray icon and its tip, the alert card opened or closed, a beep,
// a dialog, message box or menu shown or closed. After each change the sheet
// is written as DIR/NNNN-sheet.png, and every dialog shown as
// DIR/NNNN-dialog.png, through the drawing context.
//
// --for ends the toolbox after so many seconds (it may end before);
// --capabilities puts a compiled resource file in front of the services
// library's capability data (the test capability set); the program
// arguments are the toolbox's own, as kvtbox takes them. Actions run in
// order, one per pass of the watch (every 20 ms) once the toolbox shows its
// sheet:
//   page:N          shows page N of the sheet
//   press:ID        presses the control of the sheet or its page
//   choose:ID:N     chooses item N of the combo or list box
//   tray:left       a click on the tray icon; tray:right opens its menu
//   tray:COMMAND    opens the tray menu and chooses the command
//   card:ACTION     answers the alert card (8 acknowledges it)
//   wait:SECONDS    waits before the next action
// The answer is the entry's; 2 for a wrong command line, 1 when the
// snapshot folder cannot be made.
int runKvtoolbox(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
