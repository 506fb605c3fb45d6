#pragma once
#include <cstddef>
#include <string>

// The class library's message texts, as printf formats.
inline constexpr const char* RWTOOL_INDEXERR =
    "[INDEXERR] Illegal Index (%u) for collection or string with %u elements";
inline constexpr const char* RWTOOL_REF = "[REF] Bad persistence reference";
inline constexpr const char* RWTOOL_NOCREATE = "[NOCREATE] RWFactory: no create function for class with ID %hu (0x%hx)";

// The message of a bad index into a collection of `length` elements.
std::string rwIndexErrMessage(std::size_t index, std::size_t length);
// The message of a class ID that has no create function.
std::string rwNoCreateMessage(unsigned short classID);
