#include "platform/kvcommon/CSString.h"

#include <cctype>
#include <cstring>

char* CSStrcpy(char* destination, const char* source) { return std::strcpy(destination, source); }

size_t CSStrlen(const char* text) { return std::strlen(text); }

CSiChar* CSiStrcpy(CSiChar* destination, const CSiChar* source) { return std::strcpy(destination, source); }

CSiChar* CSiStrncpy(CSiChar* destination, const CSiChar* source, size_t count)
{
    if (count == 0) return destination;
    size_t n = std::strlen(source);
    if (n >= count) n = count - 1;
    std::memcpy(destination, source, n);
    destination[n] = 0;
    return destination;
}

size_t CSiStrlen(const CSiChar* text) { return std::strlen(text); }

int CSiStrcmp(const CSiChar* a, const CSiChar* b) { return std::strcmp(a, b); }

int CSiStrcmpi(const CSiChar* a, const CSiChar* b)
{
    for (;; ++a, ++b) {
        int ca = std::tolower(static_cast<unsigned char>(*a));
        int cb = std::tolower(static_cast<unsigned char>(*b));
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
    }
}

size_t CSChar2iChar(CSiChar* destination, const char* source, size_t count)
{
    if (!destination || !source || count == 0) return 0;
    CSiStrncpy(destination, source, count);
    return std::strlen(destination);
}

size_t CSiChar2Char(char* destination, const CSiChar* source, size_t count)
{
    return CSChar2iChar(destination, source, count);
}

void CSCopyMemory(const void* source, void* destination, size_t count)
{
    if (count) std::memmove(destination, source, count);
}

void CSZeroMemory(void* address, size_t count)
{
    if (count) std::memset(address, 0, count);
}

void CSSetMemory(void* address, size_t count, uint8_t value)
{
    if (count) std::memset(address, value, count);
}

int CSCompareMemory(const void* a, const void* b, size_t count) { return count ? std::memcmp(a, b, count) : 0; }

bool CSIsValidReadPtr(const void* address, size_t) { return address != nullptr; }

bool CSIsValidWritePtr(void* address, size_t) { return address != nullptr; }
