// kvrc: compiles a resource script (tools/kvrc/Compiler.h) into the compiled
// resource file that a module carries beside it.
//
//   kvrc SCRIPT OUTPUT
#include "platform/resources/ResourceFile.h"
#include "tools/kvrc/Compiler.h"
#include "tools/kvrc/Lexer.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: kvrc SCRIPT OUTPUT\n";
        return 2;
    }
    try {
        std::ifstream in(argv[1], std::ios::binary);
        if (!in) throw kvrc::Error(std::string("cannot read ") + argv[1]);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        kvrc::Lexer lexer(std::move(text), argv[1]);
        const auto bytes = kv::platform::writeResourceFile(kvrc::compileScript(lexer));
        if (bytes.empty()) throw kvrc::Error("a resource name is longer than 65535 characters");
        const std::string temporary = std::string(argv[2]) + ".tmp";
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out || std::rename(temporary.c_str(), argv[2]) != 0)
            throw kvrc::Error(std::string("cannot write ") + argv[2]);
    } catch (const std::exception& error) {
        std::cerr << "kvrc: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
