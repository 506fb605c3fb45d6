/*
 * Attaches the graphic state of a drawing command and streams a version word as its only own
 * field. The constructor keys the state directly, while setState hands the class and key to
 * attachStateOfKind.
 */
#include "engine/commands/GGraphic.h"

#include "engine/attributes/AttributeKeys.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

GGraphic::GGraphic(MPersistentObject* state, const int32_t& key) : MPersistentClass(state, key)
{
    // A drawing command may have no state.
    if (state != nullptr) state->setKey(eAttr_GraphicState);
}

void GGraphic::setState(MPersistentObject* state)
{
    attachStateOfKind(state, ClassID::GGraphicBundle, eAttr_GraphicState);
}

template <class Sink>
void GGraphic::saveFields(Sink& sink) const
{
    sink << version();
}

template <class Source>
void GGraphic::restoreFields(Source& source)
{
    (void)readVersion(source);
}

template class MPersistentClass<GGraphic, GCommand, ClassID::GGraphic>;
