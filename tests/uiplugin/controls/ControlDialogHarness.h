#pragma once
#include "platform/text/TextConversion.h"
#include "tests/platform/ui/DialogBuilder.h"
#include "tests/uiplugin/TemplateDialogHarness.h"
#include "uiplugin/controls/GDialogControl.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kv::test {

// One control on a dialog of the test's own, which passes every message to
// it; the test library of plug-in strings is the resource library.
class ControlDialogHarness : public TemplateDialogHarness {
protected:
    void SetUp() override
    {
        TemplateDialogHarness::SetUp();
        if (HasFatalFailure()) return;
        useTestStrings();
    }

    // Makes the dialog from the template, gives the control its window and
    // shows it with force.
    template <typename Control>
    Control& bind(DialogBuilder& dialog, std::unique_ptr<Control> control)
    {
        openDialog(dialog.bytes());
        return TemplateDialogHarness::bind(std::move(control));
    }
    std::string text(int id) const
    {
        char16_t buffer[128] = {};
        GetDlgItemTextW(m_dialog, id, buffer, 128);
        return kv::platform::utf16ToUtf8(buffer);
    }
    // The user's typing: the edit's text changes (the control hears of it).
    void type(int id, const std::string& utf8)
    {
        SetDlgItemTextW(m_dialog, id, kv::platform::utf8ToUtf16(utf8).c_str());
    }
    // The focus leaves the edit.
    void leave(int id)
    {
        SendMessageW(m_dialog, WM_COMMAND, MAKEWPARAM(id, EN_KILLFOCUS), reinterpret_cast<LPARAM>(item(id)));
    }
    void typeAndLeave(int id, const std::string& utf8)
    {
        type(id, utf8);
        leave(id);
    }
    // A click on a button: an automatic box or radio changes its state and
    // the dialog passes the notification to the control.
    void press(int id) { SendMessageW(item(id), BM_CLICK, 0, 0); }
    // An arrow of an up-down button, as the button reports it to the page:
    // the control's answer.
    int spin(int id, int delta)
    {
        NMUPDOWN change {{item(id), static_cast<UINT_PTR>(id), UDN_DELTAPOS}, 0, delta};
        return m_control->handleMessage(WM_NOTIFY, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&change));
    }
    UINT checked(int id) const { return IsDlgButtonChecked(m_dialog, id); }
    bool visible(int id) const { return IsWindowVisible(item(id)) != FALSE; }
    bool enabled(int id) const { return IsWindowEnabled(item(id)) != FALSE; }
    std::vector<std::string> entries(int id) const
    {
        std::vector<std::string> texts;
        const LRESULT count = SendMessageW(item(id), CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            char16_t entry[128] = {};
            SendMessageW(item(id), CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(entry));
            texts.push_back(kv::platform::utf16ToUtf8(entry));
        }
        return texts;
    }
    LRESULT selectedData(int id) const
    {
        const LRESULT selected = SendMessageW(item(id), CB_GETCURSEL, 0, 0);
        return selected == CB_ERR ? -1 : SendMessageW(item(id), CB_GETITEMDATA, static_cast<WPARAM>(selected), 0);
    }
    // Selects the list's entry at `index` (-1 for none) and tells the dialog.
    void choose(int id, int index)
    {
        SendMessageW(item(id), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        SendMessageW(m_dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(item(id)));
    }
};

}  // namespace kv::test
