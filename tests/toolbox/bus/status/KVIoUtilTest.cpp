/*
 * Checks how port names turn into device names and how protocol status codes are remapped on
 * systems other than the host. GetOSKind is virtual, so a subclass returning a chosen kind steers
 * the base class through its per-system branches. The name methods work in place: the buffer holds
 * the port going in and the device name coming out, and is emptied when the request is refused.
 */
#include "toolbox/bus/status/KVIoUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The mapping of another operating system than the host's.
class KVIoUtilAs final : public KVIoUtil {
public:
    explicit KVIoUtilAs(int kind) : m_kind(kind) { }
    int GetOSKind() override { return m_kind; }

private:
    int m_kind;
};

}  // namespace

TEST(KVIoUtilTest, TheHostIsWindows2000)
{
    KVIoUtil util;
    EXPECT_EQ(util.GetOSKind(), eOS_Win2000);
}

TEST(KVIoUtilTest, FormsDeviceNamesPerSystem)
{
    const struct {
        int kind;
        const char* port;
        const char* device;  // empty when no name is formed
    } cases[] = {
        {eOS_NT4, "lpt2", "\\\\.\\KVProtocol1"},
        {eOS_NT4, "LPT1:", "\\\\.\\KVProtocol0"},
        {eOS_Win2000, "LPT1:", "\\\\.\\KVProtocol0"},
        {eOS_Win2000, "USB 001/A", "\\\\.\\USB_001_A_KVProtocol"},
        {eOS_Win9x, "USB001", "\\\\.\\USB001_KVProtocol"},
        {eOS_Win95, "LPT1", "\\\\.\\KVPIOVXD"},
        {eOS_Win9x, "LPT3:", "\\\\.\\KVPIOVXD"},
        {eOS_Win95, "USB001", ""},
        {eOS_NT4, "USB001", ""},
        {eOS_Win32s, "LPT1", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.port) + " on " + std::to_string(c.kind));
        KVIoUtilAs util(c.kind);
        char buffer[512] = {};
        std::strcpy(buffer, c.port);
        // The expected device doubles as the expected outcome: an empty one means a result of 0
        // and an error code instead of a name.
        EXPECT_EQ(util.GetProtocolCreateName(buffer, sizeof buffer, 0), *c.device ? 1 : 0);
        if (*c.device) {
            EXPECT_STREQ(buffer, c.device);
        }
        EXPECT_EQ(util.GetLastError(), *c.device ? 0u : kIoErrorInvalidParameter);
    }
}

TEST(KVIoUtilTest, ShortBuffersAreEmptied)
{
    KVIoUtilAs util(eOS_Win2000);
    // The device name for LPT1 needs only 15 characters, yet 100 bytes are refused, so the buffer
    // size alone decides here.
    char buffer[100] = "LPT1";
    EXPECT_EQ(util.GetProtocolCreateName(buffer, sizeof buffer, 0), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(util.GetLastError(), kIoErrorInvalidParameter);

    // A USB name too long for its buffer with the suffix.
    std::string longName(120, 'U');
    // The 120 letters fit in 128 bytes, but the prefix of 4 and the suffix of 11 characters bring
    // the device name to 135.
    char exact[128] = {};
    std::memcpy(exact, longName.c_str(), longName.size() + 1);
    EXPECT_EQ(util.GetProtocolCreateName(exact, sizeof exact, 0), 0);
    EXPECT_STREQ(exact, "");
}

TEST(KVIoUtilTest, WideNamesMapLikeNarrowOnes)
{
    KVIoUtilAs util(eOS_Win2000);
    char16_t buffer[128] = u"USB 001/A";
    // The size counts characters, 128 here, not the 256 bytes they take.
    EXPECT_EQ(util.GetProtocolCreateName(buffer, 128, 0), 1);
    EXPECT_EQ(std::u16string(buffer), u"\\\\.\\USB_001_A_KVProtocol");
    EXPECT_EQ(util.IsPortLPTW(u"lpt9"), 1);
    EXPECT_EQ(util.IsPortLPTW(u"LP"), 0);
}

TEST(KVIoUtilTest, MapsProtocolStatusOnWindows2000Only)
{
    const struct {
        uint32_t code;
        uint32_t mapped;
        int result;
    } cases[] = {
        {2, 2, 1},
        {3, 0, 1},
        {4, 4, 1},
        {5, 16, 1},
        {6, 256, 1},
        {7, 0, 1},
        {8, 1024, 1},
        {9, 0, 1},
        {11, 128, 1},
        {10, 10, 0},
    };
    KVIoUtilAs nt5(eOS_Win2000);
    KVIoUtilAs nt4(eOS_NT4);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        uint32_t code = c.code;
        EXPECT_EQ(nt5.MapProtocolStatus(&code), c.result);
        EXPECT_EQ(code, c.mapped);
        // The first call may have overwritten the code, so it is reloaded before the other system
        // sees it.
        code = c.code;
        EXPECT_EQ(nt4.MapProtocolStatus(&code), 1);
        EXPECT_EQ(code, c.code);
    }
}
