#pragma once
#include "platform/rw/RWWString.h"
#include "platform/ui/WinUser.h"

#include <cstdint>

// Asks for one line of text (template 11511): the prompt from a string of
// the resource library (item 11513), the text in item 11514. OK is enabled
// only while the text holds more than blanks.
class GTextEntryDialog {
public:
    GTextEntryDialog(HWND parent, UINT promptId);
    virtual ~GTextEntryDialog() = default;
    GTextEntryDialog(const GTextEntryDialog&) = delete;
    GTextEntryDialog& operator=(const GTextEntryDialog&) = delete;

    // Modal over the parent: the end code (-1 when it could not be shown).
    INT_PTR run();
    // What the field held when OK or Cancel ended the dialog; the caller
    // looks at the end code.
    const RWWString& text() const { return m_text; }
    virtual INT_PTR onMessage(UINT message, WPARAM wParam, LPARAM lParam);

    static INT_PTR dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

private:
    bool readField(RWWString& text) const;

    HWND m_parent;
    HWND m_window = nullptr;
    RWWString m_text;
    UINT m_promptId;
};
