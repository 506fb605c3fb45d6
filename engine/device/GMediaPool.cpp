/*
 * Finds forms in a printer's pool by walking its children through a filter. findMedia asks
 * matchIterator for the media of one rotation and resolution with the size window wide open, then
 * compares paper codes itself. The overloads with a single resolution pass it on for both axes.
 */
#include "engine/device/GMediaPool.h"

#include "engine/device/GMedia.h"
#include "engine/device/GMediaPoolIterator.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

#include <memory>

namespace {

KV_REGISTER_CLASS(GMediaPool);

// findMedia's size window.
const GPoint kNoSmallerThan(0, 0);
// The top of the signed 16-bit range, so a sheet with sides from 0 to 32767 passes the window and
// the size plays no part.
const GPoint kNoLargerThan(0x7FFF, 0x7FFF);

}  // namespace

bool GMediaPool::isEquivalent(const MPersistentObject* other) const
{
    return other != nullptr && other->isA() == isA() && GEnumAttribute::isEquivalent(other);
}

GMediaPoolIterator* GMediaPool::matchIterator(
    int32_t rotation, uint16_t xResolution, uint16_t yResolution, GPoint minimumSize, GPoint maximumSize) const
{
    // The iterator takes a mutable pool and child list, so a const pool still hands out media that
    // can be changed.
    auto* self = const_cast<GMediaPool*>(this);
    return new GMediaPoolIterator(
        self, &self->mutableChildren(), rotation, xResolution, yResolution, minimumSize, maximumSize);
}

GMediaPoolIterator* GMediaPool::matchIterator(
    int32_t rotation, uint16_t resolution, GPoint minimumSize, GPoint maximumSize) const
{
    return matchIterator(rotation, resolution, resolution, minimumSize, maximumSize);
}

GMedia* GMediaPool::findMedia(int16_t mediaCode, int32_t rotation, uint16_t xResolution, uint16_t yResolution) const
{
    std::unique_ptr<GMediaPoolIterator> media(
        matchIterator(rotation, xResolution, yResolution, kNoSmallerThan, kNoLargerThan));
    while (++*media) {
        // The plain cast holds because the iterator stops only at children that are a GMedia.
        auto* found = static_cast<GMedia*>(media->key());
        if (found->mediaCode() == mediaCode) return found;
    }
    return nullptr;
}

GMedia* GMediaPool::findMedia(int16_t mediaCode, int32_t rotation, uint16_t resolution) const
{
    return findMedia(mediaCode, rotation, resolution, resolution);
}

template <class Sink>
void GMediaPool::saveFields(Sink& sink) const
{
    sink << version();
}

// The version word is read and not tested.
template <class Source>
void GMediaPool::restoreFields(Source& source)
{
    uint32_t stored = 0;
    source >> stored;
}

// Stands last because saveFields and restoreFields must be defined before this point.
template class MPersistentClass<GMediaPool, GEnumAttribute, ClassID::GMediaPool>;
