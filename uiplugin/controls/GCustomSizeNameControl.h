#pragma once
#include "platform/rw/RWCString.h"
#include "uiplugin/controls/GComboBoxAccess.h"
#include "uiplugin/controls/GDialogControl.h"

#include <cstdint>
#include <memory>

class GMeasurementUnits;

// The names of the user's stored sizes in the custom sizes sub-dialog: an
// editable list (item 0), a button that saves, renames or deletes (item 1)
// and one that takes the chosen size as the paper (item 2). The mode is
// the id of item 1's caption: 11026 save a new size, 11027 rename the chosen
// one, 11028 delete it. Owns the custom size model.
class GCustomSizeNameControl : public GDialogControl {
public:
    static constexpr uint16_t kSave = 11026;
    static constexpr uint16_t kRename = 11027;
    static constexpr uint16_t kDelete = 11028;

    GCustomSizeNameControl(std::unique_ptr<GMeasurementUnits> units, const Item* items);
    ~GCustomSizeNameControl() override;

    int handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Lists the stored sizes; a stored paper is chosen (delete mode), any
    // other starts a new size under the default name (save mode).
    void onAttach() override;
    // Follows the model back to save mode when the chosen size no longer
    // matches what is stored, then shows the mode.
    void display(int all) override;
    void onCommand() override { }
    void refreshState() override;

    // The mode and item 1's caption.
    virtual void setModeAndCaption(uint16_t mode);
    // String 11029 as the working size's name and the list's text.
    virtual void defaultName();
    virtual void fill();
    // Stores the working size; a stored size of its name is replaced only
    // when the user agrees.
    virtual void save();
    virtual void deleteSize();
    // Stores the working size under the typed name in place of the chosen
    // one, unless another stored size has that name; a paper of the chosen
    // size follows it.
    virtual void rename();
    // The mode and the dialog's default button: item 1 to save or rename,
    // item 2 to take the chosen size.
    virtual void setMode(uint16_t mode);

    uint16_t mode() const { return m_mode; }

private:
    // The list's text; the default name when it has none.
    RWCString typedName();

    std::unique_ptr<GMeasurementUnits> m_units;
    GComboBoxAccess m_list;
    uint16_t m_mode = kSave;
    RWCString m_renamed;  // the stored name being renamed
};
