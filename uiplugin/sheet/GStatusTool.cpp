/*
 * Converts the directory, printer and port to UTF-8 and launches the program with them as separate
 * arguments, so no quoting is done here.
 */
#include "uiplugin/sheet/GStatusTool.h"

#include "platform/shell/ShellControl.h"
#include "platform/text/TextConversion.h"

#include <filesystem>

namespace GStatusTool {

std::vector<std::string> arguments(const RWWString& printer, const RWWString& port)
{
    // The printer name is an element of its own, but the port shares one with its switch: LPT1:
    // gives /DLPT1:.
    return {"/G", "/P", kv::platform::utf16ToUtf8(printer.str()), "/D" + kv::platform::utf16ToUtf8(port.str())};
}

void start(const RWWString& directory, const RWWString& printer, const RWWString& port)
{
    const std::filesystem::path program = std::filesystem::path(kv::platform::utf16ToUtf8(directory.str())) / kProgram;
    (void)kv::shell::startProgram(program.string(), arguments(printer, port));
}

}  // namespace GStatusTool
