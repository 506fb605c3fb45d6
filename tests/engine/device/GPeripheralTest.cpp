#include "engine/device/GPeripheral.h"

#include "tests/engine/device/AttributeTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using kv::test::RecordingPeripheral;

TEST(GPeripheralTest, BracketHooksKeepTheJobPosition)
{
    RecordingPeripheral peripheral;
    const struct {
        const char* name;
        std::function<uint16_t(GPeripheral&)> hook;
        int32_t position;
    } steps[] = {
        {"document start", [](GPeripheral& p) { return p.visitDocumentStart(nullptr); }, 1},
        {"page start", [](GPeripheral& p) { return p.visitPageStart(nullptr); }, 2},
        {"manual duplex first half", [](GPeripheral& p) { return p.visitManualDuplexFirstHalf(nullptr); }, 2},
        {"page end", [](GPeripheral& p) { return p.visitPageEnd(nullptr); }, 1},
        {"document end", [](GPeripheral& p) { return p.visitDocumentEnd(nullptr); }, 0},
        {"page start again", [](GPeripheral& p) { return p.visitPageStart(nullptr); }, 2},
        {"job abort", [](GPeripheral& p) { return p.visitJobAbort(nullptr); }, 0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(step.hook(peripheral), 0);
        EXPECT_EQ(peripheral.jobPosition(), step.position);
        EXPECT_EQ(peripheral.isInDocument(), step.position == 1);
        EXPECT_EQ(peripheral.isInPage(), step.position == 2);
    }
}

TEST(GPeripheralTest, ACopyStartsOutsideADocument)
{
    RecordingPeripheral peripheral;
    peripheral.enterPage();
    const RecordingPeripheral copy(peripheral);
    EXPECT_EQ(copy.jobPosition(), GPeripheral::eJobPosition_Outside);
    EXPECT_TRUE(copy.isKindOf(760));
    EXPECT_TRUE(copy.isKindOf(753));
    EXPECT_FALSE(copy.isKindOf(757));
}

}  // namespace
