/*
 * Scales pages by one factor, which the document start reads from the percentage and keeps in
 * m_scale. Each page start then writes the factor into m_transform, merges that into the page's
 * state and answers with a list that also carries the page's transform. Commands of other kinds
 * are combined with m_transform as they pass, so they depend on the page start before them; until
 * the first one the transform is the identity.
 */
#include "engine/driver/GScalePageFilter.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/commands/GCommand.h"
#include "engine/commands/GCommandComposite.h"
#include "engine/commands/GNullCommand.h"
#include "engine/driver/PageFilterSupport.h"
#include "engine/foundation/MClassRegistration.h"
#include "engine/graphics/GGraphicBundle.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

#include <optional>

namespace {

KV_REGISTER_CLASS(GScalePageFilter);

// Percent to a factor, in single precision as the generators take it.
float percentFactor(int16_t percent) { return static_cast<float>(percent * 0.01); }

}  // namespace

GScalePageFilter::GScalePageFilter() : m_transform(PageFilter::identity()) { }

GScalePageFilter::GScalePageFilter(
    const RWCString& name, GState* defaultState, GConfiguration* configuration, const int32_t& key)
    : MPersistentClass(name, defaultState, configuration, key, 0, 6, 2), m_transform(PageFilter::identity())
{ }

MHandle<GCommand> GScalePageFilter::processCommand(const MHandle<GCommand>& command)
{
    switch (command->isA()) {
    case ClassID::GDocumentStart:
        startDocument(command->state());
        return command;
    case ClassID::GPageStart:
        return startPage(command);
    default:
        // The command is changed in place and the same handle goes on.
        PageFilter::combineTransform(*command, m_transform, PageFilter::Side::eInside);
        return command;
    }
}

GScaleFactors GScalePageFilter::scaleFactors(MPersistentObject* jobSettings, GState*, int32_t, int32_t* mode)
{
    // The answer comes from the job settings rather than m_scale, so it does not depend on a
    // document having started.
    if (mode != nullptr && *mode == 3) return GScaleFactors(0.0f, 0.0f);
    const std::optional<int16_t> percent = PageFilter::number(jobSettings, eAttr_ScalePercent);
    if (!percent) return GScaleFactors(1.0f, 1.0f);
    return GScaleFactors(percentFactor(*percent), percentFactor(*percent));
}

void GScalePageFilter::startDocument(const MPersistentObject* documentState)
{
    // Reset first, so that the scale of an earlier document does not reach commands that come
    // before the next page start.
    m_transform = PageFilter::identity();
    m_scale = 1.0f;
    const std::optional<int16_t> percent = PageFilter::number(documentState, eAttr_ScalePercent);
    if (percent) m_scale = percentFactor(*percent);
    // An exact comparison works here: 100 gives 100 * 0.01 = 1.0, which is 1.0f, while 75 gives
    // 0.75f and enables the filter. m_activated is not cleared when a later document disables it.
    if (percent && m_scale != 1.0f) {
        m_activated = 1;
        enable();
    } else {
        disable();
    }
}

MHandle<GCommand> GScalePageFilter::startPage(const MHandle<GCommand>& pageStart)
{
    m_transform.setScale(GScaleFactors(m_scale, m_scale));
    GTransformAttribute* pageTransform = nullptr;
    if (MPersistentObject* state = pageStart->state()) {
        if (GTransformAttribute* own = PageFilter::transformOf(state)) {
            PageFilter::combineTransform(*pageStart, m_transform, PageFilter::Side::eInside);
            // Copied after the combine, so that the copy includes the scale as well as the page's
            // own transform.
            pageTransform = new GTransformAttribute(*own);
        } else {
            // The state and the bundle get separate objects, so a later change to one does not
            // alter the other.
            state->insert(new GTransformAttribute(m_transform));
            pageTransform = new GTransformAttribute(m_transform);
        }
    } else {
        pageTransform = new GTransformAttribute(m_transform);
    }

    pageStart->ownData();
    auto* bundle = new GGraphicBundle;
    bundle->insert(pageTransform);
    auto* composite = new GCommandComposite(0);
    // The page start goes in first, so the devices behind have begun the page when the transform
    // reaches them.
    composite->insert(pageStart.get());
    composite->insert(new GNullCommand(bundle, 0));
    return MHandle<GCommand>(composite);
}

template <class Sink>
void GScalePageFilter::saveFields(Sink& sink) const
{
    sink << version();
}

template <class Source>
void GScalePageFilter::restoreFields(Source& source)
{
    // Without a readable version the fields stay untouched. Otherwise the scale returns to
    // neutral, since it is not stored, and the next document start sets it again.
    if (!readVersion(source)) return;
    m_transform = PageFilter::identity();
    m_scale = 1.0f;
}

template class MPersistentClass<GScalePageFilter, GPeripheral, ClassID::GScalePageFilter>;
