// Damaged DEVMODEs through the driver object's DEVMODE requests, as the
// entries hand them on: the conversion (mode 1, into a valid output) and the
// document request without sheet information. Each answer is a failure with
// error 87 or a whole DEVMODE of the driver, and the printer's stored groups
// keep their values.
#include "driverui/DevModeLayout.h"
#include "driverui/GNTDevMode.h"
#include "platform/printerdata/PrinterData.h"
#include "platform/spooler/Winddiui.h"
#include "tests/driverui/DriverObjectHarness.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

namespace layout = DevModeLayout;

// Each test damages a copy of a valid DEVMODE from SetUp and hands it to corrupted(); TearDown
// then checks that the stored groups did not change.
class DevModeEntryCorruptorTest : public kv::test::DriverObjectHarness {
protected:
    void SetUp() override
    {
        DriverObjectHarness::SetUp();
        m_printer = open(kPrinter, PRINTER_ALL_ACCESS);
        m_driver = acquire(m_printer, m_handle);
        ASSERT_NE(m_driver, nullptr);
        // Valid DEVMODEs of the driver for several settings: the defaults,
        // and the defaults with public fields changed.
        for (const int16_t copies : {1, 7}) {
            std::vector<uint8_t> devmode(layout::kTotalSize);
            ASSERT_EQ(request(nullptr, devmode, DM_OUT_BUFFER), 1);
            devmode[layout::kOrientation] = copies == 7 ? 2 : 1;
            std::vector<uint8_t> merged(layout::kTotalSize);
            // The edited bytes go through the driver once more, so m_valid holds what the driver
            // itself answered and not a hand-made image.
            ASSERT_EQ(request(&devmode, merged, DM_IN_BUFFER | DM_OUT_BUFFER), 1);
            m_valid.push_back(merged);
        }
        // Read after the requests above, so TearDown's comparison covers what the test body does.
        m_groups = storedGroups();
    }

    void TearDown() override
    {
        // Nothing a caller's DEVMODE says reaches what is stored with the
        // printer.
        if (m_driver) {
            // gtest runs TearDown even when SetUp stopped at its assertion, hence the null checks.
            // The groups are read through m_printer, so this must come before ClosePrinter.
            EXPECT_EQ(storedGroups(), m_groups);
            (void)m_server->release(m_handle);
        }
        if (m_printer) ClosePrinter(m_printer);
        DriverObjectHarness::TearDown();
    }

    LONG request(std::vector<uint8_t>* input, std::vector<uint8_t>& output, DWORD mode)
    {
        DOCUMENTPROPERTYHEADER header {sizeof header, 0, m_printer, nullptr,
            input ? reinterpret_cast<DEVMODEW*>(input->data()) : nullptr, reinterpret_cast<DEVMODEW*>(output.data()),
            static_cast<DWORD>(output.size()), mode};
        return m_driver->documentPropertySheets(nullptr, reinterpret_cast<LPARAM>(&header));
    }

    std::vector<std::vector<uint8_t>> storedGroups()
    {
        std::vector<std::vector<uint8_t>> groups;
        for (const char16_t* name : {u"365", u"366", u"368"}) {
            DWORD type = 0, needed = 0;
            // The first call passes no buffer and learns the size. A size of 0 keeps an empty
            // entry, so the list has three entries in a fixed order.
            GetPrinterDataW(m_printer, name, &type, nullptr, 0, &needed);
            std::vector<uint8_t> bytes(needed);
            if (needed > 0) GetPrinterDataW(m_printer, name, &type, bytes.data(), needed, &needed);
            groups.push_back(bytes);
        }
        return groups;
    }

    // The DEVMODE (exactly as many bytes as it says it has) through both
    // requests.
    void corrupted(std::vector<uint8_t> given, const std::string& what)
    {
        SCOPED_TRACE(what);
        std::u16string name = kPrinter;
        std::vector<uint8_t> out = m_valid[0];
        LONG size = static_cast<LONG>(out.size());
        // Cleared so that the code checked after a failure comes from this call.
        SetLastError(0);
        // size goes in as the room in out and must come back as 1172 on success.
        const BOOL converted = m_driver->convertDevMode(name.data(), reinterpret_cast<const DEVMODEW*>(given.data()),
            reinterpret_cast<DEVMODEW*>(out.data()), &size, CDM_CONVERT);
        if (converted) {
            EXPECT_EQ(size, 1172);
            expectWhole(out);
        } else {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
        }
        std::vector<uint8_t> requested(layout::kTotalSize);
        // Unlike the conversion, this request may not fail here: 1 is expected whatever the
        // damage. The output starts zeroed, so a whole DEVMODE in it was written by the request.
        const LONG answer = request(&given, requested, DM_IN_BUFFER | DM_OUT_BUFFER);
        EXPECT_EQ(answer, 1);
        expectWhole(requested);
    }

    void expectWhole(const std::vector<uint8_t>& devmode)
    {
        GNTDevMode check(*m_driver, nullptr);
        EXPECT_EQ(check.validate(reinterpret_cast<const DEVMODEW*>(devmode.data())), 1);
    }

    // Writes both lengths low byte first: 952 becomes 0xB8, 0x03. Values must stay below 65536, as
    // higher bits are dropped.
    static void sayLength(std::vector<uint8_t>& devmode, size_t publicSize, size_t extra)
    {
        devmode[layout::kSize] = static_cast<uint8_t>(publicSize);
        devmode[layout::kSize + 1] = static_cast<uint8_t>(publicSize >> 8);
        devmode[layout::kDriverExtraAt] = static_cast<uint8_t>(extra);
        devmode[layout::kDriverExtraAt + 1] = static_cast<uint8_t>(extra >> 8);
    }

    HANDLE m_printer = nullptr;
    // Goes to acquire() in SetUp and to release() in TearDown.
    uint32_t m_handle = 0;
    GNTPrinterInterface* m_driver = nullptr;
    std::vector<std::vector<uint8_t>> m_valid;
    std::vector<std::vector<uint8_t>> m_groups;
};

TEST_F(DevModeEntryCorruptorTest, EveryByteFlipped)
{
    const std::vector<uint8_t>& valid = m_valid[1];
    for (size_t at = 0; at < valid.size(); ++at) {
        std::vector<uint8_t> damaged = valid;
        damaged[at] ^= 0xFF;
        corrupted(damaged, "byte " + std::to_string(at));
    }
}

TEST_F(DevModeEntryCorruptorTest, EveryTruncation)
{
    const std::vector<uint8_t>& valid = m_valid[0];
    // From 76, where the dmFields mask is whole, up to 1171. A cut at 100 says 100 public and 0
    // private bytes, one at 300 says 220 and 80.
    for (size_t n = layout::kFields + 4; n < valid.size(); ++n) {
        std::vector<uint8_t> cut(valid.begin(), valid.begin() + n);
        const size_t publicSize = std::min(n, layout::kPublicSize);
        sayLength(cut, publicSize, n - publicSize);
        corrupted(cut, "cut to " + std::to_string(n));
    }
}

TEST_F(DevModeEntryCorruptorTest, GarbageExtensionsForeignNamesAndOldSizes)
{
    // The fixed seed gives the same garbage in each run, so a failure can be repeated.
    std::mt19937 random(53);
    // 953 is one private byte more than the driver's own 952; 65535 is the most the 16-bit length
    // can say.
    for (const size_t extra : {size_t(953), size_t(4000), size_t(65535)}) {
        std::vector<uint8_t> long_(layout::kPublicSize + extra);
        std::copy(m_valid[0].begin(), m_valid[0].end(), long_.begin());
        for (size_t i = layout::kTotalSize; i < long_.size(); ++i)
            long_[i] = static_cast<uint8_t>(random());
        sayLength(long_, layout::kPublicSize, extra);
        corrupted(long_, "extension of " + std::to_string(extra));
        // 220 + 46 is 266, the used length. The format numbers before it stay valid, so the damage
        // lies in the two lengths, the region and the extension.
        for (size_t i = layout::kPublicSize + 46; i < long_.size(); ++i)
            long_[i] = static_cast<uint8_t>(random());
        corrupted(long_, "garbage region of " + std::to_string(extra));
    }
    std::vector<uint8_t> foreign = m_valid[1];
    const char16_t other[] = u"Some Other Printer";
    // sizeof takes in the final NUL, which ends the name before what is left of the old one.
    std::memcpy(foreign.data(), other, sizeof other);
    corrupted(foreign, "a foreign device name");
    for (const size_t old : {size_t(148), size_t(156)}) {
        std::vector<uint8_t> shorter(m_valid[0].begin(), m_valid[0].begin() + old);
        sayLength(shorter, old, 0);
        corrupted(shorter, "an old size of " + std::to_string(old));
    }
}

}  // namespace
