#pragma once
#include <array>
#include <cstdio>
#include <string>

namespace kv::test {

// Runs a command line through the shell and answers what it printed on its
// standard output and error; *status gets the wait status.
inline std::string runProgram(const std::string& commandLine, int* status)
{
    std::string command = commandLine + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    if (!pipe) return output;
    std::array<char, 512> chunk;
    while (size_t n = fread(chunk.data(), 1, chunk.size(), pipe))
        output.append(chunk.data(), n);
    *status = pclose(pipe);
    return output;
}

}  // namespace kv::test
