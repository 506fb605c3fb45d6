// kvrc: compiles a resource script (tools/kvrc/Compiler.h) into the compiled
// resource file that a module carries beside it.
//
//   kvrc SCRIPT OUTPUT
#include "platform/resources/ResourceFile.h"
#include "tools/cli/ToolCommandLine.h"
#include "tools/kvrc/Compiler.h"
#include "tools/kvrc/Lexer.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

// The script is read and compiled wholly in memory before the output is touched, so a mistake in
// it leaves an earlier output file as it was.
int main(int argc, char** argv)
{
    kv::tools::ToolCommandLine commandLine("kvrc",
        "compiles a resource script (dialogs, menus, string tables, bitmaps, icons, version data) into the compiled "
        "resource file that a module carries beside it",
        {"kvrc SCRIPT OUTPUT"}, {"kvrc driverui/resources/KVQMRES.rcx KVQMRES.kvres"},
        "OUTPUT is written beside itself and renamed into place when whole; an error names the script's line and "
        "exits with 1.\n");
    std::string script, output;
    commandLine.app().add_option("SCRIPT", script, "the resource script")->required();
    commandLine.app().add_option("OUTPUT", output, "the compiled resource file to write")->required();
    if (const std::optional<int> status =
            commandLine.parse(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr))
        return *status;
    try {
        std::ifstream in(script, std::ios::binary);
        if (!in) throw kvrc::Error("cannot read " + script);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        // The path goes along with the text because the lexer needs it for error messages and to
        // find included headers.
        kvrc::Lexer lexer(std::move(text), script);
        const auto bytes = kv::platform::writeResourceFile(kvrc::compileScript(lexer));
        // An empty result is how the writer reports failure here.
        if (bytes.empty()) throw kvrc::Error("a resource name is longer than 65535 characters");
        const std::string temporary = output + ".tmp";
        // Truncating discards whatever an earlier run left under the temporary name.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Closing flushes the last bytes, so the stream is tested only afterwards; a failed open,
        // write or flush all show up there, and the rename is then not tried.
        out.close();
        if (!out || std::rename(temporary.c_str(), output.c_str()) != 0) throw kvrc::Error("cannot write " + output);
    } catch (const std::exception& error) {
        // Catching std::exception also covers what std::stoul and std::stoi throw in the lexer,
        // which is not a kvrc::Error.
        std::cerr << "kvrc: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
