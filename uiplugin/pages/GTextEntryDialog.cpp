/*
 * Shows a modal prompt with one text field and keeps what was typed. run() passes the object
 * through the dialog's lParam, dialogProc stores it with the window, and onMessage fills the
 * prompt, switches OK with each edit and copies the field into m_text before the dialog ends,
 * since the window is gone when run() returns.
 */
#include "uiplugin/pages/GTextEntryDialog.h"

#include "platform/resources/Resources.h"
#include "uiplugin/sheet/GUIResources.h"

#include <vector>

namespace {

constexpr WORD kTextEntryTemplate = 11511;
constexpr int kTextEntryPrompt = 11513;
constexpr int kTextEntryField = 11514;
// The longest name read from the field.
constexpr size_t kTextEntryLength = 1024;

}  // namespace

GTextEntryDialog::GTextEntryDialog(HWND parent, UINT promptId) : m_parent(parent), m_promptId(promptId) { }

INT_PTR GTextEntryDialog::run()
{
    return DialogBoxParamW(GUIResources::resourceModule(), MAKEINTRESOURCEW(kTextEntryTemplate), m_parent,
        &GTextEntryDialog::dialogProc, reinterpret_cast<LPARAM>(this));
}

bool GTextEntryDialog::readField(RWWString& text) const
{
    HWND field = GetDlgItem(m_window, kTextEntryField);
    if (!field) return false;
    std::vector<char16_t> buffer(kTextEntryLength + 1, u'\0');
    // The count includes the terminating null, so the 1025 units hold at most 1024 characters and
    // longer text is cut.
    GetWindowTextW(field, buffer.data(), static_cast<int>(buffer.size()));
    text = RWWString(buffer.data());
    return true;
}

INT_PTR GTextEntryDialog::onMessage(UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_INITDIALOG) {
        RWWString prompt;
        if (GUIResources::loadString(m_promptId, prompt) > 0)
            GUIResources::setItemTextIfChanged(m_window, kTextEntryPrompt, prompt);
        // OK starts disabled and waits for the first EN_CHANGE.
        EnableWindow(GetDlgItem(m_window, IDOK), FALSE);
    } else if (message == WM_COMMAND) {
        const int id = LOWORD(wParam);
        if (id == kTextEntryField && HIWORD(wParam) == EN_CHANGE) {
            RWWString text;
            // Only the space counts as blank: in "  a" the search stops at index 2 and OK is
            // enabled, "   " gives npos and disables it, and a tab enables it.
            const bool filled = readField(text) && text.str().find_first_not_of(u' ') != std::u16string::npos;
            EnableWindow(GetDlgItem(m_window, IDOK), filled ? TRUE : FALSE);
        } else if (id == IDOK || id == IDCANCEL) {
            RWWString text;
            if (readField(text)) m_text = text;
            // BN_CLICKED is 0, so for a click the whole wParam equals the id.
            EndDialog(m_window, static_cast<INT_PTR>(wParam));
        }
    }
    return 0;
}

INT_PTR GTextEntryDialog::dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    GTextEntryDialog* dialog = nullptr;
    if (message == WM_INITDIALOG) {
        dialog = reinterpret_cast<GTextEntryDialog*>(lParam);
        if (!dialog) return 0;
        dialog->m_window = window;
        SetWindowLongPtrW(window, DWLP_USER, reinterpret_cast<LONG_PTR>(dialog));
    } else {
        dialog = reinterpret_cast<GTextEntryDialog*>(GetWindowLongPtrW(window, DWLP_USER));
    }
    if (!dialog) return 0;
    const INT_PTR answer = dialog->onMessage(message, wParam, lParam);
    if (message == WM_DESTROY) {
        SetWindowLongPtrW(window, DWLP_USER, 0);
        dialog->m_window = nullptr;
    }
    return answer;
}
