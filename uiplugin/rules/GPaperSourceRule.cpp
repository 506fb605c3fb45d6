/*
 * Keeps the paper source setting in step with the installed trays, the media and the paper size.
 * apply runs three checks, availability, media and size in that order, each behind the keys that
 * can upset it. Each check rereads the source, so a source replaced by 19 or 6 passes the later
 * ones, which refuse source 1 alone. The media and size checks share leaveRefusingSource and
 * differ in their predicate and texts.
 */
#include "uiplugin/rules/GPaperSourceRule.h"

#include "engine/attributes/AttributeKeys.h"
#include "uiplugin/sheet/GSheetModel.h"
#include "uiplugin/sheet/GValueList.h"
#include "uiplugin/sheet/UiStateKeys.h"

#include <algorithm>
#include <array>

namespace {

// The source that takes any media and size, and the one that stands for a
// source the printer lacks.
constexpr int16_t kFallbackSource = 6;
constexpr int16_t kUnavailableSource = 19;
// The source that takes only plain media and the standard sizes.
constexpr int32_t kRestrictedSource = 1;
constexpr std::array<int32_t, 6> kRestrictedSourceSizes = {1, 6, 17, 23, 27, 40};

bool mediaNeedsOtherSource(const RWCString& media, int32_t source)
{
    return source == kRestrictedSource && media.str() != "Plain" && media.str() != "PremIJBright";
}

// For example, size 9 with source 1 is not in the table and is refused, while size 9 with source 4
// passes without a lookup.
bool sizeNeedsOtherSource(int32_t size, int32_t source)
{
    return source == kRestrictedSource &&
        std::find(kRestrictedSourceSizes.begin(), kRestrictedSourceSizes.end(), size) == kRestrictedSourceSizes.end();
}

}  // namespace

GPaperSourceRule::GPaperSourceRule(GSheetModel* model, SourceLister sources)
    : GRule(model), m_sources(std::move(sources))
{ }

void GPaperSourceRule::reset() { clearState(eAttr_UiPaperSourceState); }

void GPaperSourceRule::apply(const KeyList& changed, int force)
{
    const auto any = [&](std::initializer_list<int32_t> keys) {
        return force || std::any_of(keys.begin(), keys.end(), [&](int32_t key) { return contains(changed, key); });
    };
    if (any({eAttr_InputDeviceName, eAttr_PaperSource, eAttr_AlternatePaperSource, eAttr_LowerTrayInstalled}))
        checkAvailable();
    if (any({eAttr_MediaTypeName, eAttr_PaperSource})) checkMedia();
    if (any({eAttr_PaperSize, eAttr_PaperSource, eAttr_FitToSize, eAttr_FitToSizePaperSize})) checkSize();
}

void GPaperSourceRule::checkAvailable()
{
    GValueList codes;
    // Without a lister, or when it answers 0, the source stays as it is: there is no list it could
    // be missing from.
    if (!m_sources || !m_sources(codes)) return;
    const int32_t source = setting(eAttr_PaperSource);
    if (std::find(codes.begin(), codes.end(), source) == codes.end()) setSetting(eAttr_PaperSource, kUnavailableSource);
}

void GPaperSourceRule::checkMedia()
{
    leaveRefusingSource([this](int32_t source) { return mediaNeedsOtherSource(mediaName(), source); }, 5105, 5103);
}

int16_t GPaperSourceRule::currentSize() const
{
    // With fit to size on, the size judged is the one fitted to, not the document's own.
    return static_cast<int16_t>(setting(setting(eAttr_FitToSize) != 0 ? eAttr_FitToSizePaperSize : eAttr_PaperSize));
}

void GPaperSourceRule::checkSize()
{
    leaveRefusingSource([this](int32_t source) { return sizeNeedsOtherSource(currentSize(), source); }, 5106, 5104);
}

void GPaperSourceRule::leaveRefusingSource(
    const std::function<bool(int32_t source)>& refuses, UINT editedTextId, UINT askTextId)
{
    const int32_t source = setting(eAttr_PaperSource);
    if (source == kFallbackSource || !refuses(source)) return;
    if (changedInEdit(eAttr_PaperSource)) {
        warn(editedTextId, MB_OK);
        model()->revertEdit();
    } else if (warn(askTextId, MB_OKCANCEL) == IDCANCEL) {
        model()->revertEdit();
    }
    // The predicate reads the media or size again, so a cancel that brought back media or a size
    // source 1 can take ends here without the fallback.
    if (!refuses(source)) return;
    setSetting(eAttr_PaperSource, kFallbackSource);
    raiseState(eAttr_UiPaperSourceState, 1);
}
