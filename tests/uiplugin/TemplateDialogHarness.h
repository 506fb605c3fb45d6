#pragma once
#include "tests/uiplugin/ResourceSheetHarness.h"
#include "uiplugin/controls/GDialogControl.h"
#include "uiplugin/sheet/GUIResources.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace kv::test {

// The resource sheet harness with a modeless dialog made from a template of
// the test's own and one control bound to it: the dialog hands the control
// every message that passes() lets through.
class TemplateDialogHarness : public ResourceSheetHarness {
protected:
    void TearDown() override
    {
        if (m_dialog) DestroyWindow(m_dialog);
        m_control.reset();
        s_test = nullptr;
        ResourceSheetHarness::TearDown();
    }

    // The test library of plug-in strings in place of the driver's.
    void useTestStrings()
    {
        GUIResources::freeResourceLibrary();
        ASSERT_EQ(GUIResources::loadResourceLibrary(RWWString(u"" KV_TEST_PLUGIN_STRINGS_PATH)), 1);
    }

    // Makes the dialog from the template's bytes and shows it.
    void openDialog(std::vector<uint8_t> dialogTemplate)
    {
        m_template = std::move(dialogTemplate);
        s_test = this;
        m_dialog =
            CreateDialogIndirectParamA(nullptr, m_template.data(), nullptr, &TemplateDialogHarness::procedure, 0);
        ASSERT_NE(m_dialog, nullptr);
        ShowWindow(m_dialog, SW_SHOW);
    }

    // Gives the control the dialog and shows it with force.
    template <typename Control>
    Control& bind(std::unique_ptr<Control> control)
    {
        Control& bound = *control;
        m_control = std::move(control);
        m_control->attach(m_dialog);
        m_control->refresh(1);
        return bound;
    }

    // Whether the dialog hands the message to the control; WM_INITDIALOG
    // never reaches it.
    virtual bool passes(UINT) const { return true; }

    HWND item(int id) const { return GetDlgItem(m_dialog, id); }

    static INT_PTR procedure(HWND, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_INITDIALOG) return TRUE;
        if (!s_test || !s_test->m_control || !s_test->passes(message)) return FALSE;
        return s_test->m_control->handleMessage(message, wParam, lParam);
    }

    inline static TemplateDialogHarness* s_test = nullptr;
    std::vector<uint8_t> m_template;
    HWND m_dialog = nullptr;
    std::unique_ptr<GDialogControl> m_control;
};

}  // namespace kv::test
