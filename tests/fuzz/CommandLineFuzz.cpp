/*
 * Parses the input twice as a command line and checks that the fields are terminated, the flags
 * are 0 or 1 and consistent, and both results agree. It then splits the same text into a port and
 * a printer name and checks that a built "-D" switch returns them unchanged.
 */
#include "tests/fuzz/CommandLineFuzz.h"

#include "toolbox/app/ToolboxCommandLine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace kv::fuzz {
namespace {

// Atoms whose text is their number in decimal, with a colon for odd ones;
// nothing is really deleted, so a second parse reads the same.
class NumberAtoms final : public CommandLineAtoms {
public:
    // Atom 9 gives "9:" and atom 10 gives "10", while multiples of 7, zero included, fail so that
    // the parser meets missing atoms. Text too long for the buffer is cut and still terminated.
    bool TakeAtom(ATOM atom, char* buffer, int size) override
    {
        if (atom % 7 == 0) return false;
        std::string text = std::to_string(atom) + (atom % 2 ? ":" : "");
        std::snprintf(buffer, static_cast<size_t>(size), "%s", text.c_str());
        return true;
    }
};

void check(bool condition)
{
    if (!condition) std::abort();
}

template <size_t N>
bool terminated(const char (&field)[N])
{
    // The search stops at N, so a field without a terminator is not read past its end.
    return strnlen(field, N) < N;
}

bool sameRecord(const ToolboxCommandLine& a, const ToolboxCommandLine& b)
{
    return std::strcmp(a.printerName, b.printerName) == 0 && std::strcmp(a.portText, b.portText) == 0 &&
        a.idleExit == b.idleExit && a.handOver == b.handOver && a.startHidden == b.startHidden &&
        a.noPrinterGiven == b.noPrinterGiven && a.atoms == b.atoms && a.closeRunningToolbox == b.closeRunningToolbox &&
        a.allowSecondInstance == b.allowSecondInstance;
}

}  // namespace

void fuzzCommandLine(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    // The parser takes a C string, so the text ends at the first zero byte and the halves below
    // hold none.
    text = text.substr(0, text.find('\0'));
    NumberAtoms atoms;
    ToolboxCommandLine first, second;
    ParseToolboxCommandLine(text.c_str(), first, atoms);
    ParseToolboxCommandLine(text.c_str(), second, atoms);
    check(terminated(first.printerName) && terminated(first.portText));
    for (int flag : {first.idleExit, first.handOver, first.startHidden, first.noPrinterGiven, first.atoms,
             first.closeRunningToolbox, first.allowSecondInstance})
        check(flag == 0 || flag == 1);
    // Handing over implies idle exit, and closing a running toolbox excludes the three flags
    // tested next.
    check(!first.handOver || first.idleExit);
    check(!first.closeRunningToolbox || (!first.idleExit && !first.allowSecondInstance && !first.noPrinterGiven));
    check(sameRecord(first, second));

    // The bytes as a port and a printer name, where the "-D" switch can carry
    // them unchanged.
    std::string port = text.substr(0, text.size() / 2), printer = text.substr(text.size() / 2);
    auto carried = [](const std::string& part) {
        return part.find_first_of("\",") == std::string::npos && part.find("model?") == std::string::npos;
    };
    // An input of one character has an empty port half and stops here. Otherwise the printer half
    // is at least as long as the port, so it is not empty and noPrinterGiven must stay 0.
    if (!carried(port) || !carried(printer) || port.empty() || port.back() == ':' || port.size() > 255 ||
        printer.size() > 63)
        return;
    ToolboxCommandLine record;
    // The text "LPT1Fo" splits into "LPT" and "1Fo" and is parsed as "-D LPT,1Fo".
    ParseToolboxCommandLine(WindowsCommandLine({"-D " + port + "," + printer}).c_str(), record, atoms);
    check(record.portText == port && record.printerName == printer && !record.noPrinterGiven);
}

}  // namespace kv::fuzz
