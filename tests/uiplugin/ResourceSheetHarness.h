#pragma once
#include "platform/ini/Profile.h"
#include "platform/text/TextConversion.h"
#include "platform/ui/UiTest.h"
#include "tests/uiplugin/SheetHarness.h"
#include "uiplugin/GUIResources.h"

#include <gtest/gtest.h>

#include <string>

namespace kv::test {

// The sheet harness with the driver's resource library loaded as the
// plug-in loads it, the window model's script armed with an idle limit of
// two seconds and its journal empty.
class ResourceSheetHarness : public SheetHarness {
protected:
    void SetUp() override
    {
        SheetHarness::SetUp();
        if (HasFatalFailure()) return;
        LoadResourceLibrary(KV_TEST_RESOURCES_PATH);
        if (HasFatalFailure()) return;
        kv::ui::resetScript(2000);
        kv::ui::clearJournal();
    }

    void TearDown() override
    {
        kv::ui::disarmScript();
        GUIResources::freeResourceLibrary();
        SheetHarness::TearDown();
    }

    // The user's measurement system (0 metric, 1 US) and decimal separator.
    static void locale(int measure, const char16_t* separator)
    {
        const std::u16string value = kv::platform::utf8ToUtf16(std::to_string(measure));
        ASSERT_TRUE(WriteProfileStringW(u"intl", u"iMeasure", value.c_str()));
        ASSERT_TRUE(WriteProfileStringW(u"intl", u"sDecimal", separator));
    }
};

}  // namespace kv::test
