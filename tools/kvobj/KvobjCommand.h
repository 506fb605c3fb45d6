#pragma once
#include <ostream>
#include <string>
#include <vector>

// Runs kvobj with its arguments (without the program name):
//   dump FILE                                   prints the stored object tree
//   convert --to portable|binary|endian IN OUT  rewrites it in another kind
//   ls FILE                                     lists an on-disk composite file
// The input is a portable, binary or endian stream, recognised by its first
// bytes, or a file save. Answers the exit status; a failure is one line on
// `err` naming the offset where reading stopped.
int runKvobj(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
