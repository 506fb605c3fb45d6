#pragma once
#include "tests/support/RunProgram.h"

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>

namespace kv::test {

// Makes a cabinet of the named files of a folder with Debian's gcab (names
// relative to the folder, stored as given, uncompressed). False when gcab
// failed.
inline bool makeCabinet(
    const std::filesystem::path& cabinet, const std::filesystem::path& folder, std::initializer_list<const char*> names)
{
    std::string command = "cd '" + folder.string() + "' && gcab -c '" + cabinet.string() + "'";
    for (const char* name : names)
        command += std::string(" '") + name + "'";
    int status = -1;
    runProgram(command, &status);
    return status == 0 && std::filesystem::exists(cabinet);
}

// Replaces a file name stored in the cabinet by another of the same length
// (names are covered by no checksum): a way to make names gcab would not
// store. False when the name is not there once.
inline bool renameInCabinet(const std::filesystem::path& cabinet, const std::string& from, const std::string& to)
{
    std::string bytes;
    {
        std::ifstream in(cabinet, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::string stored = from + '\0';
    size_t at = bytes.find(stored);
    if (from.size() != to.size() || at == std::string::npos || bytes.find(stored, at + 1) != std::string::npos)
        return false;
    bytes.replace(at, from.size(), to);
    std::ofstream(cabinet, std::ios::binary | std::ios::trunc) << bytes;
    return true;
}

}  // namespace kv::test
