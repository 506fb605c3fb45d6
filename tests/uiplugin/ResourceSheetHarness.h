#pragma once
#include "platform/ini/Profile.h"
#include "platform/text/TextConversion.h"
#include "tests/uiplugin/ScriptedSheetHarness.h"
#include "uiplugin/sheet/GUIResources.h"

#include <gtest/gtest.h>

#include <string>

namespace kv::test {

// The scripted sheet harness with the driver's resource library loaded as
// the plug-in loads it.
class ResourceSheetHarness : public ScriptedSheetHarness {
protected:
    void SetUp() override
    {
        ScriptedSheetHarness::SetUp();
        if (HasFatalFailure()) return;
        LoadResourceLibrary(KV_TEST_RESOURCES_PATH);
    }

    void TearDown() override
    {
        GUIResources::freeResourceLibrary();
        ScriptedSheetHarness::TearDown();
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
