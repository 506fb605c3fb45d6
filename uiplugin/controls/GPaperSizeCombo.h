#pragma once
#include "uiplugin/controls/GComboControl.h"

#include <cstdint>
#include <memory>

class GMeasurementUnits;
class GPaperSizeFeature;

// The paper size list (item 0) of the paper page and the size of the chosen
// paper as text beside it (item 1), where a click switches between inches
// and millimetres. The list offers the forms the driver offers, the user's
// stored sizes among them. Owns its feature and the custom size model.
class GPaperSizeCombo : public GComboControl {
public:
    GPaperSizeCombo(
        std::unique_ptr<GPaperSizeFeature> feature, std::unique_ptr<GMeasurementUnits> units, const Item* items);
    ~GPaperSizeCombo() override;

    // Unless the sheet is locked: a selection change writes it; the mouse
    // over the size text shows the hand and a click on it switches the
    // unit (answering 1).
    int handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Binds and fills the list; the size text gets the hand cursor of the
    // resource library instead of its class's.
    void onAttach() override;
    // Refills the list when the stored sizes changed (or with all), selects
    // the paper and writes its size text.
    void display(int all) override;
    // Writes the selected code (1 when nothing is selected); when the
    // feature refuses it, selects the paper the settings keep.
    void onCommand() override;
    void fill() override;

    // The enumeration's visitor: one entry of the list.
    virtual void addEntry(uint16_t code, const char16_t* name);

private:
    std::unique_ptr<GPaperSizeFeature> m_paperFeature;
    std::unique_ptr<GMeasurementUnits> m_units;
    HCURSOR m_cursor = nullptr;
};
