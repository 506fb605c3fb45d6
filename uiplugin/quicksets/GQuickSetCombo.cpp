/*
 * Runs a combo box and its button as a small state machine on top of the quick-set pool. Messages
 * and display() pick a state, enter() records it with the modified flag and button text, and a
 * press of the button is then answered by the state alone: delete, rename or save. The state
 * record hangs on the pool's shared state, so combos that share it change state together, and a
 * reference count decides when it goes. The first onAttach() loads the texts that the later
 * comparisons rely on.
 */
#include "uiplugin/quicksets/GQuickSetCombo.h"

#include "uiplugin/quicksets/GQuickSetComboState.h"
#include "uiplugin/quicksets/GQuickSetState.h"
#include "uiplugin/pages/GTextEntryDialog.h"
#include "uiplugin/sheet/GUIResources.h"

#include <string>

namespace {

constexpr UINT kComboUntitled = 11029, kComboDefaultsName = 11052, kComboNamePrompt = 11057;
constexpr UINT kComboReplace = 11053, kComboNotTheDefaults = 11054, kComboCaption = 11056;
constexpr UINT kComboDelete = 13600, kComboDeleteCaption = 13601;
constexpr int16_t kComboSave = 11026, kComboRename = 11027, kComboRemove = 11028;
// These equal the Windows codes CBN_SELCHANGE, CBN_KILLFOCUS and CBN_EDITCHANGE, which arrive in
// the high word of wParam.
constexpr WORD kSelectionChanged = 1, kFocusLost = 4, kTextChanged = 5;

RWWString comboWidened(const RWCString& text) { return RWWString(text.data(), text.length(), RWWString::multiByte); }

// An empty name is blank too, since the search then finds nothing; tabs are not treated as blanks.
bool blankName(const RWCString& name) { return name.str().find_first_not_of(' ') == std::string::npos; }

}  // namespace

// The base class is initialised before m_pool, so pool.get() is read while the argument still owns
// the pool; the move comes after.
GQuickSetCombo::GQuickSetCombo(std::unique_ptr<GQuickSetPool> pool, const Item* items)
    : GDialogControl(pool.get(), items), m_pool(std::move(pool))
{
    GQuickSetState& shared = m_pool->shared();
    if (!shared.combo) shared.combo = std::make_unique<GQuickSetComboState>();
    ++shared.combo->references;
}

// The body runs before m_pool is destroyed, so the shared state can still be reached for the
// count.
GQuickSetCombo::~GQuickSetCombo()
{
    GQuickSetState& shared = m_pool->shared();
    if (--shared.combo->references == 0) shared.combo.reset();
}

GQuickSetComboState& GQuickSetCombo::comboState() const { return *m_pool->shared().combo; }

void GQuickSetCombo::onAttach()
{
    GQuickSetComboState& state = comboState();
    if (state.firstAttach) {
        state.firstAttach = 0;
        RWWString text;
        if (GUIResources::loadString(kComboUntitled, text)) state.untitledText = text.toMultiByte();
        if (GUIResources::loadString(kComboDefaultsName, text)) state.defaultsName = text.toMultiByte();
        // Must come before the comparisons below, since matches() can only succeed for a name that
        // has an entry in the pool.
        m_pool->addDefaultsEntry(state.defaultsName);
        // The defaults are the first candidate. The stored name takes their place only with a
        // modified flag of 0 and settings that still match it; with a flag of 1 the settings are
        // compared with the defaults alone, and a mismatch there means untitled.
        RWCString name = state.defaultsName;
        RWCString current;
        if (m_pool->modifiedFlag() == 0 && m_pool->currentName(current) && m_pool->matches(current)) name = current;
        if (m_pool->matches(name)) {
            if (name == state.defaultsName)
                enterDefaults();
            else
                enterStored();
            // enterDefaults() and enterStored() do not store a name, so it is done here;
            // enterUntitled() stores its own.
            m_pool->setCurrentName(name);
        } else {
            enterUntitled();
        }
    }
    m_combo.bind(window(), static_cast<uint16_t>(itemId(0)));
    fillList();
}

void GQuickSetCombo::display(int all)
{
    GQuickSetComboState& state = comboState();
    // The list is filled before the switch below, which selects names from it.
    if (m_pool->poolChanged() || all) fillList();
    // Untitled and Naming already stand for changed settings and are not tested again. Renaming
    // moves to Naming so that the typed name survives, while the other two fall back to the
    // untitled text.
    if ((state.state == GQuickSetComboState::eState_Defaults || state.state == GQuickSetComboState::eState_Stored ||
            state.state == GQuickSetComboState::eState_Renaming) &&
        m_pool->isModified()) {
        if (state.state == GQuickSetComboState::eState_Renaming)
            enterNaming();
        else
            enterUntitled();
    }
    resetDefaultButton(all);
    if (m_pool->selectionChanged() || all) setButtonText(state.buttonText);
    switch (state.state) {
    case GQuickSetComboState::eState_Defaults:
        m_combo.selectByText(state.defaultsName);
        break;
    case GQuickSetComboState::eState_Stored: {
        RWCString current;
        m_pool->currentName(current);
        m_combo.selectByText(current);
        break;
    }
    case GQuickSetComboState::eState_Untitled:
        m_combo.setText(comboWidened(state.untitledText));
        break;
    default:
        m_combo.setText(comboWidened(state.typedName));
        break;
    }
}

void GQuickSetCombo::refreshState()
{
    setState(m_pool->state());
    enableItem(1, m_pool->writable() && comboState().state != GQuickSetComboState::eState_Defaults ? 1 : 0);
}

int GQuickSetCombo::handleMessage(UINT message, WPARAM wParam, LPARAM)
{
    if (message != WM_COMMAND) return 0;
    GQuickSetComboState& state = comboState();
    const WORD id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    if (id == itemId(1)) {
        int result = 0;
        switch (state.state) {
        case GQuickSetComboState::eState_Stored:
            if (GUIResources::messageBox(window(), kComboDelete, kComboDeleteCaption, MB_ICONWARNING | MB_OKCANCEL) ==
                IDOK)
                result = deleteCurrent();
            break;
        case GQuickSetComboState::eState_Renaming:
            result = rename();
            break;
        case GQuickSetComboState::eState_Untitled:
        case GQuickSetComboState::eState_Naming:
            result = saveAs();
            break;
        default:
            break;
        }
        resetDefaultButton(0);
        return result;
    }
    if (id != itemId(0)) return 0;
    switch (code) {
    case kSelectionChanged: {
        RWCString text;
        m_combo.selectedText(text);
        if (text != state.defaultsName)
            enterStored();
        else
            enterDefaults();
        // apply() stores the chosen name and clears the modified flag; entering the state alone
        // would leave the old name in the settings.
        m_pool->apply(text);
        return 1;
    }
    case kFocusLost:
        if (state.state == GQuickSetComboState::eState_Renaming) m_combo.windowText(state.typedName);
        resetDefaultButton(0);
        return 1;
    // The first change of the text moves Defaults or Untitled to Naming, and Stored to Renaming;
    // later ones only refresh the typed name. While a name is being typed the button becomes the
    // dialog's default, so Enter presses it and not OK.
    case kTextChanged:
        m_combo.windowText(state.typedName);
        if (state.state == GQuickSetComboState::eState_Defaults || state.state == GQuickSetComboState::eState_Untitled)
            enterNaming();
        else if (state.state == GQuickSetComboState::eState_Stored)
            enterRenaming();
        if ((state.state == GQuickSetComboState::eState_Renaming ||
                state.state == GQuickSetComboState::eState_Naming) &&
            m_pool->writable())
            SendMessageW(GetParent(window()) ? GetParent(window()) : window(), DM_SETDEFID, itemId(1), 0);
        return 0;
    default:
        return 0;
    }
}

int GQuickSetCombo::saveAs()
{
    GQuickSetComboState& state = comboState();
    // The untitled text is a placeholder and not a name, so it leads to the dialog just as a blank
    // does. The answer goes straight into the shared typed name.
    if (state.typedName == state.untitledText || blankName(state.typedName)) {
        if (!askForName(state.typedName)) return 0;
    }
    if (m_pool->exists(state.typedName)) {
        if (state.typedName == state.defaultsName) {
            GUIResources::messageBox(window(), kComboNotTheDefaults, kComboCaption, MB_ICONERROR);
            SetFocus(comboWindow());
            return 0;
        }
        if (GUIResources::messageBox(window(), kComboReplace, kComboCaption, MB_ICONQUESTION | MB_YESNO) != IDYES) {
            SetFocus(comboWindow());
            return 0;
        }
    }
    // The pool may refuse when it is full; the current name and state are changed only after it
    // has stored the entry.
    if (!m_pool->save(state.typedName)) return 0;
    m_pool->setCurrentName(state.typedName);
    enterStored();
    return 1;
}

int GQuickSetCombo::deleteCurrent()
{
    RWCString current;
    if (!m_pool->currentName(current) || !m_pool->remove(current)) return 0;
    // The settings themselves stay as they are; they merely no longer belong to a named set.
    enterUntitled();
    return 1;
}

int GQuickSetCombo::rename()
{
    GQuickSetComboState& state = comboState();
    RWCString text;
    if (!m_combo.windowText(text)) return 0;
    if (blankName(text) && !askForName(text)) return 0;
    RWCString current;
    m_pool->currentName(current);
    // An unchanged name is a success that leaves the pool alone and just ends the renaming.
    if (text == current) {
        enterStored();
        return 1;
    }
    if (text == state.defaultsName) {
        GUIResources::messageBox(window(), kComboNotTheDefaults, kComboCaption, MB_ICONERROR);
        return 0;
    }
    // The question is needed because the pool's rename() deletes any other entry that has the new
    // name.
    if (m_pool->exists(text) &&
        GUIResources::messageBox(window(), kComboReplace, kComboCaption, MB_ICONQUESTION | MB_YESNO) != IDYES)
        return 0;
    // Unlike save(), the pool's rename() also stores the new current name, so no setCurrentName()
    // follows.
    if (!m_pool->rename(text)) return 0;
    enterStored();
    return 1;
}

void GQuickSetCombo::fillList()
{
    m_combo.resetContent();
    RWCString name;
    int32_t index = 0;
    m_pool->beginIteration();
    while (m_pool->nextName(name))
        m_combo.addStringWithData(comboWidened(name), index++);
}

void GQuickSetCombo::setButtonText(int16_t id)
{
    RWWString text;
    if (GUIResources::loadString(static_cast<UINT>(id), text))
        GUIResources::setItemTextIfChanged(window(), static_cast<int>(itemId(1)), text);
    // Kept even if the text could not be loaded, since display() passes this shared id back in to
    // set the button of other combos.
    comboState().buttonText = id;
}

void GQuickSetCombo::enterDefaults() { enter(GQuickSetComboState::eState_Defaults, 0, kComboRemove); }

void GQuickSetCombo::enterStored() { enter(GQuickSetComboState::eState_Stored, 0, kComboRemove); }

void GQuickSetCombo::enterRenaming() { enter(GQuickSetComboState::eState_Renaming, 1, kComboRename); }

void GQuickSetCombo::enterNaming() { enter(GQuickSetComboState::eState_Naming, 1, kComboSave); }

// Putting the untitled text into the typed name is what makes saveAs() ask for a real one if the
// button is pressed straight away.
void GQuickSetCombo::enterUntitled()
{
    GQuickSetComboState& state = comboState();
    state.typedName = state.untitledText;
    m_pool->setCurrentName(state.untitledText);
    enter(GQuickSetComboState::eState_Untitled, 1, kComboSave);
}

void GQuickSetCombo::enter(int16_t state, int16_t modified, int16_t buttonText)
{
    comboState().state = state;
    m_pool->setModifiedFlag(modified);
    setButtonText(buttonText);
    // Comes last because refreshState() enables the button according to the state stored above.
    refreshState();
}

void GQuickSetCombo::resetDefaultButton(int force)
{
    const int16_t state = comboState().state;
    const bool typing = state == GQuickSetComboState::eState_Renaming || state == GQuickSetComboState::eState_Naming;
    // While the user is typing in the combo the button must stay the default; a nonzero force
    // overrides this.
    if (typing && !force && GetFocus() == comboWindow()) return;
    HWND button = GetDlgItem(window(), static_cast<int>(itemId(1)));
    if (button) SendMessageW(button, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    SendMessageW(GetParent(window()) ? GetParent(window()) : window(), DM_SETDEFID, IDOK, 0);
}

// Cancelling leaves both the name and the edit field untouched.
bool GQuickSetCombo::askForName(RWCString& name)
{
    GTextEntryDialog dialog(window(), kComboNamePrompt);
    if (dialog.run() != IDOK) return false;
    name = dialog.text().toMultiByte();
    m_combo.setText(dialog.text());
    return true;
}

HWND GQuickSetCombo::comboWindow() const { return GetDlgItem(window(), static_cast<int>(itemId(0))); }
