// The keys that tell the rendering driver's devices apart, and the driver
// server's cached device serving the next printer of the same driver.
#include "render/GDeviceKeyNT.h"
#include "render/GDeviceNT.h"
#include "tests/render/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

const auto kPrinterA = reinterpret_cast<HANDLE>(0x10);
const auto kPrinterB = reinterpret_cast<HANDLE>(0x20);
const auto kHdevA = reinterpret_cast<HDEV>(0x100);
const auto kHdevB = reinterpret_cast<HDEV>(0x200);

struct KeyParts {
    HANDLE printer = kPrinterA;
    std::u16string device = u"Quill";
    std::u16string driver = u"KV Quillmark Q30/Q80";
    std::u16string port = u"LPT1:";
    HDEV hdev = kHdevA;
};

GDeviceKeyNT deviceKeyOf(const KeyParts& p)
{
    return GDeviceKeyNT(p.printer, RWWString(p.device), RWWString(p.driver), RWWString(p.port), p.hdev);
}

GPrinterKeyNT printerKeyOf(const KeyParts& p)
{
    return GPrinterKeyNT(p.printer, RWWString(p.device), RWWString(p.driver), RWWString(p.port));
}

TEST(DeviceKeyTest, KeysMatchOnEveryPartExactlyAndShareADriverByItsNameAlone)
{
    const KeyParts base;
    const struct {
        const char* name;
        KeyParts other;
        int printerMatch;  // GPrinterKeyNT::matches
        int deviceMatch;   // GDeviceKeyNT::matches
        int sameDriver;
    } cases[] = {
        {"the same parts", base, 1, 1, 1},
        {"another printer handle", {kPrinterB}, 0, 0, 1},
        {"another device name", {kPrinterA, u"Quill 2"}, 0, 0, 1},
        {"a device name in other case", {kPrinterA, u"quill"}, 0, 0, 1},
        {"a longer device name", {kPrinterA, u"Quill "}, 0, 0, 1},
        {"another port", {kPrinterA, u"Quill", u"KV Quillmark Q30/Q80", u"LPT2:"}, 0, 0, 1},
        {"another driver", {kPrinterA, u"Quill", u"KV Quillmark Q80 PS"}, 0, 0, 0},
        {"a driver name in other case", {kPrinterA, u"Quill", u"KV QUILLMARK Q30/Q80"}, 0, 0, 0},
        {"another device handle", {kPrinterA, u"Quill", u"KV Quillmark Q30/Q80", u"LPT1:", kHdevB}, 1, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(printerKeyOf(base).matches(printerKeyOf(c.other)), c.printerMatch);
        EXPECT_EQ(printerKeyOf(c.other).matches(printerKeyOf(base)), c.printerMatch);
        EXPECT_EQ(deviceKeyOf(base).matches(deviceKeyOf(c.other)), c.deviceMatch);
        EXPECT_EQ(deviceKeyOf(base).sameDriver(deviceKeyOf(c.other)), c.sameDriver);
    }
    // A device key asks for a device handle, which a printer key has not; the
    // printer key compares the parts both have.
    EXPECT_EQ(deviceKeyOf(base).matches(printerKeyOf(base)), 0);
    EXPECT_EQ(printerKeyOf(base).matches(deviceKeyOf(base)), 1);
    // Empty keys match each other.
    EXPECT_EQ(GDeviceKeyNT().matches(GDeviceKeyNT()), 1);
}

class DeviceRebindTest : public kv::test::RenderTest { };

// A released device stays cached; the next printer of the same driver gets
// that device back, with the new printer's handle and names and no job of
// the old one, while a printer of another driver gets a device of its own.
TEST_F(DeviceRebindTest, TheCachedDeviceServesTheNextPrinterOfItsDriverUnderThatPrintersNames)
{
    constexpr char16_t kSecond[] = u"Quill upstairs";
    ASSERT_FALSE(kv::gdi::installPrinter(kSecond, "quillmark-q30-q80", KV_RENDER_MODELS_DIR));
    HANDLE second = openPrinter(kSecond);
    ASSERT_NE(second, nullptr);
    GDriverServer* server = GDriverServer::instance();
    ASSERT_NE(server, nullptr);

    uint32_t first = 0;
    GJobContext* context =
        server->registerContext(new GDeviceKeyNT(m_printer, RWWString(kv::test::kQuillmark), newHdev()), &first);
    ASSERT_NE(context, nullptr);
    ASSERT_NE(first, 0u);
    ASSERT_EQ(server->unregisterContext(first), 0);

    uint32_t again = 0;
    const HDEV hdev = newHdev(kSecond);
    GJobContext* reused = server->registerContext(new GDeviceKeyNT(second, RWWString(kSecond), hdev), &again);
    ASSERT_EQ(reused, context);
    auto* device = dynamic_cast<GDeviceNT*>(reused);
    ASSERT_NE(device, nullptr);
    std::unique_ptr<GServerKey> key(device->key());
    const auto* printerKey = dynamic_cast<const GPrinterKeyNT*>(key.get());
    ASSERT_NE(printerKey, nullptr);
    EXPECT_EQ(printerKey->printerHandle(), second);
    EXPECT_EQ(printerKey->deviceName().str(), kSecond);
    EXPECT_EQ(printerKey->driverName().str(), kv::test::kQuillmark);
    EXPECT_EQ(device->pdev(), nullptr);
    ASSERT_EQ(server->unregisterContext(again), 0);

    // Another driver's printer: the cached device is not its.
    kv::platform::spooler::PrinterRecord other;
    other.name = u"Other";
    other.driverName = u"KV Other Driver";
    other.portName = u"FILE:";
    kv::platform::SpoolerControl::putPrinter(other);
    HANDLE foreign = openPrinter(u"Other");
    ASSERT_NE(foreign, nullptr);
    uint32_t third = 0;
    GJobContext* fresh = server->registerContext(
        new GDeviceKeyNT(foreign, RWWString(u"Other"), RWWString(u"KV Other Driver"), RWWString(u"FILE:"), newHdev()),
        &third);
    EXPECT_NE(fresh, context);
    if (fresh != nullptr) {
        EXPECT_EQ(server->unregisterContext(third), 0);
    }
}

}  // namespace
