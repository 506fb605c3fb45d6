// The driver's start and stop around PDEVs the engine left enabled.
#include "tests/render/RenderTestSupport.h"

#include "render/DdiEntries.h"

#include <vector>

namespace kv::test {
namespace {

class DriverLifecycleTest : public RenderTest {
protected:
    // A PDEV of the Quillmark through the driver's entries, completed.
    DHPDEV enablePdev()
    {
        GDIINFO gdiInfo {};
        DEVINFO devInfo {};
        std::u16string port = u"FILE:";
        const HDEV hdev = newHdev();
        const DHPDEV pdev = DrvEnablePDEV(nullptr, port.data(), 0, nullptr, sizeof gdiInfo,
            reinterpret_cast<ULONG*>(&gdiInfo), sizeof devInfo, &devInfo, hdev, nullptr, m_printer);
        if (pdev != nullptr) DrvCompletePDEV(pdev, hdev);
        return pdev;
    }
};

// Stopping the driver deletes the devices of PDEVs never disabled, one with
// its surface enabled, and gives their engine memory back; starting it again reuses the driver server and
// the platform services, and PDEVs enable as before.
TEST_F(DriverLifecycleTest, StoppingWithPdevsLeftEnabledDeletesTheirDevices)
{
    GDriverServer* server = GDriverServer::instance();
    ASSERT_NE(server, nullptr);
    const int64_t blocks = kv::gdi::EngineControl::liveMemoryBlocks();
    const uint32_t devices = server->contextCount();
    std::vector<DHPDEV> pdevs;
    for (int i = 0; i < 2; ++i) {
        pdevs.push_back(enablePdev());
        ASSERT_NE(pdevs.back(), nullptr);
    }
    ASSERT_NE(DrvEnableSurface(pdevs[0]), nullptr);
    EXPECT_EQ(server->contextCount(), devices + 2);

    DrvDisableDriver();
    EXPECT_EQ(server->contextCount(), 0u);
    // The PDEV records are engine memory the engine never handed back; once
    // they are freed, nothing of the two devices is left, and the run-time's
    // exit list, made at start for the native binding's stop, went with the
    // stop.
    for (DHPDEV pdev : pdevs)
        EngFreeMem(pdev);
    EXPECT_EQ(kv::gdi::EngineControl::liveMemoryBlocks(), blocks - 1);

    DRVENABLEDATA record {};
    ASSERT_TRUE(DrvEnableDriver(ENGINE_VERSION_NT5, sizeof record, &record));
    EXPECT_EQ(GDriverServer::instance(), server) << "the driver server is kept";
    const DHPDEV again = enablePdev();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(server->contextCount(), 1u);
    DrvDisablePDEV(again);
}

}  // namespace
}  // namespace kv::test
