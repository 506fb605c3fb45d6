/*
 * Lets the user save, rename and delete named sizes through one button whose action depends on
 * m_mode. Choosing a list entry sets delete mode, typing over it sets rename mode, and display()
 * falls back to save mode when the model reports that the size is not stored. The units model
 * keeps one working size, and calls such as isSaved() depend on the name it has at that moment, so
 * the order of the model's rename() calls matters.
 */
#include "uiplugin/controls/GCustomSizeNameControl.h"

#include "uiplugin/features/GMeasurementUnits.h"
#include "uiplugin/sheet/GUIResources.h"

namespace {

constexpr UINT kDefaultSizeName = 11029;
constexpr UINT kReplaceQuestion = 11008;
constexpr UINT kNameTaken = 11009;
constexpr UINT kNotSaved = 11010;
constexpr UINT kSizesCaption = 11011;
constexpr UINT kDeleteQuestion = 13600;
constexpr UINT kDeleteCaption = 13601;

}  // namespace

GCustomSizeNameControl::GCustomSizeNameControl(std::unique_ptr<GMeasurementUnits> units, const Item* items)
    : GDialogControl(units.get(), items), m_units(std::move(units))
{ }

GCustomSizeNameControl::~GCustomSizeNameControl() = default;

int GCustomSizeNameControl::handleMessage(UINT message, WPARAM wParam, LPARAM)
{
    if (message != WM_COMMAND) return 0;
    const uint32_t id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    if (id == itemId(2)) {
        if (m_mode != kDelete) return 0;
        const int32_t chosen = m_list.selectedData();
        if (chosen != -1) m_units->setValue(static_cast<int16_t>(chosen));
        return 1;
    }
    if (id == itemId(1)) {
        // The name box may not have lost focus yet, so the typed name is taken before any action
        // runs.
        m_units->rename(typedName());
        switch (m_mode) {
        case kSave:
            save();
            break;
        case kRename:
            rename();
            break;
        case kDelete:
            if (GUIResources::messageBox(window(), kDeleteQuestion, kDeleteCaption, MB_OKCANCEL | MB_ICONWARNING) ==
                IDOK)
                deleteSize();
            break;
        default:
            break;
        }
        return 1;
    }
    if (id != itemId(0)) return 0;
    switch (code) {
    case CBN_SELCHANGE: {
        const int32_t chosen = m_list.selectedData();
        if (chosen == -1) return 0;
        // Only the mode and the default button change here; the caption is written by display().
        setMode(kDelete);
        m_units->selectSize(static_cast<int16_t>(chosen));
        return 1;
    }
    case CBN_KILLFOCUS:
        m_units->rename(typedName());
        return 1;
    case CBN_EDITCHANGE:
        if (m_mode == kDelete) {
            // Runs on the first change only, since the mode then leaves kDelete. The model still
            // has the stored name at this point, and later typing must not replace it in
            // m_renamed.
            m_renamed = m_units->workingName();
            setModeAndCaption(kRename);
        }
        return 0;
    default:
        return 0;
    }
}

void GCustomSizeNameControl::onAttach()
{
    m_list.bind(window(), static_cast<uint16_t>(itemId(0)));
    fill();
    const int16_t paper = m_units->value();
    if (!GMeasurementUnits::isCustomSizeCode(paper)) {
        defaultName();
        setMode(kSave);
        return;
    }
    setMode(kDelete);
    m_list.selectByData(paper);
    m_units->selectSize(paper);
}

void GCustomSizeNameControl::display(int all)
{
    if (all == 0 && !m_units->changedInEdit()) return;
    if (m_units->listChanged()) fill();
    if (m_mode == kDelete && !m_units->isSaved()) {
        m_mode = kSave;
        defaultName();
    } else if (m_mode == kRename) {
        // isSaved() is asked under the stored name, not the new one, which is put back afterwards.
        // Without the swap a rename in progress would look like an unsaved size.
        const RWCString typed = m_units->workingName();
        m_units->rename(m_renamed);
        if (!m_units->isSaved()) m_mode = kSave;
        m_units->rename(typed);
    }
    if (m_units->isSaved()) m_list.selectByData(m_units->workingId());
    setModeAndCaption(m_mode);
}

void GCustomSizeNameControl::refreshState() { setState(m_units->state()); }

void GCustomSizeNameControl::setModeAndCaption(uint16_t mode)
{
    setMode(mode);
    RWWString caption;
    if (GUIResources::loadString(mode, caption) > 0)
        SetDlgItemTextW(window(), static_cast<int>(itemId(1)), caption.data());
}

void GCustomSizeNameControl::defaultName()
{
    RWWString name;
    GUIResources::loadString(kDefaultSizeName, name);
    m_units->rename(name.toMultiByte());
    m_list.setText(name);
}

void GCustomSizeNameControl::fill()
{
    m_list.resetContent();
    RWCString name;
    int16_t id = 0;
    // The id goes in as item data, because selectedData() and selectByData() work with ids and not
    // with list positions.
    while (m_units->nextStoredSize(name, id))
        m_list.addStringWithData(RWWString(name.data(), RWWString::multiByte), id);
}

void GCustomSizeNameControl::save()
{
    if (m_units->findByName(m_units->workingName())) {
        const int answer =
            GUIResources::messageBox(window(), kReplaceQuestion, kSizesCaption, MB_YESNO | MB_ICONQUESTION);
        // A refusal stores nothing and keeps the mode; the focus returns to the name box for
        // another name.
        if (answer != IDYES) {
            SetFocus(GetDlgItem(window(), static_cast<int>(itemId(0))));
            return;
        }
        m_units->deleteWorking();
    }
    if (m_units->saveWorking())
        setMode(kDelete);
    else
        GUIResources::messageBox(window(), kNotSaved, kSizesCaption, MB_OK | MB_ICONERROR);
}

void GCustomSizeNameControl::deleteSize()
{
    m_units->deleteWorking();
    // The mode stays kDelete here; display() moves it to kSave once isSaved() is false.
    defaultName();
}

void GCustomSizeNameControl::rename()
{
    const RWCString wanted = typedName();
    if (m_units->findByName(wanted)) {
        GUIResources::messageBox(window(), kNameTaken, kSizesCaption, MB_OK | MB_ICONERROR);
        return;
    }
    // Back to the old name, so that the lookup, isSaved() and deleteWorking() refer to the size
    // being replaced. Whether it is the paper must be settled before the deletion.
    m_units->rename(m_renamed);
    const GCustomMediaSize* old = m_units->findByName(m_renamed);
    // The paper that named the size keeps it under its new name.
    const bool wasPaper = old && old->id() == m_units->value();
    if (m_units->isSaved()) m_units->deleteWorking();
    m_units->rename(wanted);
    save();
    // The id is read after save(), because the size is stored anew and the paper must point to the
    // new entry. If isSaved() is false the paper is left as it was.
    if (wasPaper && m_units->isSaved()) m_units->setValue(m_units->workingId());
}

void GCustomSizeNameControl::setMode(uint16_t mode)
{
    m_mode = mode;
    const uint32_t button = mode == kDelete ? itemId(2) : itemId(1);
    // Makes Enter press this button.
    SendMessageW(window(), DM_SETDEFID, button, 0);
}

RWCString GCustomSizeNameControl::typedName()
{
    RWCString name;
    if (m_list.windowText(name) && name.length() > 0) return name;
    RWWString fallback;
    GUIResources::loadString(kDefaultSizeName, fallback);
    return fallback.toMultiByte();
}
