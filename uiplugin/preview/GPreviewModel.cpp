/*
 * Answers a print preview's questions about the current print settings, looking them up when
 * asked; the one value kept in the object itself is the resolution, which stays as it is until
 * refreshResolution() runs again. Plain options go through read(), while binding, orientation,
 * paper-size text and watermark come from four helper objects built on the same sheet model. The
 * paper sizes all end in mediaSize(), which needs the code, an orientation and the current
 * resolution. hasChanged() decides whether a redraw is due by asking the helpers first and then
 * the stored keys.
 */
#include "uiplugin/preview/GPreviewModel.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/device/GMedia.h"
#include "uiplugin/features/GLinkedValueFeature.h"
#include "uiplugin/features/GOrientationFeature.h"
#include "uiplugin/sheet/GSettingsAccess.h"
#include "uiplugin/sheet/GSheetModel.h"
#include "uiplugin/features/GSizeFormatter.h"
#include "uiplugin/sheet/GUIResources.h"
#include "uiplugin/watermarks/GWatermarkDefinitions.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int16_t kLetter = 1;
constexpr UINT kNoneLabel = 11060;
// The editor's item ids of the styles and base colours.
constexpr int16_t kBoldId = 11062;
constexpr int16_t kItalicId = 11063;
constexpr int16_t kBoldItalicId = 11064;
// The triples must stay equal to those tested in watermarkColour(), which matches them exactly. An
// id that is not listed leaves watermark() with white, and that ends in the grey branch there.
constexpr struct {
    int16_t id;
    int red, green, blue;
} kBaseColours[] = {{11083, 255, 0, 0}, {11084, 255, 255, 0}, {11085, 0, 255, 0}, {11086, 0, 255, 255},
    {11087, 0, 0, 255}, {11088, 255, 0, 255}};

// The keys whose change redraws the preview, wherever they are stored.
constexpr int32_t kShownKeys[] = {eAttr_WatermarkPages, eAttr_PagesPerSheet, eAttr_NupOption268, eAttr_ColorMode,
    eAttr_TonerSave, eAttr_Staple, eAttr_ThermalBinding, eAttr_ScalePercent, eAttr_Booklet, eAttr_BookletPaperSize,
    eAttr_NupOption267, eAttr_FitToSize, eAttr_FitToSizePaperSize, eAttr_Resolution, eAttr_XResolution,
    eAttr_YResolution, eAttr_PostScriptMirror, eAttr_PostScriptNegative, eAttr_FitToSizeTarget, eAttr_WatermarkName,
    eAttr_WatermarkList, eAttr_Duplex, eAttr_DuplexUnitInstalled, eAttr_PrintOnBackSide};

}  // namespace

GPreviewModel::GPreviewModel(GSheetModel* model)
    : GFeature(model),
      m_duplex(std::make_unique<GLinkedValueFeature>(model)),
      m_orientation(std::make_unique<GOrientationFeature>(model)),
      m_sizeFormatter(std::make_unique<GSizeFormatter>(model)),
      m_watermarks(std::make_unique<GWatermarkDefinitions>(model))
{
    m_watermarks->reset();
    refreshResolution();
}

GPreviewModel::~GPreviewModel() = default;

int16_t GPreviewModel::state() { return eState_Enabled; }

// Stops at the first change found, trying the helpers first, then the keys of kShownKeys, then the
// watermark definitions.
int GPreviewModel::hasChanged()
{
    if (m_orientation->changedInEdit() || m_duplex->changedInEdit() || m_sizeFormatter->changedInEdit()) return 1;
    GSettingsAccess settings = model()->documentSettings();
    GSettingsAccess layout = model()->documentSettings();
    layout.descend(eAttr_NupSettings);
    GSettingsAccess definitions = model()->settingsOf(eAttr_WatermarkList);
    definitions.descend(eAttr_WatermarkList);
    // Each key is looked up twice, where settingsOf() places it and inside the eAttr_NupSettings
    // group, because a change in either place alters the picture.
    for (int32_t key : kShownKeys)
        if (model()->settingsOf(key).wasChanged(key) || layout.wasChanged(key)) return 1;
    // Walks the key values as one unbroken range, so a definition key numbered outside it would
    // not be noticed here.
    for (int32_t key = eAttr_WatermarkDefinitionName; key <= eAttr_WatermarkShade; ++key)
        if (settings.wasChanged(key) || definitions.wasChanged(key)) return 1;
    return m_watermarks->anyChanged() || m_watermarks->listChanged() ? 1 : 0;
}

void GPreviewModel::refreshResolution() { m_resolution = model()->squareResolution(); }

// The result of getValue() is not looked at: a key that yields nothing reads as 0, which the tests
// against 1 below take as off.
int32_t GPreviewModel::read(int32_t key)
{
    int32_t value = 0;
    model()->settingsOf(key).getValue(key, value);
    return value;
}

// Looks for the exact orientation first. If 270 finds nothing the second lookup asks for 90, and
// 180 asks for 0; a miss at 0 or 90 is final.
bool GPreviewModel::mediaSize(int16_t code, int32_t orientation, int32_t& width, int32_t& height)
{
    // Cleared before the lookup so that a failure leaves 0, 0 and not the caller's old numbers.
    width = 0;
    height = 0;
    uint16_t x = 0, y = 0, bits = 0;
    model()->documentSettings().currentResolution(x, y, bits);
    const GSettingsAccess configuration = model()->configurationAccess();
    MHandle<GMedia> media = configuration.findMedia(code, orientation, x, y);
    // A printer that lists its media only at 0 and 90 degrees has the same
    // sheet turned round.
    if (!media && (orientation == 180 || orientation == 270))
        media = configuration.findMedia(code, orientation - 180, x, y);
    // A medium whose width or height is not positive counts as missing, so callers may divide by
    // either size after a true result.
    if (!media || media->paperSize().x() <= 0 || media->paperSize().y() <= 0) return false;
    width = media->paperSize().x();
    height = media->paperSize().y();
    return true;
}

bool GPreviewModel::paperSize(int32_t& width, int32_t& height)
{
    return paperSizeOf(static_cast<int16_t>(read(eAttr_PaperSize)), width, height);
}

bool GPreviewModel::paperSizeOf(int16_t code, int32_t& width, int32_t& height)
{
    return mediaSize(code, orientation(), width, height);
}

bool GPreviewModel::fitTargetSize(int32_t& width, int32_t& height)
{
    return paperSizeOf(static_cast<int16_t>(read(eAttr_FitToSizePaperSize)), width, height);
}

// A portrait Letter of 5100 by 6600 dots gives 6600 by 10200, and a landscape one of 6600 by 5100
// gives 10200 by 6600. When the medium is missing both sizes are 0, the second branch keeps them
// 0, and the result is false.
bool GPreviewModel::letterSpread(int32_t& width, int32_t& height)
{
    int32_t w = 0, h = 0;
    const bool found = mediaSize(kLetter, orientation(), w, h);
    if (w < h) {
        width = h;
        height = 2 * w;
    } else {
        width = 2 * h;
        height = w;
    }
    return found;
}

int16_t GPreviewModel::pagesPerSheet() { return static_cast<int16_t>(read(eAttr_PagesPerSheet)); }
int16_t GPreviewModel::pageOrder() { return static_cast<int16_t>(read(eAttr_NupOption268)); }
bool GPreviewModel::pageBorders() { return read(eAttr_NupOption267) == 1; }

int16_t GPreviewModel::bookletSheet()
{
    return read(eAttr_Booklet) != 0 ? static_cast<int16_t>(read(eAttr_BookletPaperSize)) : 0;
}

// The same key switches the booklet on in bookletSheet(), so 0 here means that no booklet is
// printed.
int16_t GPreviewModel::bookletDirection() { return static_cast<int16_t>(read(eAttr_Booklet)); }
bool GPreviewModel::fitToSize() { return read(eAttr_FitToSize) == 1; }
bool GPreviewModel::fitProportional() { return read(eAttr_FitToSizeTarget) == 1; }
int16_t GPreviewModel::scale() { return static_cast<int16_t>(read(eAttr_ScalePercent)); }
bool GPreviewModel::watermarkFirstPageOnly() { return read(eAttr_WatermarkPages) == 1; }

bool GPreviewModel::greyscale()
{
    const int32_t mode = read(eAttr_ColorMode);
    return mode == 1 || mode == 3;
}

bool GPreviewModel::tonerSave() { return read(eAttr_TonerSave) == 1; }
bool GPreviewModel::mirror() { return read(eAttr_PostScriptMirror) == 1; }
bool GPreviewModel::negative() { return read(eAttr_PostScriptNegative) == 1; }
bool GPreviewModel::staple() { return read(eAttr_Staple) == 1; }
bool GPreviewModel::bindingStrip() { return read(eAttr_ThermalBinding) == 1; }

// Either key being nonzero is enough to show the binding; only when both are 0 is the stored
// binding hidden.
int16_t GPreviewModel::duplexShown()
{
    if (read(eAttr_DuplexUnitInstalled) == 0 && read(eAttr_PrintOnBackSide) == 0) return 0;
    return m_duplex->value();
}

bool GPreviewModel::envelope()
{
    return GUIResources::isSpecialPaperCode(static_cast<int16_t>(read(eAttr_PaperSize))) != 0;
}

int16_t GPreviewModel::orientation() { return m_orientation->value(); }

int GPreviewModel::paperSizeText(RWWString& text) { return m_sizeFormatter->text(text); }

// The caller's structure is reset first, so after a false result only its text may have been
// filled in.
bool GPreviewModel::watermark(Watermark& watermark)
{
    watermark = Watermark {};
    GWatermarkDefinitions& definitions = *m_watermarks;
    // States 0 and 3 count as not editing. In 2 and 4 the working text may be shown although no
    // definition is selected; state 1 keeps the working values but still needs a selected name.
    const int16_t state = definitions.editState();
    // Outside editing the preview shows the selected definition.
    if (state == 0 || state == 3) definitions.reset();
    RWWString selected, none;
    definitions.selectedName(selected);
    definitions.workingText(watermark.text);
    GUIResources::loadString(kNoneLabel, none);
    // The label for "no watermark" can stand in the working text, so text equal to it does not
    // count as an edit.
    const bool edited = (state == 2 || state == 4) && watermark.text.length() != 0 && !(watermark.text == none);
    if ((selected.length() == 0 && !edited) || watermark.text.length() == 0) return false;
    definitions.workingFace(watermark.face);
    watermark.charset = definitions.workingCharSet();
    watermark.size = definitions.workingSize();
    switch (definitions.styleId()) {
    case kBoldId:
        watermark.style = 1;
        break;
    case kItalicId:
        watermark.style = 2;
        break;
    case kBoldItalicId:
        watermark.style = 3;
        break;
    default:
        watermark.style = 0;
        break;
    }
    watermark.shade = GWatermarkDefinitions::shadeOfId(definitions.shadeId());
    int red = 255, green = 255, blue = 255;
    for (const auto& base : kBaseColours)
        if (base.id == definitions.colourId()) {
            red = base.red;
            green = base.green;
            blue = base.blue;
        }
    watermark.colour = watermarkColour(watermark.shade, red, green, blue);
    watermark.angle = definitions.workingAngle();
    // Angle mode 1 replaces the stored angle by that of the sheet's diagonal: 5100 by 6600 gives
    // atan(1.294), about 52.3 degrees, cut to 52. If the paper size is unknown the stored angle
    // stays.
    int32_t width = 0, height = 0;
    if (definitions.workingAngleMode() == 1 && paperSize(width, height) && width > 0)
        watermark.angle = static_cast<int16_t>(std::atan(static_cast<double>(height) / width) * 57.29577951308232);
    return true;
}

// Both landscape angles go to 0 and the rest to 90, so 180 becomes 90 and a second click gives 0,
// not 180. The binding is swapped only after a successful write, or it would no longer fit the
// orientation.
int GPreviewModel::toggleOrientation()
{
    const int16_t now = orientation();
    const int written = m_orientation->setValue(now == 90 || now == 270 ? 0 : 90);
    if (written) m_orientation->swapDuplexBinding();
    return written;
}

int GPreviewModel::toggleUnit() { return m_sizeFormatter->toggleUnit(); }

// One of the six base colours keeps its full channels and has the others raised to the shade: red
// at 224 gives (255, 224, 224). At exactly 255 they stop at 232, so red gives (255, 232, 232) and
// not white. Any other colour, black included, is drawn as grey of the shade, which at 255 is
// white.
COLORREF GPreviewModel::watermarkColour(int shade, int red, int green, int blue)
{
    const auto c = static_cast<BYTE>(shade == 255 ? 232 : std::clamp(shade, 0, 255));
    const auto s = static_cast<BYTE>(std::clamp(shade, 0, 255));
    const auto is = [&](int r, int g, int b) { return red == r && green == g && blue == b; };
    if (is(255, 0, 0)) return RGB(255, c, c);
    if (is(255, 255, 0)) return RGB(255, 255, c);
    if (is(0, 255, 0)) return RGB(c, 255, c);
    if (is(0, 255, 255)) return RGB(c, 255, 255);
    if (is(0, 0, 255)) return RGB(c, c, 255);
    if (is(255, 0, 255)) return RGB(255, c, 255);
    return RGB(s, s, s);
}
