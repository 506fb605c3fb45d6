#pragma once
#include "uiplugin/controls/GDialogControl.h"

#include <memory>
#include <string>

class GJobStorageFeature;

// The job storage choice. Items: 0 the radio for no storage; 2, 3, 4 and 11
// the radios for modes 2, 3, 4 and 1; 1 the private box; 5 the user name
// (key 440), 6 the job name (282) and 8 the four-digit key (284); 7 and 9
// the key's companions; 10 the caption naming the mode. Modes 1 and 3, and
// the private box, are offered only with a disk installed. The texts are
// filtered as they are typed and filled with defaults when the field is
// left or a mode is chosen. It owns its feature.
class GJobStorageControl : public GDialogControl {
public:
    GJobStorageControl(std::unique_ptr<GJobStorageFeature> feature, const Item* items);
    ~GJobStorageControl() override;

    // A page leaving takes the choice; a text field filters its text as it
    // changes and takes it when the focus leaves; a click on a radio or the
    // private box takes the choice. Each answers 1 when it acted.
    int handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void onAttach() override;
    void display(int all) override;
    void onCommand() override;
    void refreshState() override;

    // Each filter answers whether it changed the text. The name filter:
    // letters a to z in upper case, characters outside 32 to 126 and the
    // double quote removed, at most 16 characters; with `fill` an empty text
    // becomes display string 12111 (filtered the same way).
    // The user name fills with the logged-on user, filtered, and only
    // without one with string 12111.
    virtual bool filterUserName(std::u16string& text, bool fill);
    virtual bool filterJobName(std::u16string& text, bool fill);
    // Digits only, at most 4; with `fill` padded with 0 on the left to 4.
    virtual bool filterHoldKey(std::u16string& text, bool fill);
    // Empty texts become their defaults: the logged-on user for the user
    // name, display string 12111 for the job name, "0000" for the key.
    virtual void fillDefaults();

private:
    enum : size_t {
        eItem_None = 0,
        eItem_Private = 1,
        eItem_Mode2 = 2,
        eItem_Mode3 = 3,
        eItem_Mode4 = 4,
        eItem_UserName = 5,
        eItem_JobName = 6,
        eItem_KeyLabel = 7,
        eItem_HoldKey = 8,
        eItem_KeyNote = 9,
        eItem_Caption = 10,
        eItem_Mode1 = 11
    };

    bool checked(size_t index) const;
    std::u16string itemText(size_t index) const;
    void setItemText(size_t index, const std::u16string& text);
    // Runs the field's filter; answers 0 when the message is not the
    // field's to handle.
    int onFieldNotification(size_t index, WORD code);
    bool filter(size_t index, std::u16string& text, bool fill);

    std::unique_ptr<GJobStorageFeature> m_storage;
};
