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

const MClassRegistration kRegistration(GMediaPool::create, ClassID::GMediaPool, "GMediaPool");

// findMedia's size window.
const GPoint kNoSmallerThan(0, 0);
const GPoint kNoLargerThan(0x7FFF, 0x7FFF);

}  // namespace

GMediaPool* GMediaPool::newSpecies() const { return new GMediaPool; }

GMediaPool* GMediaPool::copy() const { return new GMediaPool(*this); }

RWClassID GMediaPool::isA() const { return ClassID::GMediaPool; }

RWspace GMediaPool::binaryStoreSize() const { return GEnumAttribute::binaryStoreSize() + 4; }

void GMediaPool::restoreGuts(RWvistream& stream) { restoreFields(stream); }

void GMediaPool::restoreGuts(RWFile& file) { restoreFields(file); }

void GMediaPool::saveGuts(RWvostream& stream) const { saveFields(stream); }

void GMediaPool::saveGuts(RWFile& file) const { saveFields(file); }

bool GMediaPool::isKindOf(RWClassID id) const { return id == ClassID::GMediaPool || GEnumAttribute::isKindOf(id); }

bool GMediaPool::isEquivalent(const MPersistentObject* other) const
{
    return other != nullptr && other->isA() == isA() && GEnumAttribute::isEquivalent(other);
}

GMediaPoolIterator* GMediaPool::matchIterator(
    int32_t rotation, uint16_t xResolution, uint16_t yResolution, GPoint minimumSize, GPoint maximumSize) const
{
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
        auto* found = static_cast<GMedia*>(media->key());
        if (found->mediaCode() == mediaCode) return found;
    }
    return nullptr;
}

GMedia* GMediaPool::findMedia(int16_t mediaCode, int32_t rotation, uint16_t resolution) const
{
    return findMedia(mediaCode, rotation, resolution, resolution);
}

RWCollectable* GMediaPool::create() { return new GMediaPool; }

template <class Sink>
void GMediaPool::saveFields(Sink& sink) const
{
    GEnumAttribute::saveGuts(sink);
    sink << version();
}

// The version word is read and not tested.
template <class Source>
void GMediaPool::restoreFields(Source& source)
{
    GEnumAttribute::restoreGuts(source);
    uint32_t stored = 0;
    source >> stored;
}
