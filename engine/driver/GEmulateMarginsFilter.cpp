/*
 * Adjusts each page to the margins of the medium the device really has. A document start picks the
 * mode and clears the per-document state; each page start then looks up the medium, works out a
 * transform and writes both into the page's state. In margin mode later commands are combined with
 * the same transform, so a page start must come before the commands of its page. Results are kept
 * until a different medium arrives, and scaleFactors shares them with the page path.
 */
#include "engine/driver/GEmulateMarginsFilter.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/commands/GCommand.h"
#include "engine/commands/GDocumentStart.h"
#include "engine/device/GMediaPool.h"
#include "engine/driver/GFitToSizeFilter.h"
#include "engine/driver/GJobContext.h"
#include "engine/driver/PageFilterSupport.h"
#include "engine/graphics/GState.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

#include <algorithm>
#include <memory>

namespace {

KV_REGISTER_CLASS(GEmulateMarginsFilter);

// Paper codes at and above this one are custom sizes; the pool's entry with
// the custom-size code gives their margins.
constexpr int16_t kFirstCustomPaperCode = 0x4000;
constexpr int16_t kCustomSizeEntry = 0x43E8;

}  // namespace

GEmulateMarginsFilter::GEmulateMarginsFilter() : m_transform(PageFilter::identity()) { }

GEmulateMarginsFilter::GEmulateMarginsFilter(
    const RWCString& name, GState* defaultState, GConfiguration* configuration, const int32_t& key)
    : MPersistentClass(name, defaultState, configuration, key, 0, 6, 2), m_transform(PageFilter::identity())
{ }

MHandle<GCommand> GEmulateMarginsFilter::processCommand(const MHandle<GCommand>& command)
{
    switch (command->isA()) {
    case ClassID::GDocumentStart:
        startDocument(*command);
        break;
    case ClassID::GPageStart:
        startPage(*command);
        break;
    default:
        // In media mode the page's layout is not changed, so other commands pass through as they
        // came.
        if (m_mode == eMode_Margins) PageFilter::combineTransform(*command, m_transform, PageFilter::Side::eOutside);
        break;
    }
    return command;
}

GScaleFactors GEmulateMarginsFilter::scaleFactors(MPersistentObject* jobSettings, GState* state, int32_t, int32_t* mode)
{
    if (mode != nullptr && *mode == 3) return GScaleFactors(0.0f, 0.0f);
    if (PageFilter::number(jobSettings, eAttr_MediaPoolSelect711) != 1) return GScaleFactors(1.0f, 1.0f);
    // This may replace the stored medium and transform, just as a page start does. With no medium
    // in the state, the scale of the last computed transform is answered.
    if (const GMedia* media = PageFilter::media(state, eAttr_PageMedia)) computeMargins(*media);
    return m_transform.scale();
}

void GEmulateMarginsFilter::computeMargins(const GMedia& pageMedia)
{
    // The stored results also depend on the mode and the pool, which is why startDocument clears
    // m_lastPageMedia along with setting those.
    if (!pageMedia.isDifferent(&m_lastPageMedia)) return;
    m_lastPageMedia = pageMedia;

    const std::unique_ptr<GMedia> found(findEmulated(pageMedia));
    // With no pool or no matching entry the page keeps its own medium and is not scaled.
    if (!found) {
        m_emulatedMedia = pageMedia;
        m_transform = PageFilter::identity();
        return;
    }
    m_emulatedMedia = *found;
    // m_transform is still the identity set by startDocument, as only margin mode computes one.
    if (m_mode == eMode_Media) return;

    const GPoint paper = m_emulatedMedia.paperSize();
    const GPoint printable = m_emulatedMedia.printableSize();
    int16_t left = m_emulatedMedia.printableOrigin().x();
    int16_t top = m_emulatedMedia.printableOrigin().y();
    // The far margins are what remains of the paper. Paper 600 x 800 with a printable area of 560
    // x 740 at (10, 20) gives left 10, top 20, right 30 and bottom 40. Balancing makes that 30,
    // 40, 30 and 40, so a page of the same size gets a target of 540 x 720 at (30, 40).
    auto right = static_cast<int16_t>(paper.x() - printable.x() - left);
    auto bottom = static_cast<int16_t>(paper.y() - printable.y() - top);
    if (m_balanceMargins != 0) {
        left = right = std::max(left, right);
        top = bottom = std::max(top, bottom);
    }
    // The margins come from the device's entry but are applied to the page's own paper size.
    const GPoint pagePaper = pageMedia.paperSize();
    const FitArea target {pagePaper, GPoint(left, top),
        GPoint(static_cast<int16_t>(pagePaper.x() - left - right), static_cast<int16_t>(pagePaper.y() - top - bottom))};
    m_transform = FitRule(target, FitArea::of(pageMedia), true);
}

GMedia* GEmulateMarginsFilter::findEmulated(const GMedia& pageMedia) const
{
    const GMediaPool* pool = m_jobContext != nullptr ? m_jobContext->mediaPool() : nullptr;
    if (pool == nullptr) return nullptr;
    const int16_t code = pageMedia.mediaCode();
    const int32_t rotation = pageMedia.rotation();
    const uint16_t xResolution = pageMedia.xResolution();
    const uint16_t yResolution = pageMedia.yResolution();
    if (code < kFirstCustomPaperCode) {
        const GMedia* entry = pool->findMedia(code, rotation, xResolution, yResolution);
        if (entry == nullptr) return nullptr;
        // The pool gives the margins; the page keeps its media type.
        auto* emulated = new GMedia(*entry);
        emulated->setThirdName(pageMedia.thirdName().data());
        return emulated;
    }
    const GMedia* custom = pool->findMedia(kCustomSizeEntry, rotation, xResolution, yResolution);
    if (custom == nullptr) return nullptr;
    // The custom paper keeps its size and gets the device's custom-size margins.
    const GPoint paper = pageMedia.paperSize();
    // The entry's total margins are subtracted from the page's paper. If the entry has paper 1000
    // x 1000 and printable 940 x 960, it loses 60 and 40, so a custom page of 600 x 800 gets 540 x
    // 760, placed at the entry's origin.
    const GPoint printable(static_cast<int16_t>(paper.x() - (custom->paperSize().x() - custom->printableSize().x())),
        static_cast<int16_t>(paper.y() - (custom->paperSize().y() - custom->printableSize().y())));
    return new GMedia(pageMedia.name().data(), paper, printable, custom->printableOrigin(), rotation, code, xResolution,
        yResolution, pageMedia.key(), pageMedia.tag(), pageMedia.secondName().data(), pageMedia.thirdName().data());
}

void GEmulateMarginsFilter::startDocument(GCommand& start)
{
    // The cast relies on processCommand having checked the class. The context must be set before
    // any page, because findEmulated gets its pool from it.
    m_jobContext = static_cast<GDocumentStart&>(start).jobContext();
    m_mode = eMode_Margins;
    m_transform = PageFilter::identity();
    m_lastPageMedia = GMedia();
    m_emulatedMedia = GMedia();
    const MPersistentObject* state = start.state();
    // Key 711 is tested first, so margin mode wins when both settings are 1.
    if (PageFilter::number(state, eAttr_MediaPoolSelect711) == 1) {
        m_balanceMargins = 1;
        enable();
    } else if (PageFilter::number(state, eAttr_MarginAdjustedMedia) == 1) {
        m_mode = eMode_Media;
        enable();
    } else {
        disable();
    }
}

void GEmulateMarginsFilter::startPage(GCommand& pageStart)
{
    MPersistentObject* state = pageStart.state();
    const GMedia* page = PageFilter::media(state, eAttr_PageMedia);
    if (page == nullptr) return;
    computeMargins(*page);

    // The state receives its own copy, so m_emulatedMedia stays available for the next page with
    // the same medium. `page` is not used after the insert, which stores a medium under the same
    // key.
    auto* emulated = new GMedia(m_emulatedMedia);
    emulated->setKey(eAttr_PageMedia);
    state->insert(emulated);

    // A page without a transform gets one that starts at the printable origin of its original
    // medium; computeMargins has just made sure that m_lastPageMedia describes it.
    const GTransformAttribute* own = PageFilter::transformOf(state);
    const GTransformAttribute inner =
        own != nullptr ? *own : GTransformAttribute(0, m_lastPageMedia.printableOrigin(), GScaleFactors(1.0f, 1.0f));
    if (m_mode == eMode_Margins) {
        // The margin transform is joined with the page's own, so existing placement is kept inside
        // the device's margins.
        const std::unique_ptr<GTransformAttribute> placed(ConcatenateTransforms(m_transform, inner));
        PageFilter::replaceTransform(*state, *placed);
    } else if (own == nullptr) {
        PageFilter::replaceTransform(*state, inner);
    }
}

template <class Sink>
void GEmulateMarginsFilter::saveFields(Sink& sink) const
{
    // Only the version is stored, since mode, transform and media are worked out anew for each
    // document. restoreFields resets them, or leaves them alone when the version cannot be read.
    sink << version();
}

template <class Source>
void GEmulateMarginsFilter::restoreFields(Source& source)
{
    if (!readVersion(source)) return;
    m_mode = eMode_Margins;
    m_transform = PageFilter::identity();
    m_lastPageMedia = GMedia();
    m_emulatedMedia = GMedia();
}

// Matches the extern template declaration in the header: the members are instantiated here, where
// the bodies of saveFields and restoreFields are visible.
template class MPersistentClass<GEmulateMarginsFilter, GPeripheral, ClassID::GEmulateMarginsFilter>;
