/*
 * Fits pages laid out for one paper onto a target medium by changing the commands that pass
 * through. A document start fixes the target, the mode and the job context. A page start whose
 * medium is not the target then computes m_transform with FitRule and puts the target medium and
 * the combined transform into the page state. Commands other than document and page starts get
 * m_transform outside their own. scaleFactors gives the scale for a page from the settings and
 * state it receives, but with the mode and job context stored by startDocument.
 */
#include "engine/driver/GFitToSizeFilter.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/commands/GCommand.h"
#include "engine/commands/GDocumentStart.h"
#include "engine/driver/GJobContext.h"
#include "engine/driver/PageFilterSupport.h"
#include "engine/graphics/GState.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWPersistence.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

KV_REGISTER_CLASS(GFitToSizeFilter);

// v x s in double precision, truncated toward zero, as a 16-bit length.
int16_t fitLength(int16_t v, float s) { return static_cast<int16_t>(std::trunc(static_cast<double>(v) * s)); }

// Half a signed difference, rounded toward minus infinity.
int16_t halfDifference(int32_t difference) { return static_cast<int16_t>(difference >> 1); }

}  // namespace

GTransformAttribute FitRule(const FitArea& target, const FitArea& page, bool scaleToFit)
{
    GTransformAttribute fit = PageFilter::identity();
    if (!scaleToFit) {
        // The result is the distance between the two printable origins, not between paper edges,
        // so both origins enter. Across, a target paper of 5100 with origin 100 and a page paper
        // of 4900 with origin 75 give 200 / 2 - 100 + 75 = 75.
        const int32_t x = (target.paper.x() - page.paper.x()) / 2 - target.origin.x() + page.origin.x();
        const int32_t y = (target.paper.y() - page.paper.y()) / 2 - target.origin.y() + page.origin.y();
        fit.setOrigin(GPoint(static_cast<int16_t>(x), static_cast<int16_t>(y)));
        return fit;
    }
    // A quotient by a zero or negative extent has no meaning as a scale.
    if (target.printable.x() <= 0 || target.printable.y() <= 0 || page.printable.x() <= 0 || page.printable.y() <= 0)
        return fit;

    // Cross products compare the two width-to-height ratios without a rounded quotient. A 4000 x
    // 3000 target and a 2000 x 3000 page give 12,000,000 against 6,000,000, so height limits.
    // Equal ratios take the width branch.
    const int32_t targetWide = int32_t {target.printable.x()} * page.printable.y();
    const int32_t pageWide = int32_t {target.printable.y()} * page.printable.x();
    int16_t x = 0;
    int16_t y = 0;
    float s = 1.0f;
    if (targetWide > pageWide) {
        // Height limits: centred across, aligned at the top.
        s = static_cast<float>(static_cast<double>(target.printable.y()) / page.printable.y());
        const int16_t centred = halfDifference(int32_t {target.paper.x()} - fitLength(page.paper.x(), s));
        const auto inside = static_cast<int16_t>(target.printable.x() - fitLength(page.printable.x(), s));
        // The smaller offset wins. If centring the papers needs 1000 dots but the printable area
        // has only 800 to spare, the page moves 800 and its far edge still meets the printable
        // edge.
        x = static_cast<int16_t>(std::min(centred, inside) - fitLength(page.origin.x(), s) + target.origin.x());
        y = static_cast<int16_t>(target.origin.y() - fitLength(page.origin.y(), s));
    } else {
        // Width limits: aligned at the left, centred down.
        s = static_cast<float>(static_cast<double>(target.printable.x()) / page.printable.x());
        const int16_t centred = halfDifference(int32_t {target.paper.y()} - fitLength(page.paper.y(), s));
        const auto inside = static_cast<int16_t>(target.printable.y() - fitLength(page.printable.y(), s));
        x = static_cast<int16_t>(target.origin.x() - fitLength(page.origin.x(), s));
        y = static_cast<int16_t>(std::min(centred, inside) - fitLength(page.origin.y(), s) + target.origin.y());
    }
    fit.setOrigin(GPoint(x, y));
    fit.setScale(GScaleFactors(s, s));
    return fit;
}

GFitToSizeFilter::GFitToSizeFilter() : m_transform(PageFilter::identity()) { }

GFitToSizeFilter::GFitToSizeFilter(
    const RWCString& name, GState* defaultState, GConfiguration* configuration, const int32_t& key)
    : MPersistentClass(name, defaultState, configuration, key, 0, 6, 2), m_transform(PageFilter::identity())
{ }

MHandle<GCommand> GFitToSizeFilter::processCommand(const MHandle<GCommand>& command)
{
    switch (command->isA()) {
    case ClassID::GDocumentStart:
        startDocument(*command);
        break;
    case ClassID::GPageStart:
        startPage(*command);
        break;
    default:
        PageFilter::combineTransform(*command, m_transform, PageFilter::Side::eOutside);
        break;
    }
    return command;
}

GScaleFactors GFitToSizeFilter::scaleFactors(MPersistentObject* jobSettings, GState* state, int32_t, int32_t* mode)
{
    if (mode != nullptr && *mode == 3) return GScaleFactors(0.0f, 0.0f);
    const GMedia* target = PageFilter::media(jobSettings, eAttr_FitToSizeTargetMedia);
    const GMedia* page = PageFilter::media(state, eAttr_PageMedia);
    // An absent number compares unequal to 1, so a missing key means no fitting.
    if (PageFilter::number(jobSettings, eAttr_FitToSize) != 1 || target == nullptr || page == nullptr)
        return GScaleFactors(1.0f, 1.0f);
    GMedia keyed(*target);
    keyed.setKey(eAttr_PageMedia);
    if (!page->isDifferent(&keyed)) return GScaleFactors(1.0f, 1.0f);
    // The turn is made on a second copy, since the comparison above must see the target as the
    // settings hold it.
    GMedia selected(keyed);
    if (m_jobContext != nullptr)
        m_jobContext->selectMedia(selected, PageFilter::number(state, eAttr_Orientation).value_or(0));
    const std::unique_ptr<GTransformAttribute> fit(fitTransform(selected, *page));
    return fit->scale();
}

GTransformAttribute* GFitToSizeFilter::fitTransform(const GMedia& target, const GMedia& page) const
{
    return new GTransformAttribute(FitRule(FitArea::of(target), FitArea::of(page), m_fitMode != 0));
}

void GFitToSizeFilter::startDocument(GCommand& start)
{
    // Cleared before the tests below, so a document that asks for no fitting starts with the
    // identity and not with the last document's transform.
    m_transform = PageFilter::identity();
    m_pageMedia = GMedia();
    m_targetMedia = GMedia();
    m_jobContext = static_cast<GDocumentStart&>(start).jobContext();
    MPersistentObject* state = start.state();
    const GMedia* target = PageFilter::media(state, eAttr_FitToSizeTargetMedia);
    if (PageFilter::number(state, eAttr_FitToSize) != 1 || target == nullptr) {
        disable();
        return;
    }
    m_targetMedia = *target;
    m_targetMedia.setKey(eAttr_PageMedia);
    // The state is handed a separate copy; m_targetMedia stays here for startPage to compare with
    // and to turn for each page.
    state->insert(new GMedia(m_targetMedia));
    m_fitMode = PageFilter::number(state, eAttr_FitToSizeMode).value_or(0);
    enable();
}

void GFitToSizeFilter::startPage(GCommand& pageStart)
{
    MPersistentObject* state = pageStart.state();
    const GMedia* page = PageFilter::media(state, eAttr_PageMedia);
    // A page without a medium has nothing to fit.
    if (page == nullptr) return;
    // Copied before the target goes into the state under the page medium's key. The code after
    // that insert reads m_pageMedia and no longer the pointer.
    m_pageMedia = *page;
    if (m_pageMedia.isEquivalent(&m_targetMedia)) return;

    auto* selected = new GMedia(m_targetMedia);
    if (m_jobContext != nullptr)
        m_jobContext->selectMedia(*selected, PageFilter::number(state, eAttr_Orientation).value_or(0));
    m_transform = FitRule(FitArea::of(*selected), FitArea::of(m_pageMedia), m_fitMode != 0);
    state->insert(selected);

    const GTransformAttribute* own = PageFilter::transformOf(state);
    // A page without its own transform is taken to start at the printable origin of its original
    // medium, unscaled, before the fit goes outside it.
    const GTransformAttribute inner =
        own != nullptr ? *own : GTransformAttribute(0, m_pageMedia.printableOrigin(), GScaleFactors(1.0f, 1.0f));
    const std::unique_ptr<GTransformAttribute> placed(ConcatenateTransforms(m_transform, inner));
    PageFilter::replaceTransform(*state, *placed);
}

template <class Sink>
void GFitToSizeFilter::saveFields(Sink& sink) const
{
    sink << version() << static_cast<const RWCollectable&>(m_targetMedia);
}

// Reads the fields in the order saveFields writes them. The medium goes into a local first, so a
// failed read leaves m_targetMedia as it was; the values derived per page start afresh.
template <class Source>
void GFitToSizeFilter::restoreFields(Source& source)
{
    if (!readVersion(source)) return;
    GMedia target;
    if (!recursiveRestoreInto(target, source)) return;
    m_targetMedia = target;
    m_transform = PageFilter::identity();
    m_pageMedia = GMedia();
}

// The header declares this instantiation extern, so this line supplies the base's members to the
// units that include it.
template class MPersistentClass<GFitToSizeFilter, GPeripheral, ClassID::GFitToSizeFilter>;
