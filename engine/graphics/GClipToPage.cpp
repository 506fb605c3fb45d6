/*
 * Implements a clip that adds no state to its GClip base: equality rests on the exact class and
 * the base comparison, and its own part of the stream is a single version word. The explicit
 * instantiation at the end generates the template code that the header declares extern.
 */
#include "engine/graphics/GClipToPage.h"

#include "engine/foundation/GVisitor.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

KV_REGISTER_CLASS(GClipToPage);

uint16_t GClipToPage::sendTo(GVisitor* visitor) { return visitor->visitClipToPage(this); }

bool GClipToPage::isEquivalent(const MPersistentObject* other) const
{
    return other != nullptr && other->isA() == isA() && GClip::isEquivalent(other);
}

int32_t GClipToPage::boundingBox(GRect&) const { return 0; }

template <class Sink>
void GClipToPage::saveFields(Sink& sink) const
{
    sink << version();
}

// No fields of its own: the version word is read and not tested.
template <class Source>
void GClipToPage::restoreFields(Source& source)
{
    uint32_t stored = 0;
    source >> stored;
}

template class MPersistentClass<GClipToPage, GClip, ClassID::GClipToPage>;
