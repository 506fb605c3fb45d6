/*
 * Turns a port name such as "LPT1:" into the device name that the port's driver answers to, and
 * translates that driver's version and status replies. GetProtocolCreateName sorts the name into
 * LPT or other, asks GetOSKind which system is running and lets the matching Map_ method rewrite
 * the buffer in place. Failures are noted in m_lastError, which each GetProtocolCreateName call
 * clears first. The dependency runs both ways: IoInterface uses this class to form its names, and
 * GetProtocolVersion opens the port through IoInterface::CreateRaw.
 */
#include "toolbox/bus/status/KVIoUtil.h"

#include "platform/bytes/LittleEndian.h"
#include "platform/files/FileHandles.h"
#include "platform/files/SystemInfo.h"
#include "platform/host/HostConfig.h"
#include "platform/text/TextConversion.h"
#include "toolbox/bus/status/IoInterface.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr uint32_t kMinNameBuffer = 128;
// Size of the narrow working buffer behind the wide overload, independent of the caller's length.
constexpr uint32_t kNameBuffer = 512;

void empty(char* buffer)
{
    if (buffer) buffer[0] = 0;
}

void dropFinalColon(char* buffer)
{
    size_t length = std::strlen(buffer);
    if (length && buffer[length - 1] == ':') buffer[length - 1] = 0;
}

// A name as long as the buffer is refused, since the terminator needs a byte too: a length of 128
// takes at most 127 characters. On failure the buffer is unchanged and the caller empties it.
bool setName(char* buffer, uint32_t length, const std::string& name)
{
    if (name.size() >= length) return false;
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    return true;
}

}  // namespace

// Tests only the first three characters, in either case. The zero test stops at the end of a short
// name, and characters from 0x80 up are replaced by 0 because toupper is defined only for unsigned
// char values and EOF.
int KVIoUtil::IsPortLPTW(const char16_t* name)
{
    if (!name) return 0;
    for (int i = 0; i < 3; ++i)
        if (name[i] == 0 || std::toupper(name[i] < 0x80 ? static_cast<int>(name[i]) : 0) != "LPT"[i]) return 0;
    return 1;
}

int KVIoUtil::IsPortLPT(const char* name)
{
    if (!name) return 0;
    for (int i = 0; i < 3; ++i)
        if (name[i] == 0 || std::toupper(static_cast<unsigned char>(name[i])) != "LPT"[i]) return 0;
    return 1;
}

int KVIoUtil::GetOSKind()
{
    if (m_osKind != eOS_Unknown) return m_osKind;
    OSVERSIONINFOA version {};
    // GetVersionExA fails unless the structure's size is filled in beforehand, and a failure is
    // remembered as eOS_Win32s.
    version.dwOSVersionInfoSize = sizeof version;
    if (!GetVersionExA(&version)) return m_osKind = eOS_Win32s;
    int kind = eOS_Unknown;
    if (version.dwPlatformId == 0) {
        kind = eOS_Win32s;
    } else if (version.dwPlatformId == 1) {
        kind = version.dwMajorVersion == 4 && version.dwMinorVersion == 0 ? eOS_Win95 : eOS_Win9x;
    } else if (version.dwPlatformId == 2) {
        if (version.dwMajorVersion == 3 && version.dwMinorVersion == 51)
            kind = eOS_NT351;
        else if (version.dwMajorVersion == 4)
            kind = eOS_NT4;
        else if (version.dwMajorVersion == 5 && version.dwMinorVersion == 0)
            kind = eOS_Win2000;
    }
    if (kind != eOS_Unknown) m_osKind = kind;
    return kind;
}

int KVIoUtil::GetProtocolCreateName(char* buffer, uint32_t length, int flag)
{
    m_lastError = 0;
    if (!buffer || length < kMinNameBuffer) {
        empty(buffer);
        m_lastError = kIoErrorInvalidParameter;
    } else if (IsPortLPT(buffer)) {
        for (char* p = buffer; *p; ++p)
            *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
        // Together with the upper-casing this settles one spelling before the mapping: "lpt1:"
        // becomes "LPT1", which NT 4 then maps to "\\.\KVProtocol0".
        dropFinalColon(buffer);
        switch (GetOSKind()) {
        case eOS_Win95:
        case eOS_Win9x:
            Map_Win9x_LPT(buffer, length, flag);
            break;
        case eOS_NT4:
            Map_NT4_LPT(buffer, length);
            break;
        case eOS_Win2000:
            Map_NT5_LPT(buffer, length);
            break;
        default:
            empty(buffer);
            m_lastError = kIoErrorInvalidParameter;
            break;
        }
    } else {
        switch (GetOSKind()) {
        case eOS_Win9x:
            Map_Win98_USB(buffer, length);
            break;
        case eOS_Win2000:
            Map_NT5_USB(buffer, length);
            break;
        // The port name stays in the buffer here, unlike in the LPT branch, so callers must go by
        // the return value and not by the buffer's content.
        default:
            TraceOut(1, "***Invalid Port***");
            m_lastError = kIoErrorInvalidParameter;
            break;
        }
    }
    if (m_lastError || !buffer || !buffer[0]) {
        TraceOut(1, "***Error Forming CreateFile Name***");
        return 0;
    }
    return 1;
}

int KVIoUtil::GetProtocolCreateName(char16_t* buffer, uint32_t length, int flag)
{
    m_lastError = 0;
    if (!buffer || length < kMinNameBuffer) {
        if (buffer) buffer[0] = 0;
        m_lastError = kIoErrorInvalidParameter;
        return 0;
    }
    std::u16string wide(buffer);
    std::string narrow;
    // Refusing 512 bytes or more leaves at least one zero byte of the array in place, which
    // terminates the text copied without its own terminator.
    if (!kv::platform::fromUtf16(wide, kv::platform::HostConfig::ansiCodePage().c_str(), narrow) ||
        narrow.size() >= kNameBuffer) {
        buffer[0] = 0;
        m_lastError = kIoErrorConversion;
        return 0;
    }
    char name[kNameBuffer] = {};
    std::memcpy(name, narrow.c_str(), narrow.size());
    int formed = GetProtocolCreateName(name, kNameBuffer, flag);
    std::u16string back;
    // The result is converted back even when no name was formed, so the buffer reflects what the
    // narrow overload left and formed carries its verdict. The size is compared in char16_t units,
    // with one kept for the terminator.
    if (!kv::platform::toUtf16(name, kv::platform::HostConfig::ansiCodePage().c_str(), back) || back.size() >= length) {
        buffer[0] = 0;
        m_lastError = kIoErrorConversion;
        return 0;
    }
    std::memcpy(buffer, back.c_str(), (back.size() + 1) * sizeof(char16_t));
    return formed;
}

// The port number plays no part, because one device serves every LPT port and the port is named
// later, when IoInterfaceVxd opens it. A non-zero flag gives the driver's file path under the
// system directory instead of its short name.
void KVIoUtil::Map_Win9x_LPT(char* buffer, uint32_t length, int flag)
{
    if (!buffer || length < kMinNameBuffer) {
        empty(buffer);
        m_lastError = kIoErrorInvalidParameter;
        return;
    }
    std::string name = "\\\\.\\";
    if (flag) {
        char system[MAX_PATH] = {};
        GetSystemDirectoryA(system, sizeof system);
        name += std::string(system) + "\\VMM32\\KVPIOVXD.vxd";
    } else {
        name += "KVPIOVXD";
    }
    if (!setName(buffer, length, name)) {
        empty(buffer);
        m_lastError = kIoErrorInvalidParameter;
    }
}

void KVIoUtil::Map_NT4_LPT(char* buffer, uint32_t length)
{
    // Callers can reach this method directly, so the name is tested again before buffer + 3 is
    // read.
    if (!buffer || length < kMinNameBuffer || !IsPortLPT(buffer)) {
        empty(buffer);
        m_lastError = kIoErrorInvalidParameter;
        return;
    }
    dropFinalColon(buffer);
    // Port names count from 1 and devices from 0, so "LPT2" gives 2 and the device
    // "\\.\KVProtocol1".
    long number = std::strtol(buffer + 3, nullptr, 10);
    if (!setName(buffer, length, "\\\\.\\KVProtocol" + std::to_string(number - 1))) {
        empty(buffer);
        m_lastError = kIoErrorInvalidParameter;
    }
}

void KVIoUtil::Map_NT5_LPT(char* buffer, uint32_t length) { Map_NT4_LPT(buffer, length); }

void KVIoUtil::Map_Win98_USB(char* buffer, uint32_t length)
{
    if (!buffer) {
        m_lastError = kIoErrorInvalidParameter;
        return;
    }
    std::string name = buffer;
    if (4 + name.size() + 10 >= length) {
        empty(buffer);
        m_lastError = kIoErrorInvalidParameter;
        return;
    }
    // A slash would act as a path separator in the device name, so "USB/Port 1" becomes
    // "\\.\USB_Port_1_KVProtocol". Backslashes are kept, and the Open methods refuse such a name.
    for (char& c : name)
        if (c == '/' || c == ' ') c = '_';
    if (!setName(buffer, length, "\\\\.\\" + name + "_KVProtocol")) {
        empty(buffer);
        m_lastError = kIoErrorInvalidParameter;
    }
}

void KVIoUtil::Map_NT5_USB(char* buffer, uint32_t length) { Map_Win98_USB(buffer, length); }

int KVIoUtil::GetProtocolVersion(const char* portName, uint16_t* first, uint16_t* second)
{
    if (first) *first = 0;
    if (second) *second = 0;
    if (!portName) return 1;
    // Opens the port without sharing for this one question, and io closes it on return. CreateRaw
    // uses KVIoUtil objects of its own, so a failed open does not show in this object's
    // m_lastError.
    std::unique_ptr<IoInterface> io =
        IoInterface::CreateRaw(portName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0x80, nullptr);
    if (!io) return 1;
    uint8_t answer[4] = {};
    DWORD returned = 0;
    // Only a complete answer counts. The bytes 02 01 05 00 give 0x0102, which is 258, for first
    // and 5 for second.
    if (io->Control(ePortControl_Version, nullptr, 0, answer, sizeof answer, &returned, nullptr) && returned == 4) {
        if (first) *first = kv::platform::LoadLittleEndian16(answer);
        if (second) *second = kv::platform::LoadLittleEndian16(answer + 2);
    }
    return 1;
}

// On systems other than Windows 2000 the code passes unchanged. It must be mapped only once: 5
// becomes 16, and a second call would find 16 unknown and return 0. An unknown code is left as it
// was.
int KVIoUtil::MapProtocolStatus(uint32_t* code)
{
    if (!code) return 0;
    if (GetOSKind() != eOS_Win2000) return 1;
    switch (*code) {
    case 2:
    case 4:
        return 1;
    case 3:
    case 7:
    case 9:
        *code = 0;
        return 1;
    case 5:
        *code = 16;
        return 1;
    case 6:
        *code = 256;
        return 1;
    case 8:
        *code = 1024;
        return 1;
    case 11:
        *code = 128;
        return 1;
    default:
        return 0;
    }
}
