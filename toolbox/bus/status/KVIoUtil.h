#pragma once
#include <cstdint>

// Operating-system kinds, from the host's version.
enum OSKind : int {
    eOS_Unknown = 0,  // not remembered; asked again
    eOS_Win32s = 1,
    eOS_Win95 = 2,
    eOS_Win9x = 3,
    eOS_NT351 = 4,
    eOS_NT4 = 5,
    eOS_Win2000 = 6,
};

inline constexpr uint32_t kIoErrorInvalidParameter = 87;
inline constexpr uint32_t kIoErrorConversion = 1359;

// Forms the device names of the port drivers from port names, per operating
// system. Names are narrow; buffers hold the port name on entry and the
// device name on return.
class KVIoUtil {
public:
    virtual ~KVIoUtil() = default;
    virtual int IsPortLPTW(const char16_t* name);
    virtual int IsPortLPT(const char* name);
    virtual int GetOSKind();
    // length in characters; at least 128.
    virtual int GetProtocolCreateName(char16_t* buffer, uint32_t length, int flag);
    // length in bytes; at least 128. 1 when a name was formed.
    virtual int GetProtocolCreateName(char* buffer, uint32_t length, int flag);
    virtual uint32_t GetLastError() const { return m_lastError; }
    // Both outputs 0 unless the port answers; always 1.
    virtual int GetProtocolVersion(const char* portName, uint16_t* first, uint16_t* second);
    // Maps a protocol driver status code in place; 0 for an unknown code on
    // Windows 2000.
    virtual int MapProtocolStatus(uint32_t* code);

    void Map_Win9x_LPT(char* buffer, uint32_t length, int flag);
    void Map_NT4_LPT(char* buffer, uint32_t length);
    void Map_NT5_LPT(char* buffer, uint32_t length);
    void Map_Win98_USB(char* buffer, uint32_t length);
    void Map_NT5_USB(char* buffer, uint32_t length);

private:
    int m_osKind = eOS_Unknown;
    uint32_t m_lastError = 0;
};
