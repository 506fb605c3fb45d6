#pragma once
#include "uiplugin/controls/GDialogControl.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class GMeasurementUnits;
class GSheetModel;

// The width of the custom size being edited, in an edit box with an up-down
// control: hundredths of an inch shown as inches with the locale's decimal
// separator, or micrometres shown as whole millimetres. Items: 0 the edit
// box, 1 the up-down control, 2 the label shown for inches, 3 the label
// shown for millimetres. Typed numbers are clamped to the printer's limits.
class GDecimalEdit : public GDialogControl {
public:
    GDecimalEdit(GSheetModel* model, const Item* items);
    ~GDecimalEdit() override;

    int handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void onAttach() override;
    void display(int all) override;
    void onCommand() override { }
    void refreshState() override { }

    // The edit box shows the value in the current unit.
    void show();
    // Reads the edit box and stores what it holds, clamped; an unparsable
    // text changes nothing.
    void commit();
    // Commits, then moves one step (0.10 inch, a whole tenth, or 1 mm) up
    // for +1 or down for -1 and shows the result.
    void step(int direction);

    // The value in the unit's hundredths of an inch or micrometres that the
    // text stands for, before clamping; none when it holds no number.
    static std::optional<int64_t> parse(const std::u16string& text, int32_t unit, char16_t separator);
    static std::u16string format(uint32_t value, int32_t unit, char16_t separator);

protected:
    GMeasurementUnits& units() { return *m_units; }
    // The dimension this edit shows, and its limits, in the working unit.
    virtual uint32_t dimension();
    virtual void setDimension(uint32_t value);
    virtual uint32_t minimum();
    virtual uint32_t maximum();

private:
    GDecimalEdit(std::unique_ptr<GMeasurementUnits> units, const Item* items);
    void store(int64_t value);

    std::unique_ptr<GMeasurementUnits> m_units;
};
