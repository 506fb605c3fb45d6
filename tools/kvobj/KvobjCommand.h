#pragma once
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// Runs kvobj with its arguments (without the program name):
//   dump FILE                                   prints the stored object tree
//   convert --to portable|binary|endian IN OUT  rewrites it in another kind
//   ls FILE                                     lists an on-disk composite file
// The input is a portable, binary or endian stream, recognised by its first
// bytes and read up to 64 MiB, or a file save. convert writes its output
// beside OUT and renames it over OUT when whole. Answers the exit status; a
// failure is one line on `err` naming the offset where reading stopped, or
// saying that the input is too large or the output could not be written.
int runKvobj(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The name of an attribute's key for the dumps: null for an object that is
// no attribute or a key without a name.
const char* kvobjKeyName(uint16_t classID, int32_t key);
