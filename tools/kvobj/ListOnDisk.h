#pragma once
#include <ostream>
#include <string>

// Lists an on-disk composite file without changing it: the file header, the
// B-tree header, then each record of the index (serial number, block offset
// and size, class) with the object its block holds, nested records indented
// below their composite. A composite kept in a file of its own is named, not
// opened. Answers false with a one-line reason naming the file offset.
bool listOnDisk(const std::string& path, std::ostream& out, std::string& error);
