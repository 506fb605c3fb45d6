/*
 * Sorts a port name into a kind by its spelling alone. The wide name is narrowed once and then
 * tested for each form in turn.
 */
#include "engine/foundation/ClassifyPortName.h"

#include "engine/foundation/StringConversion.h"
#include "platform/rw/RWCString.h"
#include "platform/rw/RWWString.h"

#include <cctype>
#include <string>

namespace {

// The prefix must be in lower case, as only the text is lowered.
bool startsWithIgnoreCase(const std::string& text, const char* prefix)
{
    for (size_t i = 0; prefix[i] != 0; ++i)
        if (i >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

// "xxxN" or "xxxN:" after the three-letter prefix.
bool isNumberedPort(const std::string& name, const char* prefix)
{
    if (!startsWithIgnoreCase(name, prefix)) return false;
    if (name.size() != 4 && name.size() != 5) return false;
    if (!std::isdigit(static_cast<unsigned char>(name[3]))) return false;
    // "LPT1" and "LPT1:" pass, while "LPT10" fails because its fifth character is not a colon.
    return name.size() == 4 || name[4] == ':';
}

}  // namespace

extern "C" int ClassifyPortName(const char16_t* portName)
{
    if (portName == nullptr) return ePortKind_Other;
    RWCString narrow;
    WideToNarrow(RWWString(portName), narrow);
    const std::string& name = narrow.str();
    if (name.size() >= 2 && name[0] == '\\' && name[1] == '\\') return ePortKind_Network;
    if (isNumberedPort(name, "lpt")) return ePortKind_Parallel;
    if (isNumberedPort(name, "com")) return ePortKind_Serial;
    // The length test turns the prefix match into a whole match, so "FILE:x" is ePortKind_Other.
    if (name.size() == 5 && startsWithIgnoreCase(name, "file:")) return ePortKind_File;
    return ePortKind_Other;
}
