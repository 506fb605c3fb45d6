/*
 * Fills the printf message formats with the caller's numbers through one bounded formatter.
 */
#include "platform/rw/RWMessages.h"

#include <cstdarg>
#include <cstdio>

namespace {

std::string format(const char* fmt, ...)
{
    char buffer[256];
    va_list args;
    va_start(args, fmt);
    // Cuts a longer text to 255 characters plus the terminator.
    std::vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);
    return buffer;
}

}  // namespace

std::string rwIndexErrMessage(std::size_t index, std::size_t length)
{
    // %u reads an unsigned int, so a wider size_t must be narrowed before going through varargs.
    return format(RWTOOL_INDEXERR, static_cast<unsigned>(index), static_cast<unsigned>(length));
}

std::string rwNoCreateMessage(unsigned short classID) { return format(RWTOOL_NOCREATE, classID, classID); }
