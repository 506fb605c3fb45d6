/*
 * Drives the dialog in which font storages are added and removed and their fonts switched on or
 * off. onAttach loads the storages and makes them the baseline; after that each command edits the
 * GAddedFontList and refills the list boxes from it. The boxes hold only text, so a selection is
 * traced back by storage name and by font name without its state suffix. m_mode, set from the font
 * selection, decides what the enable button does.
 */
#include "uiplugin/fonts/GFontEnableList.h"

#include "engine/fonts/MassStorageFonts.h"
#include "uiplugin/fonts/GAddedFontList.h"
#include "uiplugin/fonts/GFontStorage.h"
#include "uiplugin/pages/GModalSubDialog.h"
#include "uiplugin/sheet/GUIResources.h"

#include <string>
#include <string_view>

namespace {

// Positions handed to itemId and enableItem, not control ids; a message's id has to be compared
// with itemId's result. The order must match the item table given to the constructor.
enum : size_t {
    kStorageList,
    kEnableButton,
    kFontList,
    kRemoveButton,
    kAddButton,
    kApplyButton,
    kCancelButton
};

constexpr UINT kEnableText = 13100, kDisableText = 13101, kEnabledSuffix = 13102, kDisabledSuffix = 13103;

void loadText(UINT id, RWWString& text)
{
    RWWString loaded;
    // A string that is missing or empty leaves text with what it held before.
    if (GUIResources::loadString(id, loaded) > 0) text = loaded;
}

bool endsWith(const std::u16string& text, const std::u16string& suffix)
{
    // An empty suffix must not match: every text ends in it, and fontName would stop there without
    // trying the other suffix.
    return !suffix.empty() && text.size() >= suffix.size() &&
        std::u16string_view(text).substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

// The base is initialised first and takes the raw pointer before the move empties storages;
// m_storages then owns the object for the control's lifetime.
GFontEnableList::GFontEnableList(
    std::unique_ptr<GAddedFontList> storages, std::unique_ptr<GModalSubDialog> addDialog, const Item* items)
    : GDialogControl(storages.get(), items), m_storages(std::move(storages)), m_addDialog(std::move(addDialog))
{ }

GFontEnableList::~GFontEnableList() = default;

void GFontEnableList::onAttach()
{
    loadText(kEnableText, m_enableText);
    loadText(kDisableText, m_disableText);
    loadText(kEnabledSuffix, m_enabledSuffix);
    loadText(kDisabledSuffix, m_disabledSuffix);
    // With all slots taken there is nowhere to put another storage; removeSelected turns the
    // button on again once one is free.
    if (m_storages->firstFreeStorage() == kNoFontStorage) enableItem(kAddButton, 0);
    m_storageList.bind(window(), static_cast<uint16_t>(itemId(kStorageList)));
    m_fontList.bind(window(), static_cast<uint16_t>(itemId(kFontList)));
    enableItem(kRemoveButton, 0);
    // Must come before apply, which records the names of the storages loaded here.
    reload();
    // What is loaded is what a cancel goes back to.
    m_storages->apply();
    if (m_storageList.count() <= 0) enableItem(kApplyButton, 0);
}

// Answers 1 for commands dealt with here and 0 to let others go on. Buttons are recognised by id
// alone, so they are tested before the notification code, which matters only for the two lists.
int GFontEnableList::handleMessage(UINT message, WPARAM wParam, LPARAM)
{
    if (message != WM_COMMAND) return 0;
    const uint32_t id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    // The dialog's own handling of its two buttons goes on.
    if (id == itemId(kCancelButton)) {
        m_storages->cancel();
        return 0;
    }
    if (id == itemId(kApplyButton)) {
        m_storages->apply();
        return 0;
    }
    if (id == itemId(kRemoveButton)) {
        removeSelected();
        return 1;
    }
    if (id == itemId(kEnableButton)) {
        enableOrDisable();
        return 1;
    }
    if (id == itemId(kAddButton)) {
        addStorage();
        return 1;
    }
    if (code != LBN_SELCHANGE && code != LBN_DBLCLK) return 0;
    if (id == itemId(kStorageList)) {
        storageSelectionChanged();
        return 1;
    }
    if (id == itemId(kFontList)) {
        fontSelectionChanged();
        return 1;
    }
    return 0;
}

// The storages are loaded before their names are listed. Emptying the box also drops its
// selection, so the closing call turns Remove off and clears the font list.
void GFontEnableList::reload()
{
    m_storageList.resetContent();
    m_storages->load();
    for (int i = 0; i < m_storages->storageCount(); ++i)
        (void)m_storageList.addString(m_storages->storageAt(i)->name());
    storageSelectionChanged();
}

void GFontEnableList::storageSelectionChanged()
{
    enableItem(kRemoveButton, m_storageList.count() > 0 && m_storageList.selectedCount() > 0 ? 1 : 0);
    fillFonts();
}

void GFontEnableList::fillFonts()
{
    m_fontList.resetContent();
    // Fonts of all selected storages are shown together, so a font held by two of them appears
    // twice, each time with its own state.
    for (int s = m_storageList.selectedCount() - 1; s >= 0; --s) {
        RWWString storageName;
        if (!m_storageList.textAt(m_storageList.selectedIndex(s), storageName)) continue;
        for (int i = 0; i < m_storages->storageCount(); ++i) {
            const GFontStorage* storage = m_storages->storageAt(i);
            if (storage->name() != storageName) continue;
            for (int32_t f = storage->fontCount() - 1; f >= 0; --f) {
                RWWString name;
                int32_t enabled = 0;
                if (!storage->fontAt(f, name, enabled)) continue;
                std::u16string entry = name.str();
                // The suffix is the only place the entry shows its state; fontName has to strip it
                // before the name can be looked up.
                entry += (enabled == 1 ? m_enabledSuffix : m_disabledSuffix).str();
                (void)m_fontList.addString(RWWString(std::move(entry)));
            }
        }
    }
    // The refilled list has no selection, so the enable button must be evaluated again.
    fontSelectionChanged();
}

RWWString GFontEnableList::fontName(const RWWString& entry) const
{
    // Only a suffix the entry ends in is taken off: a name may hold either
    // text itself.
    const std::u16string& text = entry.str();
    // With a suffix of " (off)", "Courier (off)" gives "Courier"; an entry with neither suffix is
    // returned whole.
    for (const RWWString* suffix : {&m_disabledSuffix, &m_enabledSuffix})
        if (endsWith(text, suffix->str())) return RWWString(text.substr(0, text.size() - suffix->str().size()));
    return entry;
}

void GFontEnableList::fontSelectionChanged()
{
    if (m_fontList.count() <= 0 || m_fontList.selectedCount() <= 0) {
        enableItem(kEnableButton, 0);
        return;
    }
    RWWString entry;
    // Only the first selected font decides the button's mode, even when several are selected.
    if (!m_fontList.textAt(m_fontList.selectedIndex(0), entry)) {
        enableItem(kEnableButton, 0);
        return;
    }
    const RWWString name = fontName(entry);
    enableItem(kEnableButton, 1);
    // Starts as enable and turns to disable as soon as one selected storage holds the font
    // enabled. A font on in one storage and off in another therefore offers Disable.
    m_mode = eMode_Enable;
    for (int s = m_storageList.selectedCount() - 1; s >= 0 && m_mode == eMode_Enable; --s) {
        RWWString storageName;
        if (!m_storageList.textAt(m_storageList.selectedIndex(s), storageName)) continue;
        for (int i = 0; i < m_storages->storageCount(); ++i) {
            const GFontStorage* storage = m_storages->storageAt(i);
            if (storage->name() == storageName && storage->holds(name) && storage->enabled(name) == 1) {
                m_mode = eMode_Disable;
                break;
            }
        }
    }
    SetDlgItemTextW(window(), static_cast<int>(itemId(kEnableButton)),
        (m_mode == eMode_Enable ? m_enableText : m_disableText).data());
}

// Applies the mode chosen by fontSelectionChanged to every selected font, so that must have run
// for the current selection. The flags change only in memory until the storages are applied.
void GFontEnableList::enableOrDisable()
{
    for (int f = m_fontList.selectedCount() - 1; f >= 0; --f) {
        RWWString entry;
        if (!m_fontList.textAt(m_fontList.selectedIndex(f), entry)) continue;
        const RWWString name = fontName(entry);
        // Ends both inner loops at the first storage that accepts the change, so each selected
        // entry alters at most one storage.
        bool done = false;
        for (int s = m_storageList.selectedCount() - 1; s >= 0 && !done; --s) {
            RWWString storageName;
            if (!m_storageList.textAt(m_storageList.selectedIndex(s), storageName)) continue;
            for (int i = 0; i < m_storages->storageCount() && !done; ++i) {
                GFontStorage* storage = m_storages->storageAt(i);
                // m_mode itself is passed as the flag, so the enumerators' values must fit what
                // setEnabled expects.
                if (storage->name() == storageName && storage->holds(name))
                    done = storage->setEnabled(name, m_mode) == 1;
            }
        }
    }
    // Entries carry their state as text and have to be built again; this also clears the
    // selection.
    fillFonts();
}

void GFontEnableList::removeSelected()
{
    for (int s = m_storageList.selectedCount() - 1; s >= 0; --s) {
        RWWString storageName;
        // The list box is left alone during the loop, so the selected indexes stay valid; reload
        // brings it up to date afterwards.
        if (m_storageList.textAt(m_storageList.selectedIndex(s), storageName)) m_storages->removeStorage(storageName);
    }
    // Removing switched the storages off in the settings, so a slot may have become free.
    if (m_storages->firstFreeStorage() != kNoFontStorage) enableItem(kAddButton, 1);
    enableItem(kRemoveButton, 0);
    reload();
}

void GFontEnableList::addStorage()
{
    (void)m_storages->setHidden(1);
    // Without a dialog the result is -1 and is handled like a cancelled one. The files are shown
    // again before the result is tested, so that happens on every outcome.
    const INT_PTR end = m_addDialog ? m_addDialog->run(window(), 0) : -1;
    (void)m_storages->setHidden(0);
    if (end != IDOK) return;
    // Reads the storages from the settings again; those with unapplied font changes keep them, as
    // load carries them over.
    reload();
    if (m_storageList.count() > 0) enableItem(kApplyButton, 1);
    // The storage just added may have taken the last slot.
    if (m_storages->firstFreeStorage() == kNoFontStorage) enableItem(kAddButton, 0);
}
