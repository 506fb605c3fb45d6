#pragma once

// kvbus debug [--png FILE] [killall | showall | hideall | COMMAND...]
// A command word closes, shows or hides a debug window open in another
// process of the state root and returns at once. Otherwise the bus's debug
// window runs in this process: the menu commands given (numbers) are chosen
// from its menu bar in order, as a user would; then its log is printed and a
// picture of the window written to FILE (default debugwindow.png), and the
// window is closed. Without commands the window stays until it is closed from
// elsewhere (kvbus debug killall), and its log is printed then. argv[0] is
// the command. 0 when every command could be chosen and the picture written.
int runDebug(int argc, char** argv);
