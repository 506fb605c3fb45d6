#pragma once
#include "platform/dc/WinGdi.h"
#include "platform/rw/RWWString.h"
#include "uiplugin/features/GFeature.h"

#include <cstdint>
#include <memory>

class GLinkedValueFeature;
class GOrientationFeature;
class GSizeFormatter;
class GWatermarkDefinitions;

// The settings a print preview shows, read from the document settings: the
// paper and its sizes in dots, the page layout, the effects and the selected
// watermark; and the two changes a click on the preview makes.
class GPreviewModel : public GFeature {
public:
    // What the watermark of the preview looks like.
    struct Watermark {
        RWWString text;
        RWWString face;
        int16_t charset = 1;
        int16_t size = 0;     // points
        int16_t style = 0;    // 1 bold, 2 italic, 3 bold italic
        int16_t shade = 224;  // 0 darkest, 255 lightest
        COLORREF colour = 0;  // the colour the preview draws it in
        int16_t angle = 0;    // degrees, counter-clockwise
    };

    explicit GPreviewModel(GSheetModel* model);
    ~GPreviewModel() override;

    int16_t state() override;
    // 1 when the current change touched anything the preview shows.
    int hasChanged();
    // The printer's resolution when its first mode is square, else 0x7FFF.
    void refreshResolution();
    uint16_t resolution() const { return m_resolution; }

    // Sizes in dots, width then height at the current orientation (a medium
    // listed at 0 or 90 degrees serves 180 and 270): false (and 0, 0) when
    // the printer has no medium for the paper.
    bool paperSize(int32_t& width, int32_t& height);
    bool paperSizeOf(int16_t code, int32_t& width, int32_t& height);
    bool fitTargetSize(int32_t& width, int32_t& height);
    // Two Letter pages side by side: (h, 2w) for a portrait Letter, else
    // (2h, w).
    bool letterSpread(int32_t& width, int32_t& height);

    int16_t pagesPerSheet();
    // 0 rows left to right, 1 columns left to right, 2 rows right to left,
    // 3 columns right to left.
    int16_t pageOrder();
    bool pageBorders();
    // The booklet sheet's paper code while a booklet is printed, else 0.
    int16_t bookletSheet();
    int16_t bookletDirection();
    bool fitToSize();
    bool fitProportional();
    int16_t scale();
    bool watermarkFirstPageOnly();
    bool greyscale();
    bool tonerSave();
    bool mirror();
    bool negative();
    bool staple();
    bool bindingStrip();
    // 0 without printing on both sides, else the binding shown: 1 side, 2 top.
    int16_t duplexShown();
    bool envelope();
    int16_t orientation();
    int paperSizeText(RWWString& text);
    // The selected definition, or the one being edited in the watermark
    // editor; false when no watermark is to be shown.
    bool watermark(Watermark& watermark);

    // Portrait turns to 90, landscape to 0; a duplex binding of 1 or 2 is
    // swapped so that it stays on the same edge. The result of the write.
    int toggleOrientation();
    // The paper-size text's unit between inches and millimetres.
    int toggleUnit();

    // The colour a watermark of this shade and base colour is drawn in.
    static COLORREF watermarkColour(int shade, int red, int green, int blue);

private:
    int32_t read(int32_t key);
    bool mediaSize(int16_t code, int32_t orientation, int32_t& width, int32_t& height);

    std::unique_ptr<GLinkedValueFeature> m_duplex;
    std::unique_ptr<GOrientationFeature> m_orientation;
    std::unique_ptr<GSizeFormatter> m_sizeFormatter;
    std::unique_ptr<GWatermarkDefinitions> m_watermarks;
    uint16_t m_resolution = 0x7FFF;
};
