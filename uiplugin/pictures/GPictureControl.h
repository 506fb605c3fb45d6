#pragma once
#include "uiplugin/controls/GDialogControl.h"
#include "uiplugin/pictures/GPictureRegions.h"

#include <memory>

// A printer picture on one owner-drawn item, drawn through the sheet's
// shared memory context (one for all picture controls of the sheet): the
// printer bitmap, with the overlay laid over it while its flag is set and,
// in interactive mode, the selected region marked; there a click on a
// region selects it and the hand cursor shows over the regions.
class GPictureControl : public GDialogControl {
public:
    static constexpr UINT kPrinterBitmap = 2200;
    static constexpr UINT kOverlayBitmap = 2204;

    GPictureControl(std::unique_ptr<GPictureRegions> regions, const Item* items, int interactive);
    ~GPictureControl() override;

    void refresh(int all) override;
    int handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void onAttach() override;
    void display(int all) override;
    void onCommand() override;
    void refreshState() override { }

    // Copies the picture's block at (0, 0) of the shared bitmap to a point
    // of the same bitmap.
    void copyPictureTo(int x, int y);

    int16_t selectedRegion() const { return m_selected; }
    GPictureRegions& regions() { return *m_regions; }

private:
    void draw(const DRAWITEMSTRUCT& item);
    void rebuild(GPictureContext& context);
    void updateCursor();
    HWND item() const;

    std::unique_ptr<GPictureRegions> m_regions;
    int m_interactive;
    HCURSOR m_hand = nullptr;
    bool m_handShown = false;
    int16_t m_selected = GPictureRegions::kNoRegion;
    int m_flags = 0;
    int m_width = 0;
    int m_height = 0;
};
