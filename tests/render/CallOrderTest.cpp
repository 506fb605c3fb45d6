// The order in which the graphics engine may call a device: each kind of call
// (3 to 19) in each state a device passes through on its way through a job,
// reached by the calls themselves.
#include "render/GDeviceKeyNT.h"
#include "tests/render/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace kv::test {
namespace {

class CallOrderTest : public RenderTest { };

constexpr uint16_t A = 0;    // allowed
constexpr uint16_t O = 401;  // out of order
constexpr uint16_t E = 403;  // the device is in its error state

TEST_F(CallOrderTest, EachKindOfCallIsAllowedOnlyInTheStatesItBelongsTo)
{
    char16_t document[] = u"Order";
    const auto enabled = [&](GDeviceNT& device, GPdevNT& pdev) {
        std::u16string port = u"FILE:";
        GDIINFO gdi {};
        DEVINFO dev {};
        pdev = {0, &device};
        std::vector<uint8_t> devmode = publicDevMode();
        return device.enablePDEV(&pdev, reinterpret_cast<DEVMODEW*>(devmode.data()), port.data(), 0, nullptr,
                   sizeof gdi, reinterpret_cast<ULONG*>(&gdi), sizeof dev, &dev, device.hdev(), nullptr,
                   nullptr) == TRUE;
    };
    const auto completed = [&](GDeviceNT& device, GPdevNT& pdev) {
        if (!enabled(device, pdev)) return false;
        device.completePDEV(device.hdev());
        return true;
    };
    const auto surface = [&](GDeviceNT& device, GPdevNT& pdev) {
        return completed(device, pdev) && device.enableSurface() != nullptr;
    };
    // The spooler's job comes first, as the graphics engine starts it.
    const auto inDocument = [&](GDeviceNT& device, GPdevNT& pdev) {
        char16_t datatype[] = u"RAW";
        DOC_INFO_1W info {document, nullptr, datatype};
        const DWORD job = StartDocPrinterW(m_printer, 1, reinterpret_cast<LPBYTE>(&info));
        return job != 0 && surface(device, pdev) && device.startDoc(document, job) == TRUE;
    };
    const auto inPage = [&](GDeviceNT& device, GPdevNT& pdev) {
        if (!inDocument(device, pdev)) return false;
        const BOOL ok = device.startPage(nullptr);
        return ok == TRUE;
    };
    const auto betweenPages = [&](GDeviceNT& device, GPdevNT& pdev) {
        return inPage(device, pdev) && device.sendPage() == TRUE;
    };
    const auto failed = [&](GDeviceNT& device, GPdevNT& pdev) {
        if (!inDocument(device, pdev)) return false;
        kv::platform::SpoolerFaults faults;
        faults.jobCapacity = 0;
        kv::platform::SpoolerFaults::set(faults);
        const bool refused = device.startPage(nullptr) == FALSE;
        kv::platform::SpoolerFaults::clear();
        return refused && device.jobState() == GDeviceNT::eJob_Error;
    };

    const struct {
        const char* state;
        std::function<bool(GDeviceNT&, GPdevNT&)> reach;
        // The answers for kinds 3 to 19.
        std::vector<uint16_t> answers;
    } cases[] = {
        //                          3  4  5  6  7  8  9 10 11 12 13 14 15 16 17 18 19
        {"PDEV enabled", enabled, {A, A, A, A, O, O, O, O, O, O, O, O, O, O, O, A, O}},
        {"PDEV completed", completed, {A, A, O, A, A, A, A, O, O, O, O, O, O, O, A, A, O}},
        {"surface enabled", surface, {A, A, O, O, O, O, O, A, A, O, O, O, O, O, A, A, O}},
        {"document started, no page yet", inDocument, {A, A, O, O, O, A, O, O, O, A, A, O, A, O, A, A, O}},
        {"inside a page", inPage, {A, A, O, O, O, O, O, O, O, O, O, A, A, O, A, A, A}},
        {"between pages", betweenPages, {A, A, O, O, O, A, O, O, O, A, A, O, A, O, A, A, O}},
        {"after a failed command", failed, {E, E, E, A, E, E, E, A, E, A, E, A, E, E, E, E, E}},
    };
    GDriverServer* server = GDriverServer::instance();
    ASSERT_NE(server, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        // A device registered with the driver server, as the enable entry
        // makes it: its commands reach the printer.
        uint32_t handle = 0;
        auto* device = dynamic_cast<GDeviceNT*>(
            server->registerContext(new GDeviceKeyNT(m_printer, RWWString(kQuillmark), newHdev()), &handle));
        ASSERT_NE(device, nullptr);
        GPdevNT pdev {};
        ASSERT_TRUE(c.reach(*device, pdev));
        for (uint16_t kind = 3; kind <= 19; ++kind)
            EXPECT_EQ(device->checkCallState(kind), c.answers[kind - 3u]) << "kind " << kind;
        // Kinds the driver does not know are never allowed.
        for (const uint16_t kind : {uint16_t(0), uint16_t(20), uint16_t(0xFFFF)})
            EXPECT_NE(device->checkCallState(kind), 0) << "kind " << kind;
        device->endDoc(1);
        device->disableSurface();
        (void)device->disablePDEV();
        AbortPrinter(m_printer);
        ASSERT_EQ(server->unregisterContext(handle), 0);
        server->dropCached();
    }
}

}  // namespace
}  // namespace kv::test
