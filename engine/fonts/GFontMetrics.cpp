/*
 * Writes and reads back just the version word of a metrics service; the values themselves come
 * from the platform's derived classes.
 */
#include "engine/fonts/GFontMetrics.h"

#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

template <class Sink>
void GFontMetrics::saveFields(Sink& sink) const
{
    sink << version();
}

template <class Source>
void GFontMetrics::restoreFields(Source& source)
{
    (void)readVersion(source);
}

template class MPersistentClass<GFontMetrics, MPersistentObject, ClassID::GFontMetrics>;
