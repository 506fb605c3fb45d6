// The rendering driver's platform services over the engine's calls: random
// numbers, the local time moved by the DEVMODE's offset, printer data in
// chunks, files made through native files and the Unicode converter.
#include "tests/render/RenderTestSupport.h"

#include "engine/foundation/GTimeRecord.h"
#include "engine/fonts/unicode.h"
#include "platform/host/HostConfig.h"
#include "render/GDeviceKeyNT.h"
#include "render/GOSFactoryNT.h"
#include "render/winnt/GFontRegistryNT.h"

#include <filesystem>
#include <memory>
#include <numeric>

namespace kv::test {
namespace {

class PlatformServicesTest : public RenderTest {
protected:
    GOSFactoryNT& services()
    {
        auto* factory = dynamic_cast<GOSFactoryNT*>(GOSFactory::instance());
        EXPECT_NE(factory, nullptr);
        return *factory;
    }
    static void setClock(USHORT hour, USHORT minute)
    {
        ENG_TIME_FIELDS now {};
        now.usYear = 2026;
        now.usMonth = 3;
        now.usDay = 14;
        now.usHour = hour;
        now.usMinute = minute;
        kv::gdi::EngineControl::setLocalTime(now);
    }
};

TEST_F(PlatformServicesTest, CreatesAFileOnceThroughANativeExclusiveCreate)
{
    const auto file = m_root.path() / "made.tmp";
    const RWWString name(kv::platform::utf8ToUtf16(file.string()));
    EXPECT_EQ(services().createFile(name), 1);
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(services().createFile(name), 0) << "it exists already";
    EXPECT_EQ(services().fileExists(name), 1);
}

// Each job context gets its font registry from the platform services as it
// is made, owned by the context; the device draws its text with that one.
TEST_F(PlatformServicesTest, MakesEachJobContextsFontRegistry)
{
    auto device = newDevice();
    ASSERT_NE(device->fontRegistry(), nullptr);
    EXPECT_EQ(device->contextHelper(), static_cast<GContextHelper*>(device->fontRegistry()));
    EXPECT_EQ(device->fontRegistry()->context(), static_cast<GJobContext*>(device.get()));
    const std::unique_ptr<GContextHelper> helper(services().createContextHelper(static_cast<GDriver*>(device.get())));
    auto* registry = dynamic_cast<GFontRegistryNT*>(helper.get());
    ASSERT_NE(registry, nullptr);
    EXPECT_EQ(registry->context(), static_cast<GJobContext*>(device.get()));
    EXPECT_NE(registry->ownerNumber(), device->fontRegistry()->ownerNumber());
}

TEST_F(PlatformServicesTest, HandsTheEngineItsCodePageConverter)
{
    const std::unique_ptr<GUnicodeConverter> converter(services().createUnicodeConverter());
    ASSERT_NE(converter, nullptr);
    EXPECT_EQ(converter->fromUnicode(0x00E9, 4), 0xE9);
}

TEST_F(PlatformServicesTest, RandomNumbersFollowTheSeedOfTheLocalTime)
{
    kv::gdi::EngineControl::setLocalTime(ENG_TIME_FIELDS {});
    services().seedRandom();
    EXPECT_EQ(services().random(), 0u);
    EXPECT_EQ(services().random(), 346u);
}

TEST_F(PlatformServicesTest, TheLocalTimeIsMovedBackByTheOffsetWithinTheDay)
{
    struct Case {
        USHORT hour, minute;
        int16_t offset;
        int16_t shiftedHour, shiftedMinute;
    };
    const Case cases[] = {
        {10, 15, 90, 8, 45},
        {23, 50, -30, 0, 20},  // past midnight: the date is left alone
        {0, 10, 30, 23, 40},
        {12, 0, 0, 12, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        setClock(c.hour, c.minute);
        services().setTimeValue(c.offset);
        GTimeRecord local, shifted;
        int16_t offset = 0;
        ASSERT_EQ(services().localTime(local, shifted, offset), 1);
        EXPECT_EQ(offset, c.offset);
        EXPECT_EQ(local.hour, c.hour);
        EXPECT_EQ(shifted.hour, c.shiftedHour);
        EXPECT_EQ(shifted.minute, c.shiftedMinute);
        EXPECT_EQ(shifted.day, 14);
    }
}

// Values are kept in 248-byte chunks, one more than whole chunks fill (so an
// empty value has one empty chunk); a size query answers the chunks' room.
TEST_F(PlatformServicesTest, PrinterDataTravelsInChunksWithTheirSizeQueries)
{
    auto device = newDevice();
    struct Case {
        uint32_t size;
        uint32_t room;  // the size query's answer
    };
    const Case cases[] = {{0, 248}, {248, 496}, {249, 496}, {1000, 1240}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        std::vector<uint8_t> bytes(c.size);
        std::iota(bytes.begin(), bytes.end(), uint8_t(c.size));
        ASSERT_EQ(services().setBinaryData(device.get(), RWWString(u"Blob"), bytes.data(), c.size), 1);
        uint32_t total = 0;
        ASSERT_EQ(services().binaryData(device.get(), RWWString(u"Blob"), nullptr, 0, total), 1);
        EXPECT_EQ(total, c.room);
        std::vector<uint8_t> back(total);
        ASSERT_EQ(services().binaryData(device.get(), RWWString(u"Blob"), back.data(), total, total), 1);
        EXPECT_EQ(total, c.size);
        back.resize(total);
        EXPECT_EQ(back, bytes);
    }
    // A buffer short of the last chunk's start is refused with the room.
    uint32_t total = 0;
    std::vector<uint8_t> small(100);
    EXPECT_EQ(services().binaryData(device.get(), RWWString(u"Blob"), small.data(), 100, total), 0);
    EXPECT_EQ(total, 1240u);
}

// The spool folders' parent is the printer's "TempDirectoryLocation" as a
// host path, else the system's spool folder matched without regard to case.
// A device finds it once and keeps it for its PDEV: a value changed
// meanwhile counts from the device's rebind to a new key.
TEST_F(PlatformServicesTest, TheTempDirectoryIsFoundOncePerPdevOfTheDevice)
{
    auto device = newDevice();
    const auto text = [](const std::filesystem::path& path) {
        return RWWString(kv::platform::utf8ToUtf16(path.string()));
    };
    const auto spool = kv::platform::HostConfig::spoolDirectory();
    RWWString directory;
    EXPECT_EQ(services().tempDirectory(directory, device.get()).str(), text(spool).str());

    const auto first = m_root.path() / "first";
    const auto second = m_root.path() / "second";
    auto other = newDevice();
    ASSERT_EQ(services().setStringData(device.get(), RWWString(u"TempDirectoryLocation"), text(first)), 1);
    EXPECT_EQ(services().tempDirectory(directory, other.get()).str(), text(first).str()) << "a new device reads it";
    EXPECT_EQ(services().tempDirectory(directory, device.get()).str(), text(spool).str()) << "kept for the PDEV";

    ASSERT_EQ(services().setStringData(device.get(), RWWString(u"TempDirectoryLocation"), text(second)), 1);
    const GDeviceKeyNT key(m_printer, RWWString(kQuillmark), newHdev());
    device->invalidate(&key);
    EXPECT_EQ(services().tempDirectory(directory, device.get()).str(), text(second).str()) << "read again on rebind";
    EXPECT_EQ(services().tempDirectory(directory, other.get()).str(), text(first).str());
}

}  // namespace
}  // namespace kv::test
