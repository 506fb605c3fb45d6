/*
 * Drives the editor's list, its new and delete buttons and the text edit around one working copy.
 * Typing stores text and name in that copy and moves the edit state, and the list shows the
 * unsaved name beside the stored ones. Starting a new definition or choosing another one first
 * saves a pending one, then display brings list and edit back in line with the working copy.
 */
#include "uiplugin/watermarks/GWatermarkTextEdit.h"

#include "uiplugin/sheet/GUIResources.h"
#include "uiplugin/watermarks/GWatermarkEditState.h"

namespace {

constexpr UINT kEditUntitled = 11029;
constexpr UINT kEditNoneLabel = 11060;
constexpr UINT kEditDeleteQuestion = 13600;
constexpr UINT kEditDeleteCaption = 13601;
constexpr UINT kEditNoneRefused = 13602;
constexpr int kEditTextLength = 256;

constexpr int16_t kEditNone = GWatermarkEditState::eState_None, kEditNew = GWatermarkEditState::eState_New,
                  kEditTyped = GWatermarkEditState::eState_Typed, kEditSelected = GWatermarkEditState::eState_Selected,
                  kEditModified = GWatermarkEditState::eState_Modified;

}  // namespace

GWatermarkTextEdit::GWatermarkTextEdit(std::unique_ptr<GWatermarkDefinitions> definitions, const Item* items)
    : GDialogControl(definitions.get(), items), m_definitions(std::move(definitions))
{ }

GWatermarkTextEdit::~GWatermarkTextEdit() = default;

// True in the states whose working copy differs from the stored list and would be lost by a reset.
bool GWatermarkTextEdit::pending()
{
    const int16_t state = m_definitions->editState();
    return state == kEditNew || state == kEditTyped || state == kEditModified;
}

void GWatermarkTextEdit::onAttach()
{
    m_list.bind(window(), static_cast<uint16_t>(itemId(0)));
    m_lostFocus = 0;
}

void GWatermarkTextEdit::fillList()
{
    m_list.resetContent();
    RWWString none;
    GUIResources::loadString(kEditNoneLabel, none);
    m_definitions->beginIteration();
    int16_t data = 0;
    RWWString name;
    while (m_definitions->nextName(name))
        m_list.addStringWithData(name.length() != 0 ? name : none, data++);
    // A changed definition is still in the list under its old name. That entry is taken out and
    // the working name added at the end: with A and B stored and B becoming C, the box shows A and
    // C.
    if (m_definitions->editState() == kEditModified) {
        RWWString selected;
        m_definitions->selectedName(selected);
        m_list.deleteByText(selected);
    }
    if (pending()) {
        RWWString working;
        m_definitions->workingName(working);
        if (working.length() != 0) m_list.addStringWithData(working, data);
    }
}

void GWatermarkTextEdit::selectWorkingName()
{
    RWWString working;
    m_definitions->workingName(working);
    m_list.selectByText(working);
}

void GWatermarkTextEdit::focusEdit() { SetFocus(GetDlgItem(window(), static_cast<int>(itemId(3)))); }

void GWatermarkTextEdit::display(int force)
{
    // The entries must be current before the working name is looked up among them.
    if (m_definitions->listChanged() || force) fillList();
    if (m_definitions->selectedNameChanged() || force) {
        selectWorkingName();
        RWWString text;
        m_definitions->workingText(text);
        // Setting the text can raise EN_CHANGE; textChanged then finds it equal to the working
        // copy and stores nothing.
        GUIResources::setItemTextIfChanged(window(), static_cast<int>(itemId(3)), text);
    }
    const int16_t state = m_definitions->editState();
    if (!m_definitions->anyChanged() && (state == kEditNone || state == kEditSelected)) {
        // The end position lies far beyond the text, so all of it is selected and the next key
        // replaces it.
        SendMessageW(GetDlgItem(window(), static_cast<int>(itemId(3))), EM_SETSEL, 0, 0x1000000);
        focusEdit();
    }
}

RWWString GWatermarkTextEdit::editText()
{
    char16_t buffer[kEditTextLength] = {};
    // The count includes the terminator, so at most 255 characters are read.
    GetDlgItemTextW(window(), static_cast<int>(itemId(3)), buffer, kEditTextLength);
    return RWWString(buffer);
}

int GWatermarkTextEdit::handleMessage(UINT message, WPARAM wParam, LPARAM)
{
    if (message != WM_COMMAND) return 0;
    const uint32_t id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    if (id == itemId(2) && code == BN_CLICKED) return deleteSelected();
    if (id == itemId(1) && code == BN_CLICKED) return startNew();
    if (id == itemId(0) && code == LBN_SELCHANGE) return chooseFromList();
    if (id == itemId(3) && code == EN_CHANGE) return textChanged();
    // Only the first loss of focus after attaching is reported as handled; later ones return 0.
    if (id == itemId(3) && code == EN_KILLFOCUS && !m_lostFocus) {
        m_lostFocus = 1;
        return 1;
    }
    return 0;
}

int GWatermarkTextEdit::deleteSelected()
{
    if (GUIResources::messageBox(window(), kEditDeleteQuestion, kEditDeleteCaption, MB_ICONWARNING | MB_OKCANCEL) !=
        IDOK)
        return 0;
    // The stored definition is removed while the state still says that one is selected or
    // modified. Clearing the state first would leave it in the list. For an unsaved new
    // definition, only the reset matters.
    m_definitions->deleteSelected();
    m_definitions->setEditState(kEditNone);
    m_definitions->reset();
    display(1);
    return 1;
}

int GWatermarkTextEdit::startNew()
{
    // Saves a pending definition before the untitled text overwrites the working copy.
    m_definitions->save();
    m_definitions->setEditState(kEditNew);
    RWWString untitled;
    GUIResources::loadString(kEditUntitled, untitled);
    m_definitions->setText(untitled);
    m_definitions->setName();
    display(1);
    return 1;
}

int GWatermarkTextEdit::chooseFromList()
{
    // Saving selects the saved definition, so it must come before the chosen name is selected. A
    // pending definition with empty text is not saved, and the reset discards it.
    if (pending() && editText().length() != 0) m_definitions->save();
    RWWString chosen;
    m_list.selectedText(chosen);
    m_definitions->selectName(chosen);
    m_definitions->reset();
    display(1);
    return 1;
}

int GWatermarkTextEdit::textChanged()
{
    const RWWString typed = editText();
    RWWString working;
    m_definitions->workingText(working);
    const int16_t state = m_definitions->editState();
    if (typed == working) {
        if (state == kEditSelected) return 0;
        if (state == kEditNew)
            SendMessageW(GetDlgItem(window(), static_cast<int>(itemId(3))), EM_SETSEL, 0, 0xFFFF0000);
        focusEdit();
        return 0;
    }
    RWWString none;
    GUIResources::loadString(kEditNoneLabel, none);
    // A definition with this text could not be told from the entry that means no watermark, so the
    // working copy keeps its earlier text.
    if (typed == none) {
        GUIResources::messageBox(window(), kEditNoneRefused, kEditDeleteCaption, MB_ICONWARNING | MB_OK);
        return 0;
    }
    m_definitions->setText(typed);
    m_definitions->setName();
    // Decided by the state from before the text was stored. None and new become typed, selected
    // becomes modified, and typed and modified stay as they are.
    if (state == kEditNone || state == kEditNew)
        m_definitions->setEditState(kEditTyped);
    else if (state == kEditSelected)
        m_definitions->setEditState(kEditModified);
    // The unsaved name follows the text, so its entry is rebuilt after each accepted change.
    fillList();
    selectWorkingName();
    return 1;
}

void GWatermarkTextEdit::refreshState()
{
    setState(m_definitions->state());
    const int16_t state = m_definitions->editState();
    enableItem(2, state != kEditNone);
    if (m_definitions->limitReached() == 0) {
        enableItem(1, 1);
    } else {
        enableItem(1, 0);
        // At the limit, typing with nothing selected would begin another definition, so the edit
        // is open only while there is one to change.
        enableItem(3, state != kEditNone);
    }
}
