#pragma once
#include "platform/rw/RWWString.h"
#include "uiplugin/controls/GDialogControl.h"
#include "uiplugin/controls/GMultiSelectList.h"

#include <cstdint>
#include <memory>

class GAddedFontList;
class GModalSubDialog;

// The font storage editor: the added storages and, for those selected, their
// fonts with an enabled or disabled suffix; a button that enables or
// disables the selected fonts, and buttons that remove storages and run the
// add-storage dialog. Items: 0 the storage list (several selected), 1 the
// enable or disable button, 2 the font list (several selected), 3 remove,
// 4 add, 5 and 6 the dialog's buttons that apply and cancel the changes.
class GFontEnableList : public GDialogControl {
public:
    // Enable or disable: what the button does to the selected fonts.
    enum Mode : int32_t {
        eMode_Disable = 0,
        eMode_Enable = 1
    };

    GFontEnableList(
        std::unique_ptr<GAddedFontList> storages, std::unique_ptr<GModalSubDialog> addDialog, const Item* items);
    ~GFontEnableList() override;

    int handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void onAttach() override;
    void display(int) override { }
    void onCommand() override { }
    void refreshState() override { }

    int32_t mode() const { return m_mode; }
    GAddedFontList& storages() { return *m_storages; }

private:
    // The storage list filled from the model read afresh.
    void reload();
    void storageSelectionChanged();
    void fontSelectionChanged();
    void enableOrDisable();
    void removeSelected();
    void addStorage();
    // The font's name without the suffix its entry ends in.
    RWWString fontName(const RWWString& entry) const;
    void fillFonts();

    GMultiSelectList m_storageList;
    GMultiSelectList m_fontList;
    std::unique_ptr<GAddedFontList> m_storages;
    std::unique_ptr<GModalSubDialog> m_addDialog;
    int32_t m_mode = eMode_Enable;
    RWWString m_enableText {u"Enable Font"};
    RWWString m_disableText {u"Disable Font"};
    RWWString m_enabledSuffix {u" (Enable)"};
    RWWString m_disabledSuffix {u" (Disable)"};
};
