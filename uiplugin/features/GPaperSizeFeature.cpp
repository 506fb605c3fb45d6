/*
 * Changes the paper after comparing it with the printer's custom-size limits, and turns a stored
 * paper into readable text. For a paper outside the limits, setValue gathers the conflicting
 * layout settings, asks the user once and writes the resets before the paper code itself. sizeText
 * looks up the medium in the configuration and works in inches until sideText converts and rounds.
 * It resolves an unset unit just as toggleUnit does, so a switch starts from the unit on screen.
 */
#include "uiplugin/features/GPaperSizeFeature.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/device/GMedia.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/GCapabilities.h"
#include "uiplugin/sheet/GLocaleUnits.h"
#include "uiplugin/sheet/GSheetModel.h"
#include "uiplugin/sheet/GUIResources.h"
#include "uiplugin/sheet/UiStateKeys.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

constexpr UINT kPaperWarningText = 11014;
constexpr UINT kPaperWarningCaption = 11909;
constexpr UINT kBetweenSides = 11020;
constexpr UINT kMillimetreUnit = 11021;
constexpr UINT kInchUnit = 11022;

bool isPortrait(int32_t orientation) { return orientation == 0 || orientation == 180; }

// The fit-to-size target for a paper beyond the printer's sizes; 0 for the
// driver's default paper.
int16_t fitTarget(int16_t code)
{
    switch (code) {
    case 21:
        return 1;
    case 22:
    case 39:
        return 23;
    case 44:
        return 43;
    default:
        return 0;
    }
}

// Digits with the locale's separator in place of the point.
std::u16string withSeparator(const char* digits, char16_t separator)
{
    std::u16string text;
    for (const char* c = digits; *c; ++c)
        text += *c == '.' ? separator : static_cast<char16_t>(*c);
    return text;
}

// Millimetres are rounded to whole numbers and inches to two decimals: 8.5 inches gives "216" in
// metric, and "8.50" shortened to "8.5" otherwise.
std::u16string sideText(double inches, bool metric, char16_t separator)
{
    char digits[64];
    if (metric) {
        std::snprintf(digits, sizeof digits, "%1.0lf", inches * 25.4);
        return withSeparator(digits, separator);
    }
    std::snprintf(digits, sizeof digits, "%1.2lf", inches);
    std::string text = digits;
    if (text.find('.') != std::string::npos) {
        // The loop stops at the point, so zeros before it are kept: "10.00" becomes "10." here and
        // "10" after the next step.
        while (text.size() > 1 && text.back() == '0')
            text.pop_back();
        if (text.size() > 1 && text.back() == '.') text.pop_back();
    }
    return withSeparator(text.c_str(), separator);
}

}  // namespace

GPaperSizeFeature::GPaperSizeFeature(GSheetModel* model) : GValueFeature(model, eAttr_PaperSize) { }

int16_t GPaperSizeFeature::state()
{
    const int16_t tab = uiStateValue(eAttr_UiPaperTab);
    return tab == 0 || tab == 1 ? tab : 2;
}

int GPaperSizeFeature::setValue(int16_t code)
{
    // Choosing the current paper again counts as success and returns before the booklet is
    // cleared.
    if (code == value()) return 1;
    GSettingsAccess settings = model()->documentSettings();
    if (isOutsidePrintableRange(code)) {
        int32_t pages = 0, scale = 0, alternate = 0, booklet = 0;
        settings.getValue(eAttr_PagesPerSheet, pages);
        settings.getValue(eAttr_ScalePercent, scale);
        settings.getValue(eAttr_AlternateTextTable, alternate);
        settings.getValue(eAttr_Booklet, booklet);
        // The capability is looked up only when an alternate text table is set. A missing
        // capability object then counts as not allowing it, so the table has to be dropped.
        int keepAlternate = 1;
        if (alternate != 0) {
            const auto* capabilities = static_cast<const GCapabilities*>(
                model()->configurationAccess().findAttribute(eAttr_LayoutCapabilities, ClassID::GCapabilities));
            keepAlternate = capabilities && capabilities->isSet(0) ? 1 : 0;
        }
        const bool dropAlternate = alternate != 0 && keepAlternate == 0;
        // With one page per sheet, scale 100, no booklet and no table to drop, nothing would be
        // lost, so the user is not asked.
        if (pages != 1 || scale != 100 || dropAlternate || booklet != 0) {
            const int answer = GUIResources::messageBox(
                model()->changeSource(), kPaperWarningText, kPaperWarningCaption, MB_OKCANCEL | MB_ICONWARNING);
            // Cancelling leaves before the first write, so the settings stay as they were.
            if (answer != IDOK) return 0;
            if (pages != 1) settings.setValue(eAttr_PagesPerSheet, 1);
            if (scale != 100) settings.setValue(eAttr_ScalePercent, 100);
            if (dropAlternate) settings.setValue(eAttr_AlternateTextTable, 0);
            if (booklet != 0) settings.setValue(eAttr_Booklet, 0);
        }
        // Fit to size is switched on whether or not a warning was needed; a paper within the
        // limits skips this block and leaves it unchanged.
        settings.setValue(eAttr_FitToSize, 1);
        // Codes 22 and 39 give 23, and 44 gives 43; a code without a case, such as 5, gives 0 and
        // so takes the default paper.
        const int16_t target = fitTarget(code);
        settings.setValue(
            eAttr_FitToSizePaperSize, target != 0 ? target : static_cast<int16_t>(model()->defaultPaperSize()));
    }
    // The result of this write is kept because the caller needs to know about the paper, not about
    // the booklet write that follows.
    const int stored = GValueFeature::setValue(code);
    settings.setValue(eAttr_Booklet, 0);
    return stored;
}

int GPaperSizeFeature::changedInEdit()
{
    GSettingsAccess settings = model()->documentSettings();
    for (int32_t key : {int32_t(eAttr_PaperSize), int32_t(eAttr_Orientation), int32_t(eAttr_MeasurementUnit),
             int32_t(eAttr_SeparateAlternatePages)})
        if (settings.wasChanged(key)) return 1;
    return 0;
}

int GPaperSizeFeature::isOutsidePrintableRange(int16_t code)
{
    GSettingsAccess settings = model()->documentSettings();
    if (code == 0) code = value();
    int32_t orientation = 0;
    settings.getValue(eAttr_Orientation, orientation);
    uint16_t x = 0, y = 0, bits = 0;
    settings.currentResolution(x, y, bits);
    // The paper and both limits are looked up with this same resolution and orientation, so their
    // sizes can be compared directly.
    const uint16_t resolution = std::min(x, y);
    GSettingsAccess configuration = model()->configurationAccess();
    const MHandle<GMedia> paper = configuration.findMedia(code, orientation, resolution);
    // An unknown paper, like a missing limit below, counts as not outside, so setValue stores it
    // without a warning.
    if (!paper) return 0;
    const GPoint size = paper->paperSize();
    const MHandle<GMedia> largest = configuration.findMedia(GMedia::kLargestCustomSize, orientation, resolution);
    const MHandle<GMedia> smallest = configuration.findMedia(GMedia::kSmallestCustomSize, orientation, resolution);
    if (!largest || !smallest) return 0;
    const GPoint upper = largest->paperSize(), lower = smallest->paperSize();
    // One side beyond a limit is enough, and a side equal to a limit is still inside. With an
    // upper limit of 5000 by 7000, a paper of 5001 by 6000 gives 1.
    return size.x() > upper.x() || size.y() > upper.y() || size.x() < lower.x() || size.y() < lower.y() ? 1 : 0;
}

int GPaperSizeFeature::sizeText(RWWString& text, int printed)
{
    // The text is emptied first so that an early return cannot leave the caller with an old size.
    text = RWWString();
    GSettingsAccess settings = model()->documentSettings();
    int32_t pages = 0, paper = 0, orientation = 0;
    settings.getValue(eAttr_PagesPerSheet, pages);
    const bool turned = pages == 2 || pages == 6;
    uint16_t x = 0, y = 0, bits = 0;
    settings.currentResolution(x, y, bits);
    settings.getValue(eAttr_PaperSize, paper);
    settings.getValue(eAttr_Orientation, orientation);
    if (printed) {
        int32_t fit = 0, booklet = 0;
        settings.getValue(eAttr_FitToSize, fit);
        settings.getValue(eAttr_Booklet, booklet);
        // Fit to size takes precedence over the booklet and keeps the orientation. A booklet turns
        // it instead: 0 or 180 becomes 90, and 90 or 270 becomes 0.
        if (fit == 1) {
            settings.getValue(eAttr_FitToSizePaperSize, paper);
        } else if (booklet != 0) {
            settings.getValue(eAttr_BookletPaperSize, paper);
            orientation = isPortrait(orientation) ? 90 : 0;
        }
    }
    const MHandle<GMedia> media =
        model()->configurationAccess().findMedia(static_cast<int16_t>(paper), orientation, std::min(x, y));
    // A resolution of 0 also ends here, ahead of the divisions.
    if (!media || x == 0 || y == 0) return 0;
    const double width = static_cast<double>(media->paperSize().x()) / x;
    const double height = static_cast<double>(media->paperSize().y()) / y;
    const double longer = std::max(width, height), shorter = std::min(width, height);
    // For sides of 8.5 and 11, orientation 180 puts 8.5 first and 270 puts 11 first; printing two
    // or six pages per sheet then swaps them.
    double first = isPortrait(orientation) ? shorter : longer;
    double second = isPortrait(orientation) ? longer : shorter;
    if (printed && turned) std::swap(first, second);

    int32_t unit = 0;
    settings.getValue(eAttr_MeasurementUnit, unit);
    // Only unit 1 means inches after this step; another value is shown in millimetres.
    if (unit == 0) unit = GLocaleUnits::measuresInInches() ? 1 : 2;
    const bool metric = unit != 1;
    const char16_t separator = GLocaleUnits::decimalSeparator();
    RWWString between, unitText;
    GUIResources::loadString(kBetweenSides, between);
    GUIResources::loadString(metric ? kMillimetreUnit : kInchUnit, unitText);
    std::u16string result = sideText(first, metric, separator);
    result += between.str();
    result += sideText(second, metric, separator);
    result += unitText.str();
    text = RWWString(result.c_str(), result.size());
    return 1;
}

int GPaperSizeFeature::toggleUnit()
{
    int32_t unit = 0;
    GSettingsAccess settings = model()->documentSettings();
    settings.getValue(eAttr_MeasurementUnit, unit);
    // Where the locale measures in inches, an unset unit becomes 1 here and 2 is written, so even
    // the first switch changes what is shown.
    if (unit == 0) unit = GLocaleUnits::measuresInInches() ? 1 : 2;
    return settings.setValue(eAttr_MeasurementUnit, unit == 1 ? 2 : 1);
}

uint32_t GPaperSizeFeature::enumerateSizes(GNTDriver::FormVisitor visitor, void* context)
{
    int32_t relaxed = 0;
    model()->documentSettings().getValue(eAttr_RelaxedFormMatching, relaxed);
    // The flag is inverted: key 915 at 0 passes 1, which asks for the size check.
    return model()->driverObject().enumerateOfferedForms(visitor, context, relaxed == 0 ? 1 : 0, model()->settings());
}
