#pragma once
#include "platform/dc/WinGdi.h"
#include "platform/ui/WinUser.h"
#include "uiplugin/controls/GDialogControl.h"

#include <cstdint>
#include <memory>

class GPreviewModel;

// The print preview of a page: an owner-drawn item showing one sheet of
// paper with the document's pages laid out on it as the settings would
// print them, and the paper's size under it. A click on the sheet turns the
// orientation, a click on the size switches its unit.
class GPreviewDrawing : public GDialogControl {
public:
    // The values of one drawing, copied from the model.
    struct Cache {
        int16_t pagesPerSheet = 1;
        int16_t orientation = 0;
        uint16_t scale = 100;
        bool pageBorders = false;
        bool greyscale = false;
        bool tonerSave = false;
        bool negative = false;
        bool mirror = false;
        bool staple = false;
        bool bindingStrip = false;
        bool envelope = false;
        bool watermarkFirstPageOnly = false;
        bool fitToSize = false;
        bool fitProportional = false;
        int16_t duplexShown = 0;
        int16_t bookletSheet = 0;
        int16_t bookletDirection = 0;
        int16_t pageOrder = 0;
        uint16_t resolution = 0x7FFF;
        int32_t paperWidth = 0;
        int32_t paperHeight = 0;
        bool paperFound = false;
    };

    // The item list's first item is the preview item.
    GPreviewDrawing(std::unique_ptr<GPreviewModel> model, const Item* items);
    ~GPreviewDrawing() override;

    // Redraws when the model reports a change or when forced.
    void refresh(int force) override;
    int handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void onAttach() override;
    void display(int all) override;
    void onCommand() override;
    void refreshState() override;
    virtual void drawStapleMark(HDC dc);
    virtual void drawBindingStrip(HDC dc);

    // Paints the whole preview into the item's device context.
    void paint(const DRAWITEMSTRUCT& item);

    GPreviewModel& previewModel() const { return *m_model; }
    const Cache& cache() const { return m_cache; }
    // In device units of the item, from the last paint; empty before.
    const RECT& sheetRect() const { return m_sheetHit; }
    const RECT& labelRect() const { return m_labelHit; }

private:
    bool locked() const;
    // The cursor's place in the preview item's client coordinates.
    POINT cursorInItem() const;
    // The staple mark (length 19/25 inch) or the binding strip (40/25).
    void drawEdgeLine(HDC dc, int twentyFifths);

    std::unique_ptr<GPreviewModel> m_model;
    HCURSOR m_handCursor = nullptr;
    DRAWITEMSTRUCT m_lastDraw {};
    RECT m_sheetHit {};
    RECT m_labelHit {};
    Cache m_cache;
    uint16_t m_letterSpreadExtent = 0;
    // The sheet rectangle of the last paint and one device pixel, in
    // logical units.
    RECT m_sheet {};
    int m_pixel = 1;
};
