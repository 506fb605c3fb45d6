// KVPRNTOOL.exe, the printer status tool's stand-in: notes its arguments and
// ends. The printer's data stays as it is.
#include "platform/statustool/StatusToolRuns.h"

#include <exception>

int main(int argc, char** argv)
{
    try {
        const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
        return kv::statustool::recordRun(arguments) ? 0 : 1;
    } catch (const std::exception&) {
        return 1;
    }
}
