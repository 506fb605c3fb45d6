/*
 * Collects a dialog's frame and controls in a DialogTemplate and has writeDialogTemplate turn them
 * into the bytes that the dialog tests pass to the Win32 dialog calls.
 */
#pragma once
// Dialog templates for the tests, written in the resource format.
#include "platform/resources/Templates.h"
#include "platform/ui/WinUser.h"

#include <vector>

namespace kv::test {

class DialogBuilder {
public:
    DialogBuilder(const char16_t* caption, int16_t cx, int16_t cy,
        DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME)
    {
        m_dialog.style = style;
        m_dialog.cx = cx;
        m_dialog.cy = cy;
        m_dialog.caption = caption;
        m_dialog.fontFace = u"MS Sans Serif";
        m_dialog.pointSize = 8;
    }
    DialogBuilder& add(uint32_t id, const char16_t* cls, const char16_t* text, DWORD style, int16_t x, int16_t y,
        int16_t cx, int16_t cy)
    {
        m_dialog.controls.push_back({id, style | WS_CHILD | WS_VISIBLE, 0, x, y, cx, cy, cls, text});
        return *this;
    }
    // Writes the template anew on each call. The result refers to the builder's own member, so a
    // chain on a temporary builder must copy it within the same statement.
    const std::vector<uint8_t>& bytes()
    {
        m_bytes = kv::platform::writeDialogTemplate(m_dialog);
        return m_bytes;
    }

private:
    kv::platform::DialogTemplate m_dialog;
    std::vector<uint8_t> m_bytes;
};

}  // namespace kv::test
