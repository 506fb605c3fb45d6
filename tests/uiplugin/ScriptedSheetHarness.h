#pragma once
#include "platform/ui/UiTest.h"
#include "tests/uiplugin/SheetHarness.h"

#include <gtest/gtest.h>

namespace kv::test {

// The sheet harness with the window model's script armed with an idle limit
// of two seconds, no cursor shown whatever an earlier test left, and the
// journal empty; the script is disarmed at the end.
class ScriptedSheetHarness : public SheetHarness {
protected:
    void SetUp() override
    {
        SheetHarness::SetUp();
        if (HasFatalFailure()) return;
        kv::ui::resetScript(2000);
        SetCursor(nullptr);
        kv::ui::clearJournal();
    }

    void TearDown() override
    {
        kv::ui::disarmScript();
        SheetHarness::TearDown();
    }
};

}  // namespace kv::test
