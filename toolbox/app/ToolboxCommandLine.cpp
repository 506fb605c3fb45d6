/*
 * Turns the toolbox's start text into a record of switches and printer names, and builds such a
 * text from separate arguments. The parser clears the record, settles an empty text and "Killall",
 * then steps from one quoted switch to the next and chooses by the letter after the minus. The D
 * switch passes its argument to a helper that fills the name fields from the text itself or from
 * atoms. Reading a global atom also gives up a reference to it, so a text in the atoms form is
 * meant to be parsed once.
 */
#include "toolbox/app/ToolboxCommandLine.h"

#include "platform/kvcommon/CSString.h"
#include "platform/ui/WinUser.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

constexpr size_t kWorkingCopy = 511;

class GlobalAtoms final : public CommandLineAtoms {
public:
    bool TakeAtom(ATOM atom, char* buffer, int size) override
    {
        if (GlobalGetAtomNameA(atom, buffer, size) == 0) return false;
        // Deleted only after a successful read; this lowers the atom's reference count, and the
        // atom goes when the count reaches zero.
        GlobalDeleteAtom(atom);
        return true;
    }
};

template <size_t N>
void copyCut(char (&field)[N], std::string_view text)
{
    // One place is kept for the terminator, so a field of 64 holds at most 63 characters.
    size_t n = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), n);
    field[n] = 0;
}

std::string_view withoutTrailingColon(std::string_view text)
{
    if (!text.empty() && text.back() == ':') text.remove_suffix(1);
    return text;
}

// The part's leading decimal digits as an atom number; 0 names no atom.
ATOM atomNumber(std::string_view part)
{
    unsigned long value = 0;
    for (char c : part) {
        if (c < '0' || c > '9') break;
        // The value wraps at 32 bits and its low 16 bits are the atom: "65537" gives 1, and
        // "65536" gives 0, which names no atom.
        value = (value * 10 + static_cast<unsigned long>(c - '0')) & 0xFFFFFFFFul;
    }
    return static_cast<ATOM>(value & 0xFFFF);
}

// "port,printer" as text or, in the atoms form, as two atom numbers; or
// "model? printer", which names only the printer.
void readPrinterArgument(std::string_view argument, ToolboxCommandLine& out, CommandLineAtoms& atoms)
{
    if (argument.empty()) return;
    if (size_t model = argument.find("model?"); model != std::string_view::npos) {
        out.printerName[0] = 0;
        out.portText[0] = 0;
        // The search starts behind the six characters of "model?", and all text after the first
        // blank is the name: "model?X Quill 5" gives "Quill 5".
        size_t blank = argument.find(' ', model + 6);
        if (blank != std::string_view::npos && blank + 1 < argument.size())
            copyCut(out.printerName, argument.substr(blank + 1));
        return;
    }
    size_t comma = argument.find(',');
    std::string_view port = argument.substr(0, comma);
    bool hasPrinter = comma != std::string_view::npos;
    std::string_view printer;
    if (hasPrinter) {
        printer = argument.substr(comma + 1);
        // A second comma ends the printer's name, so "LPT1:,Quill,x" gives "Quill".
        printer = printer.substr(0, printer.find(','));
    }
    if (!out.atoms) {
        // "LPT1:" is stored as "LPT1", but a network path, which starts with two backslashes, is
        // kept as it is.
        copyCut(out.portText, port.substr(0, 2) == "\\\\" ? port : withoutTrailingColon(port));
        if (hasPrinter) copyCut(out.printerName, printer);
        return;
    }
    char text[256];
    if (ATOM atom = atomNumber(port); atom && atoms.TakeAtom(atom, text, sizeof text))
        copyCut(out.portText, withoutTrailingColon(text));
    if (!hasPrinter) return;
    if (ATOM atom = atomNumber(printer); atom && atoms.TakeAtom(atom, text, sizeof out.printerName))
        copyCut(out.printerName, text);
}

}  // namespace

CommandLineAtoms& GlobalCommandLineAtoms()
{
    static GlobalAtoms atoms;
    return atoms;
}

void ParseToolboxCommandLine(const char* text, ToolboxCommandLine& out, CommandLineAtoms& atoms)
{
    out = ToolboxCommandLine {};
    if (!text || !*text) {
        out.noPrinterGiven = 1;
        return;
    }
    if (CSiStrcmpi(text, "Killall") == 0) {
        out.closeRunningToolbox = 1;
        return;
    }
    const std::string_view line(text, strnlen(text, kWorkingCopy));
    // Stays 1 unless a D, I, J or K switch clears it; C alone does not.
    out.noPrinterGiven = 1;
    size_t at = line.find('"');
    while (at != std::string_view::npos) {
        // The minus need not follow the quote directly: in "x" "-K" the search from the first
        // quote still reaches K.
        size_t minus = line.find('-', at);
        if (minus == std::string_view::npos) return;
        size_t letter = minus + 1;
        char selector =
            letter < line.size() ? static_cast<char>(std::toupper(static_cast<unsigned char>(line[letter]))) : 0;
        switch (selector) {
        case 'C':
            out.allowSecondInstance = 1;
            break;
        case 'D': {
            // The atoms flag must be set before readPrinterArgument runs, since that decides how
            // the argument is read.
            if (letter + 1 < line.size() && (line[letter + 1] == 'a' || line[letter + 1] == 'A')) out.atoms = 1;
            size_t blank = line.find(' ', letter + 1);
            std::string_view argument;
            if (blank != std::string_view::npos) {
                argument = line.substr(blank + 1);
                argument = argument.substr(0, argument.find('"'));
            }
            readPrinterArgument(argument, out, atoms);
            out.noPrinterGiven = 0;
            break;
        }
        case 'I':
            out.startHidden = 1;
            out.noPrinterGiven = 0;
            break;
        case 'J':
            out.idleExit = 1;
            out.handOver = 1;
            out.noPrinterGiven = 0;
            break;
        case 'K':
            out.idleExit = 1;
            out.noPrinterGiven = 0;
            break;
        default:
            break;
        }
        // On after the switch's closing quote, to the next switch's opening one.
        size_t closing = letter < line.size() ? line.find('"', letter + 1) : std::string_view::npos;
        if (closing == std::string_view::npos) return;
        at = line.find('"', closing + 1);
    }
}

void ParseToolboxCommandLine(const char* text, ToolboxCommandLine& out)
{
    ParseToolboxCommandLine(text, out, GlobalCommandLineAtoms());
}

std::string WindowsCommandLine(const std::vector<std::string>& arguments)
{
    std::string line;
    for (const std::string& argument : arguments) {
        if (!line.empty()) line += ' ';
        line += !argument.empty() && argument[0] == '-' ? "\"" + argument + "\"" : argument;
    }
    return line;
}
