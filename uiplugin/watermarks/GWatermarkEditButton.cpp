/*
 * Runs the modal watermark editor on a click and settles the outcome through the edit state, which
 * the editor's controls change while the dialog is open.
 */
#include "uiplugin/watermarks/GWatermarkEditButton.h"

#include "uiplugin/watermarks/GWatermarkEditState.h"

// The base receives the raw pointer before the move empties the parameter, because bases are
// initialised before members.
GWatermarkEditButton::GWatermarkEditButton(
    std::unique_ptr<GWatermarkDefinitions> definitions, std::unique_ptr<GModalSubDialog> dialog, const Item* items)
    : GDialogControl(definitions.get(), items), m_definitions(std::move(definitions)), m_dialog(std::move(dialog))
{ }

GWatermarkEditButton::~GWatermarkEditButton() = default;

int GWatermarkEditButton::handleMessage(UINT message, WPARAM wParam, LPARAM)
{
    if (message != WM_COMMAND || LOWORD(wParam) != itemId(0) || HIWORD(wParam) != BN_CLICKED) return 0;
    m_definitions->reset();
    RWWString remembered;
    m_definitions->selectedName(remembered);
    const INT_PTR result = m_dialog->run(window(), 0);
    // Read only after the dialog has ended, since the editing inside moves the state.
    const int16_t state = m_definitions->editState();
    if (result == IDOK) {
        if (state == GWatermarkEditState::eState_New || state == GWatermarkEditState::eState_Typed ||
            state == GWatermarkEditState::eState_Modified)
            m_definitions->save();
        return 1;
    }
    // A watermark deleted inside the editor is no longer found, so its name is not selected again.
    if (m_definitions->findDefinition(remembered.toMultiByte())) m_definitions->selectName(remembered);
    m_definitions->setEditState(
        remembered.length() != 0 ? GWatermarkEditState::eState_Selected : GWatermarkEditState::eState_None);
    return 1;
}

void GWatermarkEditButton::refreshState()
{
    setState(0);
    if (m_definitions->readOnly()) enableItem(0, 0);
}
