/*
 * Decides from paper size, source and physical dimensions whether duplex is possible, then settles
 * a clash with the user. apply() goes through conflicts(), which picks the size to test and asks
 * allowsDuplex(). A duplex setting that clashes brings up a prompt first; the control's state is
 * worked out afterwards from the settings the prompt left behind.
 */
#include "uiplugin/rules/GDuplexPaperRule.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/device/GMedia.h"
#include "uiplugin/sheet/GSheetModel.h"
#include "uiplugin/sheet/GUIResources.h"
#include "uiplugin/sheet/UiStateKeys.h"

#include <algorithm>
#include <array>

namespace {

// Sizes printed on both sides whatever the driver says of them.
constexpr std::array<int16_t, 12> kAlwaysDuplexSizes = {1, 6, 17, 21, 22, 23, 27, 39, 40, 42, 43, 44};
constexpr int16_t kNeverDuplexSize = 41;
// The source that feeds any paper the duplex unit takes.
constexpr int32_t kDuplexFeedSource = 3;
// The smallest sheet, in inches, that the duplex unit turns.
constexpr double kShortestDuplexSide = 5.0;
constexpr double kLongestDuplexSide = 7.5;

}  // namespace

bool GDuplexPaperRule::allowsDuplex(int16_t size, int32_t source) const
{
    // The order of these tests matters: special codes are refused before anything else, and the
    // fixed lists answer before the driver is asked, so its reply cannot overrule them.
    if (GUIResources::isSpecialPaperCode(size)) return false;
    if (std::find(kAlwaysDuplexSizes.begin(), kAlwaysDuplexSizes.end(), size) != kAlwaysDuplexSizes.end()) return true;
    if (size == kNeverDuplexSize) return false;
    if (model()->mediaSupport(static_cast<uint16_t>(size)) != 2) return false;
    if (source == kDuplexFeedSource) return true;
    uint16_t x = 0, y = 0, bits = 0;
    model()->documentSettings().currentResolution(x, y, bits);
    // Both values are divisors below, so a zero must leave here.
    if (x == 0 || y == 0) return false;
    // The medium is looked up with the lower of the two resolutions on both axes, while each side
    // is converted with its own.
    const uint16_t resolution = std::min(x, y);
    const MHandle<GMedia> medium = model()->configurationAccess().findMedia(size, 0, resolution, resolution);
    if (!medium) return false;
    // Dots divided by dots per inch give inches: 3000 by 4500 at 600 is 5 by 7.5 and just passes,
    // 2400 by 4500 is 4 by 7.5 and fails.
    const double width = static_cast<double>(medium->paperSize().x()) / x;
    const double height = static_cast<double>(medium->paperSize().y()) / y;
    // Comparing the shorter and the longer side makes the result independent of the sheet's
    // orientation.
    return std::min(width, height) >= kShortestDuplexSide && std::max(width, height) >= kLongestDuplexSide;
}

void GDuplexPaperRule::reset()
{
    setMessage(eAttr_UiDuplexState, 0);
    clearState(eAttr_UiDuplexState);
}

bool GDuplexPaperRule::conflicts(int32_t source) const
{
    // With fit to size on, the sheet that gets printed is the target size, so that one is tested.
    const int32_t size = setting(setting(eAttr_FitToSize) != 0 ? eAttr_FitToSizePaperSize : eAttr_PaperSize);
    return !allowsDuplex(static_cast<int16_t>(size), source);
}

void GDuplexPaperRule::apply(const KeyList& changed, int force)
{
    if (setting(eAttr_DuplexUnitInstalled) == 0) {
        raiseState(eAttr_UiDuplexState, 2);
        setMessage(eAttr_UiDuplexState, 0);
        return;
    }
    bool conflict = false;
    const bool watched = force || contains(changed, eAttr_Duplex) || contains(changed, eAttr_PaperSize) ||
        contains(changed, eAttr_PaperSource) || contains(changed, eAttr_FitToSize) ||
        contains(changed, eAttr_FitToSizePaperSize);
    if (watched) {
        const int32_t source = setting(eAttr_PaperSource);
        if (setting(eAttr_Duplex) != 0 && conflicts(source)) {
            if (warn(5102, MB_OKCANCEL) == IDCANCEL)
                model()->revertEdit();
            else
                setSetting(eAttr_Duplex, 0);
        }
        // Tested again because a cancelled prompt may have brought back another paper. After OK
        // the paper is unchanged, so the conflict remains and the control stays disabled although
        // duplex is now 0.
        conflict = conflicts(source);
    }
    if (conflict) {
        raiseState(eAttr_UiDuplexState, 1);
        setMessage(eAttr_UiDuplexState, 5111);
    } else {
        setMessage(eAttr_UiDuplexState, 0);
    }
}
