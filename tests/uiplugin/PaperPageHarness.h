#pragma once
#include "engine/attributes/GStringAttribute.h"
#include "platform/resources/Resources.h"
#include "platform/text/TextConversion.h"
#include "platform/ui/UiTest.h"
#include "tests/uiplugin/ResourceSheetHarness.h"
#include "uiplugin/controls/GComboBoxAccess.h"
#include "uiplugin/controls/GDialogControl.h"
#include "uiplugin/pages/GPage.h"
#include "uiplugin/sheet/GUIResources.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kv::test {

// The paper page (template 2000) of the driver's resource library over a
// sheet model of "Quill One", inside a window that holds it as the property
// sheet does; a test adds its controls, opens the page and works its items
// as a user would.
class PaperPageHarness : public ResourceSheetHarness {
protected:
    void SetUp() override
    {
        ResourceSheetHarness::SetUp();
        if (HasFatalFailure()) return;
        m_sheet = CreateWindowExW(0, u"#32770", u"Paper", WS_POPUP, 0, 0, 520, 480, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_sheet, nullptr);
        m_page = std::make_unique<GPage>(m_model.get(), 2000, 0);
    }

    void TearDown() override
    {
        if (m_dialog) DestroyWindow(m_dialog);
        if (m_sheet) DestroyWindow(m_sheet);
        m_page.reset();
        ResourceSheetHarness::TearDown();
    }

    template <class Control>
    Control* add(std::unique_ptr<Control> control)
    {
        Control* added = control.get();
        m_page->addControl(std::move(control));
        return added;
    }

    // Opens the page on its template of the resource library; a test of
    // another page replaces m_page by one for that template first.
    void open(uint16_t templateId = 2000)
    {
        m_dialog = CreateDialogParamW(GUIResources::resourceModule(), MAKEINTRESOURCEW(templateId), m_sheet,
            &GPage::pageProcedure, reinterpret_cast<LPARAM>(m_page.get()));
        ASSERT_NE(m_dialog, nullptr);
    }

    // Opens the page on a template of the test's own, for the controls that
    // no page of the product places.
    void openOwn(const std::vector<uint8_t>& dialogTemplate)
    {
        m_template = dialogTemplate;
        m_dialog = CreateDialogIndirectParamA(
            nullptr, m_template.data(), nullptr, &GPage::pageProcedure, reinterpret_cast<LPARAM>(m_page.get()));
        ASSERT_NE(m_dialog, nullptr);
    }

    // Sets the string in the settings tree without a record, where the tree
    // keeps the key.
    void putString(int32_t key, const char* text) { placeString(key, text); }

    std::string readString(int32_t key)
    {
        RWCString text;
        m_model->settingsOf(key).getString(key, text);
        return text.data();
    }

    void putUiState(int32_t key, int16_t value) { ASSERT_TRUE(m_model->uiState().setValue(key, value)); }

    HWND item(int id) const { return GetDlgItem(m_dialog, id); }

    // Selects the list entry with that item data and tells the page so;
    // false when the list has no such entry.
    bool choose(int id, int32_t data)
    {
        GComboBoxAccess list(m_dialog, static_cast<uint16_t>(id));
        for (int16_t i = 0; i < list.count(); ++i) {
            if (list.itemData(i) != data) continue;
            list.select(i);
            SendMessageW(m_dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(item(id)));
            return true;
        }
        return false;
    }

    int32_t selectedData(int id) { return GComboBoxAccess(m_dialog, static_cast<uint16_t>(id)).selectedData(); }

    std::vector<std::string> entries(int id)
    {
        GComboBoxAccess list(m_dialog, static_cast<uint16_t>(id));
        std::vector<std::string> texts;
        for (int16_t i = 0; i < list.count(); ++i) {
            char16_t text[128] = {};
            SendMessageW(item(id), CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            texts.push_back(kv::platform::utf16ToUtf8(text));
        }
        return texts;
    }

    // A move of the scroll bar as the bar reports it to the page.
    void scroll(int id, WORD code, int position = 0)
    {
        SendMessageW(
            m_dialog, WM_HSCROLL, MAKEWPARAM(code, static_cast<WORD>(position)), reinterpret_cast<LPARAM>(item(id)));
    }

    std::string text(int id)
    {
        char16_t buffer[256] = {};
        GetDlgItemTextW(m_dialog, id, buffer, 256);
        return kv::platform::utf16ToUtf8(buffer);
    }

    void click(int id) { SendMessageW(item(id), BM_CLICK, 0, 0); }
    bool checked(int id) { return IsDlgButtonChecked(m_dialog, id) == BST_CHECKED; }
    // The item's own visibility; the page itself is never shown.
    bool visible(int id) { return (GetWindowLongPtrW(item(id), GWL_STYLE) & WS_VISIBLE) != 0; }

    std::unique_ptr<GPage> m_page;
    HWND m_sheet = nullptr;
    HWND m_dialog = nullptr;
    std::vector<uint8_t> m_template;
};

}  // namespace kv::test
