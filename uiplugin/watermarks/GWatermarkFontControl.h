#pragma once
#include "uiplugin/controls/GComboBoxAccess.h"
#include "uiplugin/controls/GDialogControl.h"
#include "uiplugin/watermarks/GWatermarkDefinitions.h"

#include <memory>

struct DRAWITEMSTRUCT;

// The watermark editor's face (item 0), shade (1), style (2) and colour (3)
// combo boxes. The face list holds the screen's outline font families with
// their character sets; the colour list is owner-drawn, a swatch beside each
// name, and offers only the neutral colour without colour support.
class GWatermarkFontControl : public GDialogControl {
public:
    GWatermarkFontControl(std::unique_ptr<GWatermarkDefinitions> definitions, const Item* items);
    ~GWatermarkFontControl() override;

    // A new choice in one of the four lists is stored: 1; drawing a colour
    // entry and everything else: 0.
    int handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void onAttach() override;
    void display(int force) override;
    void onCommand() override { }
    void refreshState() override;
    virtual void fillShadeList();
    virtual void fillColourList();
    virtual void fillStyleList();

    // The swatch colour of a colour entry's item data.
    static COLORREF swatchColour(int32_t id);
    void drawColourItem(const DRAWITEMSTRUCT& item);

private:
    void fillFaceList();

    std::unique_ptr<GWatermarkDefinitions> m_definitions;
    GComboBoxAccess m_face;
    GComboBoxAccess m_colour;
    GComboBoxAccess m_shade;
    GComboBoxAccess m_style;
};
