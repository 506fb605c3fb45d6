#pragma once
#include <ostream>
#include <string>
#include <vector>

// kvtoolbox: runs the toolbox's entry in this process against the state root
// (the simulated spooler, pmlsim, snmpd) and tells what a user would notice.
//
//   kvtoolbox --headless --snapshot DIR [--for SECONDS] [--capabilities FILE]
//             [--browser PROGRAM] [--retailers FILE] [--do ACTION]...
//             [-- ARGUMENTS]
//   kvtoolbox --help
//
// Each change a user would notice is one line on `out`, seconds since the
// start first: the status line, the sheet shown or hidden, its page and
// printer, the tray icon and its tip, the alert card opened or closed, a beep,
// a dialog, message box or menu shown or closed, the cursor shown, an
// address handed to the browser. After each change the sheet is written as
// DIR/NNNN-sheet.png, and every dialog shown, and again after each action
// while it is open, as DIR/NNNN-dialog.png, through the drawing context.
//
// --for ends the toolbox after so many seconds (it may end before);
// --capabilities puts a compiled resource file in front of the services
// library's capability data (the test capability set); --browser names the
// program that gets web addresses, in place of xdg-open; --retailers names
// the retailer list of ink ordering in place of the one beside the program
// (whose first-start choice is a modeless dialog, told as "dialog: shown
// ... (modeless)" and pictured like the others); the program
// arguments are the toolbox's own, as kvtbox takes them. Actions run in
// order, one per pass of the watch (every 20 ms) once the toolbox shows its
// sheet; a dialog an action opens stays open for the actions after it. A
// control is looked for in the open dialog (a printer service's dialog on the
// service worker's thread too), else in the first-start retailer dialog, else
// in the sheet and its page:
//   page:N          shows page N of the sheet
//   press:ID        presses the control
//   click:ID[:KEYS] a left click on the control, with the mouse key state
//                   (MK_ bits; 13 is the left button with Shift and Control)
//   hover:ID        the mouse over the control; writes DIR/NNNN-hover.png,
//                   its dialog as the screen shows it then
//   choose:ID:N     chooses item N of the combo or list box
//   type:ID:TEXT    types the text into the edit control
//   tray:left       a click on the tray icon; tray:right opens its menu
//   tray:COMMAND    opens the tray menu and chooses the command
//   card:ACTION     answers the alert card (8 acknowledges it)
//   open:TEMPLATE   opens the toolbox's dialog of that template (160, 178,
//                   185, 191, 192, 193, 202, 1625, 1630, 1646, 1669, 1676,
//                   1681)
//   gauge:P,P,P,P   opens the gauges at the four positions
//   wait:SECONDS    waits before the next action
//   until:TEXT      holds the next actions until a line has told the text
//   await:ID        holds the next actions until the open dialog has the
//                   control (a printer service's dialogs come one by one)
// The answer is the entry's; 0 after --help, which prints the usage on `out`;
// 2 for a wrong command line, with the usage on `err`; 1 when the snapshot
// folder cannot be made.
int runKvtoolbox(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
