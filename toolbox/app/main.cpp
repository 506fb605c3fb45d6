// kvtbox: the toolbox program. Its arguments become the Windows command line
// the entry parses, each argument that begins with '-' in double quotes:
//   kvtbox -J "-D LPT1:,Quill"   hands the printer Quill to a running toolbox
#include "platform/host/CommandLine.h"
#include "platform/modules/Modules.h"
#include "toolbox/app/ToolboxCommandLine.h"
#include "toolbox/app/WinMain.h"

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    std::string line = WindowsCommandLine(arguments);
    kv::platform::setCommandLine(std::string(argv[0]) + (line.empty() ? "" : " " + line));
    return WinMain(GetModuleHandleA(nullptr), nullptr, line.data(), 1);
}
