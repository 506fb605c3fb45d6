#pragma once
#include "platform/win/WinTypes.h"

#include <string>
#include <vector>

// What the toolbox's command line asks for. The entry point fills one; the
// application object keeps its own copy, with the atoms flag cleared.
struct ToolboxCommandLine {
    char printerName[64] = {};    // the printer to select at start, by its printer name
    char portText[256] = {};      // the port part of "-D", carried to a running toolbox
    int idleExit = 0;             // "-K" or "-J": end after the idle time-out
    int handOver = 0;             // "-J": a second start hands the printer to the running toolbox
    int startHidden = 0;          // "-I": the property sheet is hidden after it is made
    int noPrinterGiven = 0;       // no "-D", "-I", "-J" or "-K" was given
    int atoms = 0;                // "-Da": the "-D" argument names global atoms; parsing only
    int closeRunningToolbox = 0;  // the whole command line is "Killall"
    int allowSecondInstance = 0;  // "-C"
};

// Reads and deletes the global atoms that the "-Da" form names; a test or
// fuzz body gives its own table.
class CommandLineAtoms {
public:
    virtual ~CommandLineAtoms() = default;
    // The atom's text into buffer (size characters, terminated); false, with
    // nothing deleted, when the atom cannot be read.
    virtual bool TakeAtom(ATOM atom, char* buffer, int size) = 0;
};

// The global atom table of the platform.
CommandLineAtoms& GlobalCommandLineAtoms();

// Fills the record from the command-line text without the program's path
// (at most 511 characters of it are read); never fails. Switches are written
// inside double quotes: "-D port,printer", "-K"; nothing before the first
// double quote counts. Texts too long for their fields are cut.
void ParseToolboxCommandLine(const char* text, ToolboxCommandLine& out, CommandLineAtoms& atoms);
void ParseToolboxCommandLine(const char* text, ToolboxCommandLine& out);

// The Windows command line of a program's arguments (without the program):
// joined by blanks, each argument that begins with '-' in double quotes, so
// that the arguments -J and "-D LPT1:,Quill" read "-J" "-D LPT1:,Quill".
std::string WindowsCommandLine(const std::vector<std::string>& arguments);
